// The overlay section's controls: each turns a new value into its patch through the function
// it is given and sends it (a slider merges it into the session's overlays during a drag).

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/panels/settings/slide_live.h"
#include "zorva/engine/session.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/panels/settings/slide_overlays.h"
#include "zorva/ui/widgets/colour_button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::slide_overlays {

namespace {

using nlohmann::json;
using ::zorva::slideshow::overlay::RelativeTo;
namespace settings = panels::settings;

constexpr std::string_view OVERLAYS_COMMAND = "slideshow.overlays";
// translated
constexpr std::string_view OVERLAY_RELATIVE_LABELS[] = {"Slide", "Photo"};
// Offsets run from -0.5 to 0.5, shown as -50 % to 50 %.
constexpr double OVERLAY_OFFSET_LIMIT = 0.5;

void send_overlays(const ViewScope& scope, json patch) { (void)scope.commands.run_for_user(OVERLAYS_COMMAND, std::move(patch)); }

}  // namespace

// patch is called only when the box was clicked and is given the new value, which is also returned
// for rows that depend on it.
bool toggle(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view label, bool current,
            const BoolPatch& patch) {
    bool flag = current;
    if (settings::check(ui, fmt::format("settings.{}", id), flag, label)) send_overlays(scope, patch(flag));
    return flag;
}

// min and max are in stored units and are scaled together with the value. For a share from -0.5 to
// 0.5 the slider runs from -50 to 50, and 12 on it reaches patch as 0.12. Degrees keep a factor of
// 1.
void slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, bool degrees, const NumberPatch& patch, double current,
            double min, double max) {
    const double factor = degrees ? 1 : 100;
    const double low = min * factor, high = max * factor;
    const std::string name = fmt::format("slider:{}", id);
    const settings::SlideOut out = settings::value_slider(ui, name, current * factor, low, high, degrees ? "°" : " %");
    const double shown = out.changed.value_or(settings::slider_value(current * factor, low, high));
    // patch runs in every frame here, even when nothing moved, so it must only build its JSON and
    // have no other effect.
    settings::apply_slide(scope.commands, ui.ctx(), scope.session.library.prefs.slide_overlays, OVERLAYS_COMMAND, name, patch(shown / factor),
                          out);
}

void colour(const ViewScope& scope, kit::Ui& ui, std::string_view id, Rgb current, const ColourPatch& patch) {
    if (const auto picked = widgets::colour_button(ui, fmt::format("button:{}", id), current))
        send_overlays(scope, patch(json::array({(*picked)[0], (*picked)[1], (*picked)[2]})));
}

// While the field is being edited, its text is kept in temporary storage under an id made from the
// field's own. The stored text is replaced only when the edit is accepted.
void text(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view stored, std::string_view hint,
          const TextPatch& patch) {
    kit::Context& ctx = ui.ctx();
    const kit::Id memo = kit::Id::of("slideshow-overlay-field").with(id);
    // An unfinished edit from the last frame wins over the stored text, otherwise each frame would
    // undo the typing.
    std::string buffer = ctx.get_temp<std::string>(memo) ? *ctx.get_temp<std::string>(memo) : std::string(stored);
    const std::string name = fmt::format("field:{}", id);
    text_field::TextField field{.key = name, .text = &buffer};
    field.hint(i18n::tr(hint));
    field.desired_width = std::clamp(ui.available_width(), 80.0f, 260.0f);
    const auto shown = field.show(ui);
    // Leaving the field accepts the text just as submitting it does.
    const bool accepted =
        shown.outcome == text_field::FieldOutcome::Submitted || shown.outcome == text_field::FieldOutcome::Left;
    // Unchanged text sends no command. This must stay before the buffer is moved into the memo
    // below.
    if (accepted && buffer != stored) send_overlays(scope, patch(buffer));
    // Escape gave up the edit; the window stays open.
    if (shown.outcome == text_field::FieldOutcome::Cancelled) widgets::take_escape(ctx);
    // Once editing ends the memo is dropped, whatever the outcome, so the field shows the stored
    // text again. That is also how a cancelled edit is discarded.
    if (shown.editing)
        ctx.insert_temp(memo, std::move(buffer));
    else
        ctx.remove_temp(memo);
}

// Draws a 3 by 3 grid numbered row by row, so the last button of the middle row is 1 * 3 + 2 = 5.
// anchor is both the marked cell and the result, and the return value tells whether it changed.
bool anchor_grid(kit::Ui& ui, std::string_view id, std::size_t& anchor) {
    bool changed = false;
    ui.vertical([&](kit::Ui& grid) {
        grid.set_spacing({2, 2});
        for (std::size_t row = 0; row < 3; ++row)
            grid.horizontal([&](kit::Ui& line) {
                line.set_spacing({2, 2});
                for (std::size_t column = 0; column < 3; ++column) {
                    const std::size_t i = row * 3 + column;
                    const auto r = widgets::text_button(line, fmt::format("{}-{}", id, i), ANCHOR_GLYPHS[i], i == anchor);
                    // Clicking the cell that is already marked is not a change, so the caller
                    // sends nothing.
                    if ((r.clicked() || r.activated()) && i != anchor) {
                        anchor = i;
                        changed = true;
                    }
                }
            });
    });
    return changed;
}

// Texts are patched by position, with empty objects in the places that stay as they are. Index 1
// of 3 gives {"texts": [{}, patch, {}]}. An index past the end lengthens the list: index 2 with
// count 1 gives three entries.
json text_change(std::size_t index, std::size_t count, json patch) {
    json list = json::array();
    for (std::size_t i = 0; i < std::max(count, index + 1); ++i) list.push_back(i == index ? patch : json::object());
    return json{{"texts", std::move(list)}};
}

// Serves any overlay that has a placement: prefix keeps the widget ids apart, and wrap puts the
// placement's patch where that overlay belongs in the full one.
void placement(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, std::string_view prefix,
               const ::zorva::slideshow::overlay::Placement& current, const Wrap& wrap) {
    settings::row(ui, tokens, "Position", [&](kit::Ui& line) {
        // The enum's numeric value is used as the grid index and the result picks from
        // ANCHOR_NAMES, so all three must keep the same order.
        std::size_t anchor = static_cast<std::size_t>(current.anchor);
        if (anchor_grid(line, fmt::format("{}Anchor", prefix), anchor))
            send_overlays(scope, wrap(json{{"anchor", std::string(ANCHOR_NAMES[anchor])}}));
    });
    settings::row(ui, tokens, "Anchored to", [&](kit::Ui& line) {
        // Anything other than Photo is marked as "Slide", the first label.
        const std::size_t selected = current.relative_to == RelativeTo::Photo ? 1 : 0;
        if (const auto clicked = settings::choice_line(line, fmt::format("{}RelativeTo", prefix), OVERLAY_RELATIVE_LABELS, selected))
            send_overlays(scope, wrap(json{{"relativeTo", *clicked == 1 ? "photo" : "slide"}}));
    });
    settings::row(ui, tokens, "Offset X", [&](kit::Ui& line) {
        // wrap is called through the slider's patch, so it too runs in every frame and not only on
        // a change.
        slider(scope, line, fmt::format("{}OffsetX", prefix), false, [&](double v) { return wrap(json{{"offsetX", v}}); },
               current.offset_x, -OVERLAY_OFFSET_LIMIT, OVERLAY_OFFSET_LIMIT);
    });
    settings::row(ui, tokens, "Offset Y", [&](kit::Ui& line) {
        slider(scope, line, fmt::format("{}OffsetY", prefix), false, [&](double v) { return wrap(json{{"offsetY", v}}); },
               current.offset_y, -OVERLAY_OFFSET_LIMIT, OVERLAY_OFFSET_LIMIT);
    });
}

}  // namespace zorva::ui::panels::slide_overlays
