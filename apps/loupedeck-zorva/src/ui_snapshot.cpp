/*
 * Turns an inspection reply into a snapshot and puts up with gaps: without a `ui` member there is
 * no snapshot, while missing texts inside it get fallbacks.
 */
#include "loupedeck_zorva/ui_snapshot.h"

#include "json_members.h"

namespace loupedeck_zorva::driver {
namespace {

using json_members::member;

// A value of the wrong type is treated like a missing one, so a `view` of 3 reads as "detail".
std::string text_or(const nlohmann::json& object, const char* key, const char* fallback) {
    const auto* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

}  // namespace

std::optional<UiSnapshot> UiSnapshot::from_inspect(const nlohmann::json& result) {
    const auto* ui = member(result, "ui");
    if (!ui) return std::nullopt;
    UiSnapshot snapshot;
    snapshot.right = text_or(*ui, "right", "edit");
    snapshot.view = text_or(*ui, "view", "detail");
    snapshot.tool = text_or(*ui, "tool", "");
    if (const auto* size = member(*ui, "thumbSize"); size && size->is_number())
        snapshot.thumb_size = size->get<double>();
    // These two are read from the top level of the reply, beside `ui` and not inside it.
    snapshot.active_mask = json_members::non_negative_integer(member(result, "activeMask"));
    snapshot.active = json_members::non_negative_integer(member(result, "active"));
    return snapshot;
}

}  // namespace loupedeck_zorva::driver
