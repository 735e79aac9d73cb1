// The Red Eye tab: whether an eye dragged on the photo is a human or a pet eye, and the photo's
// corrections one at a time by the UI state's "eye": pupil size, darkening, a pet eye's
// catchlight, and deleting one or all. Only commands change the photo.

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "panels/right/parts.h"
#include "zorva/develop/control_keys.h"
#include "zorva/develop/document.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/edit/edit.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"
#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::panels::right {
namespace {

using nlohmann::json;

// translated
constexpr std::array<std::string_view, 2> EYE_WORDS{"Red Eye", "Pet Eye"};
// Last parts of the control keys, in the order the sliders appear. They must match the develop
// controls' names, as eye_slider draws nothing for a key it cannot find.
constexpr std::array<std::string_view, 2> EYE_FIELDS{"pupilSize", "darken"};

void eye_slider(const ViewScope& scope, kit::Ui& ui, const DevelopSettings& doc, const std::string& key) {
    const develop::controls::ControlSpec* spec = develop::controls::find(key);
    if (!spec) return;
    // A control the document holds no value for shows its default; nothing is written until the
    // slider reports a change.
    const double value = develop::controls::get(doc, key).value_or(spec->default_value);
    const widgets::SliderOut out = widgets::slider(ui, *spec, true, std::nullopt, value);
    edit::apply_slider_out(scope, *spec, out,
                           [&](double v) { (void)scope.commands.run_for_user("develop.set", {{"control", key}, {"value", v}}); });
}

}  // namespace

void red_eye_body(const ViewScope& scope, kit::Ui& ui, PhotoId, const DevelopSettings& doc) {
    const theme::Tokens t = theme::tokens(ui.ctx());
    auto& s = scope.state;
    content_frame(ui, [&](kit::Ui& f) {
        f.horizontal_wrapped([&](kit::Ui& row) {
            row.set_spacing({8, 4});  // wrapped rows apart
            bool red_clicked = false;
            // The mode is UI state and is set directly, without a command, because it leaves the
            // photo's existing corrections alone.
            if (widgets::text_button(row, "eyeMode-red", EYE_WORDS[0], !s.eye_pet).clicked()) {
                s.eye_pet = false;
                red_clicked = true;
            }
            if (widgets::text_button(row, "eyeMode-pet", EYE_WORDS[1], s.eye_pet && !red_clicked).clicked())
                s.eye_pet = true;
        });
        f.add_space(8);
        f.label(i18n::tr("Drag over an eye on the photo; the pupil inside is found automatically."), t.text_weak);
    });
    const std::size_t n = doc.red_eye().size();
    // Has to come before the clamp below, where n - 1 would wrap round to a huge index with no
    // corrections.
    if (n == 0) return;
    // The list can shrink under the stored index: with the third of three eyes shown (index 2) and
    // then deleted, n is 2 and the index falls to 1.
    if (s.eye >= n) s.eye = n - 1;
    const std::size_t i = s.eye;
    const auto& eye = doc.red_eye()[i];
    widgets::divider(ui);
    // Titles count from 1 while the state, the keys and the commands count from 0: index 0 of 3
    // reads "Red Eye 1 of 3".
    listed_sub_title(ui, eye_title(i18n::tr(EYE_WORDS[eye.pet ? 1 : 0]), i + 1, n));
    // For the second eye the keys are "redEye.1.pupilSize" and "redEye.1.darken".
    for (const std::string_view field : EYE_FIELDS) eye_slider(scope, ui, doc, fmt::format("redEye.{}.{}", i, field));
    content_frame(ui, [&](kit::Ui& f) {
        if (eye.pet) {
            // The box yields a value only in the pass where it is toggled, so the command is not
            // sent on every pass.
            if (const auto on = widgets::check_box(f, "check:catchlight", "Add Catchlight", eye.catchlight.has_value()))
                (void)scope.commands.run_for_user("redeye.catchlight", {{"index", i}, {"on", *on}});
            f.add_space(4);
        }
        f.horizontal([&](kit::Ui& row) {
            if (widgets::text_button(row, "eyeDelete", "Delete", false).clicked())
                (void)scope.commands.run_for_user("redeye.delete", {{"index", i}});
            // Deletes from the end, as each deletion moves the later eyes down by one. With three
            // eyes the indices are 2, 1, 0; going upwards, deleting 0 would turn the old 1 into 0,
            // and the next step would skip it. The test before the decrement lets the unsigned
            // counter stop after 0. With a single eye the plain Delete does the same, so this
            // button is left out.
            if (n > 1 && widgets::text_button(row, "eyeDeleteAll", "Delete all", false).clicked())
                for (std::size_t k = n; k-- > 0;) (void)scope.commands.run_for_user("redeye.delete", {{"index", k}});
        });
    });
}

}  // namespace zorva::ui::panels::right
