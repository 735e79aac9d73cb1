// The slide layout sections: each row reads the session's layout afresh, conditional rows
// follow the flag as it stands after this frame's click.

#include "zorva/ui/panels/settings/slide_layout.h"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/panels/settings/slide_live.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/widgets/colour_button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::slide_layout {

namespace {

using nlohmann::json;
using engine::SlideSettings;
namespace settings = panels::settings;
namespace layout_settings = ::zorva::slideshow::settings;

// Single values, slider drags and the full reset all go out under this one command.
constexpr std::string_view LAYOUT_COMMAND = "slideshow.layout";
// The labels this file's rows and toggles translate when drawn, listed for the catalogs.
// translated
[[maybe_unused]] constexpr std::string_view LAYOUT_TEXTS[] = {
    "Link all margins", "Margins", "Left", "Right", "Top", "Bottom", "Show guides", "Zoom to fill frame",
    "Stroke border", "Colour", "Width", "Cast shadow", "Opacity", "Offset", "Radius", "Angle", "Background colour",
    "Colour wash"};
// translated
constexpr std::string_view LAYOUT_ASPECT_LABELS[] = {"Screen", "16:9", "4:3"};
// Matched by index to LAYOUT_ASPECT_LABELS, so both lists must keep the same order.
constexpr layout_settings::Aspect LAYOUT_ASPECTS[] = {layout_settings::Aspect::Screen, layout_settings::Aspect::Wide,
                                               layout_settings::Aspect::Standard};
// Two opposite margins at this limit take 0.9 of the slide's shorter side, so a tenth of it is
// left for the photo.
constexpr double LAYOUT_MARGIN_MAX = 0.45;

// A reference to the session's own layout, not a copy. slider passes it on to apply_slide, while
// the sections mostly copy it before drawing.
SlideSettings& layout_held(const ViewScope& scope) { return scope.session.library.prefs.slide_layout; }

// Sends a patch with one key, such as {"showGuides": true}, so the other settings need not be
// repeated.
void send_layout(const ViewScope& scope, std::string_view key, json value) {
    (void)scope.commands.run_for_user(LAYOUT_COMMAND, json{{std::string(key), std::move(value)}});
}

// max is in stored units, so the default of 1 gives a slider up to 100 %. It has no effect when
// angle is true, as the range is then fixed.
void layout_slider_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, std::string_view label, std::string_view id,
                std::string_view key, bool angle, double current, double max = 1) {
    settings::row(ui, tokens, label, [&](kit::Ui& line) { slider(scope, line, id, key, angle, current, max); });
}

void layout_colour_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, std::string_view label, std::string_view id,
                std::string_view key, Rgb current) {
    settings::row(ui, tokens, label, [&](kit::Ui& line) { colour(scope, line, id, key, current); });
}

// When the margins are linked, one row stands for all four and shows and sends only marginLeft.
// Otherwise each side has its own key.
void layout_margins(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const SlideSettings s = layout_held(scope);
    // The returned flag decides which rows follow, because s is a copy from before the click and
    // still holds the old value.
    const bool linked = toggle(scope, ui, "slideshowLinkMargins", "linkMargins", s.link_margins, "Link all margins");
    if (linked) {
        layout_slider_row(scope, ui, tokens, "Margins", "slideshowMargins", "marginLeft", false, s.margin_left, LAYOUT_MARGIN_MAX);
    } else {
        layout_slider_row(scope, ui, tokens, "Left", "slideshowMarginLeft", "marginLeft", false, s.margin_left, LAYOUT_MARGIN_MAX);
        layout_slider_row(scope, ui, tokens, "Right", "slideshowMarginRight", "marginRight", false, s.margin_right, LAYOUT_MARGIN_MAX);
        layout_slider_row(scope, ui, tokens, "Top", "slideshowMarginTop", "marginTop", false, s.margin_top, LAYOUT_MARGIN_MAX);
        layout_slider_row(scope, ui, tokens, "Bottom", "slideshowMarginBottom", "marginBottom", false, s.margin_bottom, LAYOUT_MARGIN_MAX);
    }
    settings::hint(ui, tokens, "Margins are a share of the slide's shorter side, so slides look the same on any screen.");
}

void layout_aspect_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const layout_settings::Aspect current = layout_held(scope).aspect;
    settings::row(ui, tokens, "Aspect preview", [&](kit::Ui& line) {
        std::optional<std::size_t> selected;
        for (std::size_t i = 0; i < std::size(LAYOUT_ASPECTS); ++i)
            if (LAYOUT_ASPECTS[i] == current) selected = i;
        // The aspect is sent by name, not by its position in the row.
        if (const auto clicked = settings::choice_line(line, "settingsSlideshowAspect", LAYOUT_ASPECT_LABELS, selected))
            send_layout(scope, "aspect", std::string(layout_settings::aspect_name(LAYOUT_ASPECTS[*clicked])));
    });
}

void layout_options(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const SlideSettings s = layout_held(scope);
    ui.add_space(6);
    settings::heading(ui, tokens, "Options");
    toggle(scope, ui, "slideshowZoomToFill", "zoomToFill", s.zoom_to_fill, "Zoom to fill frame");
    // The rows under a toggle are drawn only while it is on. They use its return value and so
    // appear or vanish in the frame of the click.
    if (toggle(scope, ui, "slideshowStroke", "strokeBorder", s.stroke_border, "Stroke border")) {
        layout_colour_row(scope, ui, tokens, "Colour", "slideshowStrokeColor", "strokeColor", s.stroke_color);
        // A limit of 0.05 gives a slider from 0 to 5 %. The shadow's offset and radius reach 10 %
        // in the same way.
        layout_slider_row(scope, ui, tokens, "Width", "slideshowStrokeWidth", "strokeWidth", false, s.stroke_width, 0.05);
    }
    if (toggle(scope, ui, "slideshowShadow", "castShadow", s.cast_shadow, "Cast shadow")) {
        layout_slider_row(scope, ui, tokens, "Opacity", "slideshowShadowOpacity", "shadowOpacity", false, s.shadow_opacity);
        layout_slider_row(scope, ui, tokens, "Offset", "slideshowShadowOffset", "shadowOffset", false, s.shadow_offset, 0.1);
        layout_slider_row(scope, ui, tokens, "Radius", "slideshowShadowRadius", "shadowRadius", false, s.shadow_radius, 0.1);
        layout_slider_row(scope, ui, tokens, "Angle", "slideshowShadowAngle", "shadowAngle", true, s.shadow_angle);
    }
}

// Turns the background image on with the active photo and off with null. While one is set, it also
// shows the photo's name, an offer to switch to the active photo, and the opacity.
void layout_background_photo(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const SlideSettings s = layout_held(scope);
    const std::optional<catalog::model::PhotoId> active = scope.session.active();
    bool checked = s.background_image.has_value();
    ui.scope([&](kit::Ui& box) {
        // Turning it on needs an active photo, but turning it off must work without one, so a
        // checked box stays enabled.
        box.set_enabled(active.has_value() || checked);
        if (settings::check(box, "settings.slideshowBackgroundImage", checked, "Background image"))
            send_layout(scope, "backgroundImage", checked && active ? json(active->value) : json(nullptr));
    });
    // This tests the copy made before the click, so unlike the toggles' rows, the rows below
    // follow a click only when the layout is next read.
    if (!s.background_image) {
        settings::hint(ui, tokens, "Select a photo, then turn this on to fill the slide behind every photo with it.");
        return;
    }
    const catalog::model::PhotoId background{*s.background_image};
    settings::row(ui, tokens, "Photo", [&](kit::Ui& line) {
        // The layout holds only the photo's id, and the catalog may no longer have that photo. The
        // row then says so, and the image can still be replaced or turned off.
        const auto photo = scope.session.library.catalog.photo(background);
        if (photo)
            settings::row_text(line, photo->file_name, tokens.text);
        else
            settings::row_text(line, i18n::tr("(not in the library)"), tokens.text_weak);
        // Offered only when it would change something: there must be an active photo and it must
        // not be the background already.
        if (active && *active != background) {
            const auto r = widgets::text_button(line, "slideshowUseSelected", "Use selected photo", false);
            if (r.clicked() || r.activated()) send_layout(scope, "backgroundImage", active->value);
        }
    });
    layout_slider_row(scope, ui, tokens, "Opacity", "slideshowBackgroundOpacity", "backgroundOpacity", false, s.background_opacity);
}

void layout_backdrop(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    const SlideSettings s = layout_held(scope);
    ui.add_space(6);
    settings::heading(ui, tokens, "Backdrop");
    layout_colour_row(scope, ui, tokens, "Background colour", "slideshowBackdropColor", "backdropColor", s.backdrop_color);
    if (toggle(scope, ui, "slideshowWash", "colorWash", s.color_wash, "Colour wash")) {
        layout_colour_row(scope, ui, tokens, "Colour", "slideshowWashColor", "washColor", s.wash_color);
        layout_slider_row(scope, ui, tokens, "Opacity", "slideshowWashOpacity", "washOpacity", false, s.wash_opacity);
        layout_slider_row(scope, ui, tokens, "Angle", "slideshowWashAngle", "washAngle", true, s.wash_angle);
    }
    layout_background_photo(scope, ui, tokens);
}

}  // namespace

void sections(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    settings::heading(ui, tokens, "Layout");
    layout_margins(scope, ui, tokens);
    // The layout is read again here, after the margins have been drawn. The returned flag is
    // ignored because no rows depend on it.
    toggle(scope, ui, "slideshowGuides", "showGuides", layout_held(scope).show_guides, "Show guides");
    layout_aspect_row(scope, ui, tokens);
    layout_options(scope, ui, tokens);
    layout_backdrop(scope, ui, tokens);
    ui.add_space(4);
    const auto r = widgets::text_button(ui, "slideshowResetLayout", "Reset layout", false);
    if (r.clicked() || r.activated()) reset(scope);
}

// Shares are stored as fractions and shown in percent, while angles are stored and shown in
// degrees from -180 to 180. A margin of 0.12 with max 0.45 is shown as 12 on a slider from 0 to
// 45, and moving it to 20 gives the patch {"marginLeft": 0.2}.
void slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, bool angle, double current,
            double max) {
    const double factor = angle ? 1 : 100;
    const double low = angle ? -180 : 0, high = angle ? 180 : max * 100;
    const std::string name = fmt::format("slider:{}", id);
    const settings::SlideOut out = settings::value_slider(ui, name, current * factor, low, high, angle ? "°" : " %");
    // With no change in this frame, the value on show comes from slider_value, so there is a
    // number for the patch in either case.
    const double shown = out.changed.value_or(settings::slider_value(current * factor, low, high));
    // Called in every frame, not only on a change; out tells it what happened to the slider.
    // Dividing by factor undoes the scaling for display.
    settings::apply_slide(scope.commands, ui.ctx(), layout_held(scope), LAYOUT_COMMAND, name, json{{std::string(key), shown / factor}}, out);
}

// Sends the picked colour as an array of its three components, and only when one was picked.
void colour(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, Rgb current) {
    if (const auto picked = widgets::colour_button(ui, fmt::format("button:{}", id), current))
        send_layout(scope, key, json::array({(*picked)[0], (*picked)[1], (*picked)[2]}));
}

// Returns the flag as it stands after this frame's click, so callers can draw the dependent rows
// at once without reading the layout again.
bool toggle(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, bool current,
            std::string_view label) {
    bool flag = current;
    if (settings::check(ui, fmt::format("settings.{}", id), flag, label)) send_layout(scope, key, flag);
    return flag;
}

// Sends every value of a default-made SlideSettings, where the other controls send a single key.
void reset(const ViewScope& scope) { (void)scope.commands.run_for_user(LAYOUT_COMMAND, SlideSettings{}.to_json()); }

}  // namespace zorva::ui::panels::slide_layout
