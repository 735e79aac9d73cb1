// The develop slider: the shared slider widget bound to a control key, its gestures turned
// into begin / set / end so that each becomes one undo step.

#include <nlohmann/json.hpp>

#include "zorva/develop/control_keys.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::edit {

void control(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& settings, std::string_view key, bool enabled) {
    const develop::controls::ControlSpec* spec = develop::controls::find(key);
    if (!spec) return;
    const double value = develop::controls::get(settings, key).value_or(spec->default_value);
    const widgets::SliderOut out = widgets::slider(ui, *spec, enabled, std::nullopt, value);
    if (!enabled) return;
    // The label goes untranslated: it becomes the undo step's name.
    apply_slider_out(scope, *spec, out, [&](double v) {
        (void)scope.commands.run_for_user("develop.set", {{"control", key}, {"value", v}});
    });
}

}  // namespace zorva::ui::panels::edit
