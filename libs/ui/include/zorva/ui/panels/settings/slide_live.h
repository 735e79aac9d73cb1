#pragma once
// How the slideshow sections' sliders change the session's settings: every changed frame of a
// drag is merged into the session's record at once, so that the slide follows it, and the
// command is sent once, when the gesture ends. Before that command the record in force before
// the drag is put back, so that the command finds a change to store with the library.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/settings/value_slider.h"

namespace zorva::ui::panels::settings {

// What the session held before the drag of the slider `name`.
template <class Record>
struct DragOrigin {
    std::string name;
    Record before;
    nlohmann::json patch;    // the value last dragged to, as the record may keep it otherwise (-180° as 180°)
    std::uint64_t pass = 0;  // the last pass that drew the gesture
};

inline kit::Id drag_origin_id() { return kit::Id::of("settingsSlideshowDragOrigin"); }

// One frame of a slider over `held` (the session's record); `patch` holds the shown value.
template <class Record>
void apply_slide(UserCommands& commands, kit::Context& ctx, Record& held, std::string_view command, std::string_view name,
                 const nlohmann::json& patch, const SlideOut& out) {
    const kit::Id id = drag_origin_id();
    DragOrigin<Record>* origin = ctx.get_temp<DragOrigin<Record>>(id);
    // A gesture that ended unseen (its section went away) leaves nothing to put back.
    if (origin && (origin->name != name || origin->pass + 2 < ctx.pass())) {
        if (origin->name == name) ctx.remove_temp(id);
        origin = nullptr;
    }
    if (out.changed && !out.commit) {
        if (!origin) {
            ctx.insert_temp(id, DragOrigin<Record>{std::string(name), held, patch, ctx.pass()});
            origin = ctx.get_temp<DragOrigin<Record>>(id);
        }
        origin->patch = patch;
        // A value the record refuses leaves it as it was.
        if (auto merged = held.merged(patch)) held = std::move(*merged);
    }
    if (origin && (out.gesture || out.changed)) origin->pass = ctx.pass();
    if (!out.commit || (!out.changed && !origin)) return;
    nlohmann::json sent = out.changed || !origin ? patch : std::move(origin->patch);
    if (origin) {
        held = std::move(origin->before);
        ctx.remove_temp(id);
    }
    (void)commands.run_typed(command, std::move(sent));
}

}  // namespace zorva::ui::panels::settings
