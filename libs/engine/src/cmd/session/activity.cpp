/*
 * Lets a caller see the session's running tasks and ask them to stop. Both commands work on the
 * session's activity list, which holds the tasks; nothing is kept here. The ids that the listing
 * gives are what cancelling takes.
 */
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"

namespace zorva::engine::cmd::activity {
namespace {

constexpr std::string_view CANCEL = "activity.cancel";

Outcome list(Session& session, const nlohmann::json&) {
    // An array from the start, so that no tasks gives [] and not null.
    auto tasks = nlohmann::json::array();
    for (const auto& info : session.activity.list()) tasks.push_back(json::to_value(info));
    return nlohmann::json{{"tasks", std::move(tasks)}};
}

// A JSON integer written without a fraction, not negative.
std::optional<std::uint64_t> task_id(const nlohmann::json& params) {
    // A missing id and one that is not a whole number both come back empty, and cancel refuses
    // them with the same message.
    const auto* id = param(params, "id");
    return id ? whole_number(*id) : std::nullopt;
}

Outcome cancel(Session& session, const nlohmann::json& params) {
    // A true `all` wins over an `id` given with it; false or another type falls through to the id.
    if (const auto* all = param(params, "all"); all && all->is_boolean() && all->get<bool>()) {
        return nlohmann::json{{"cancelled", session.activity.cancel_all()}};
    }
    const auto id = task_id(params);
    if (!id) return std::unexpected(bad(CANCEL, "id or all"));
    if (auto done = session.activity.cancel(*id); !done) return std::unexpected(bad(CANCEL, std::move(done.error())));
    // One id stops one task, so the count is fixed here.
    return nlohmann::json{{"cancelled", 1}};
}

}  // namespace

std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "activity.list", "Background Tasks", {},
         "{} \u2192 {tasks: [{id, kind, label, done, total, unit: count|bytes|percent, detail, cancellable, cancelling, "
         "ageMs}]} \u2014 the long-running tasks in flight (imports, exports, preview builds, downloads, the face "
         "scan\u2026), oldest first; total 0 = not known yet",
         always, list, false, false},
        {std::nullopt, "activity.cancel", "Cancel Background Task", {},
         "{id} | {all: true} \u2192 {cancelled: n} \u2014 ask a task (or every cancellable task) to stop; it stops "
         "at its next file or photo. An unknown id (it may have just finished) or a task that can't be cancelled is "
         "an error",
         always, cancel, true, false, "all id"},
    };
}

}  // namespace zorva::engine::cmd::activity
