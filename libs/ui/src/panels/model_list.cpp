/*
 * Keeps a command's model list in the UI context under the caller's key, so that a panel can ask
 * for it in each frame without running the command each time.
 */
#include "zorva/ui/panels/model_list.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/kit/context.h"

namespace zorva::ui::panels {

namespace {

constexpr double LIST_SECONDS = 1.5;

// The list as read at a generation and a time of the input clock.
struct ListReading {
    std::uint64_t generation = 0;
    double time = 0;
    nlohmann::json list;
};

}  // namespace

nlohmann::json cached_model_list(UserCommands& commands, kit::Context& ctx, std::string_view key, std::string_view command,
                                 std::uint64_t generation) {
    const kit::Id id = kit::Id::of(key);
    const double now = ctx.input().time();
    // A reading at 10.0 still serves at 11.4 but not at 11.5. A new generation ends it at once,
    // and so does a clock that has gone backwards.
    if (const auto* kept = ctx.get_temp<ListReading>(id);
        kept && kept->generation == generation && now - kept->time < LIST_SECONDS && now >= kept->time)
        return kept->list;
    auto answer = commands.run_typed(command, nlohmann::json::object());
    // A failed command becomes null and is kept like a list, so it is not repeated in every frame.
    nlohmann::json list = answer ? std::move(*answer) : nlohmann::json(nullptr);
    ctx.insert_temp(id, ListReading{generation, now, list});
    return list;
}

}  // namespace zorva::ui::panels
