// The Overlays section, drawn from one copy of the session's overlays taken at the frame's
// start; a removed text overlay ends the section for the frame, so that no row of the copy
// sends a patch against the shorter list.

#include "zorva/ui/panels/settings/slide_overlays.h"

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/slideshow/overlay/settings.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::slide_overlays {

namespace {

using nlohmann::json;
using ::zorva::slideshow::overlay::IdentityPlate;
using ::zorva::slideshow::overlay::OverlaySettings;
using ::zorva::slideshow::overlay::RatingStars;
using ::zorva::slideshow::overlay::TextOverlay;
namespace settings = panels::settings;

// The labels, hints and headings this file's helpers translate, listed for the catalogs.
// translated
[[maybe_unused]] constexpr std::string_view OVERLAY_TEXTS[] = {
    "Identity plate", "Render behind image", "Rating stars", "Shadow", "Watermark", "Your name or studio", "logo.png",
    "{title} · {exposure}", "© Your Name", "Text overlays"};
// translated
constexpr std::string_view PLATE_STYLE_LABELS[] = {"Text", "Image"};

// The live settings, which a patch can change in mid-frame. The rows draw from the copy made in
// sections; the removal check and the warnings come here for the present state.
OverlaySettings& overlays_held(const ViewScope& scope) { return scope.session.library.prefs.slide_overlays; }
// Drops the command's result, so a caller that must know whether a patch took hold looks at
// overlays_held afterwards, as the text list does.
void send_overlay_patch(const ViewScope& scope, json patch) { (void)scope.commands.run_for_user("slideshow.overlays", std::move(patch)); }

// Nests one overlay's change under its key: plate_patch(overlay_key("size", 0.2)) gives
// {"identityPlate":{"size":0.2}}, so the patch names just the field that was touched. This
// function and stars_patch are also handed whole to placement as its patch maker.
json plate_patch(json inner) { return json{{"identityPlate", std::move(inner)}}; }
json stars_patch(json inner) { return json{{"ratingStars", std::move(inner)}}; }
json mark_patch(json inner) { return json{{"watermark", std::move(inner)}}; }
// nlohmann turns a braced list of pairs that start with a string into an object, so
// overlay_key("enabled", true) is {"enabled":true} and not an array.
json overlay_key(std::string_view key, json value) { return json{{std::string(key), std::move(value)}}; }

// Takes the English text and translates it once, so that the drawn galley, the drawn-text note and
// the registered label carry the same words.
void overlay_sub_heading(kit::Ui& ui, const theme::Tokens& tokens, std::string_view text) {
    const std::string_view shown = i18n::tr(text);
    const kit::Galley g = kit::Galley::layout(shown, {.size = 11.5f, .family = theme::SEMIBOLD_FAMILY});
    const kit::Rect rect = ui.allocate_space(g.size());
    ui.painter().galley(rect.min, g, tokens.text);
    kit::note_drawn(shown);
    ui.ctx().register_widget(
        {ui.next_auto_id(), kit::Role::Label, std::string(shown), std::nullopt, false, true, std::nullopt, rect});
}

// The button needs the platform's picker and is left out when that service is not set. The text
// field is drawn either way, so a path can still be typed.
void overlay_plate_image_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const IdentityPlate& plate) {
    settings::row(ui, tokens, "Image", [&](kit::Ui& line) {
        if (scope.services.pick_photos) {
            const auto r = widgets::text_button(line, "slideshowPlateChoose", "Choose…", false);
            // The platform's modal dialog: the frame waits for the answer.
            if (r.clicked() || r.activated())
                if (const auto paths = scope.services.pick_photos(); !paths.empty())
                    send_overlay_patch(scope, plate_patch(overlay_key("image", paths.front())));
        }
        text(scope, line, "slideshowPlateImage", plate.image, "logo.png",
             [](const std::string& s) { return plate_patch(overlay_key("image", s)); });
    });
}

// With the plate off, the toggle is the whole group. With it on, the file row belongs to the image
// style, text and colour to the text style, and the rows from size down to both.
void overlay_plate_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const IdentityPlate& plate) {
    if (!toggle(scope, ui, "slideshowPlate", "Identity plate", plate.enabled,
                [](bool on) { return plate_patch(overlay_key("enabled", on)); }))
        return;
    kit::Context& ctx = ui.ctx();
    const kit::Id style_id = kit::Id::of("slideshow-plate-graphic");
    const bool* remembered = ctx.get_temp<bool>(style_id);
    // The style is worked out, not read from a field: a non-empty image path means Image. The
    // remembered flag covers the time between picking Image and choosing a file, when the path is
    // still empty and the next frame would otherwise fall back to Text.
    bool image_style = !plate.image.empty() || (remembered && *remembered);
    settings::row(ui, tokens, "Style", [&](kit::Ui& line) {
        if (const auto clicked = settings::choice_line(line, "slideshowPlateStyle", PLATE_STYLE_LABELS, image_style ? 1 : 0)) {
            image_style = *clicked == 1;
            ctx.insert_temp(style_id, image_style);
            // A path left in place would outweigh the remembered false on the next frame, so
            // choosing Text has to clear it. With no path there is nothing to clear and no patch
            // goes out.
            if (!image_style && !plate.image.empty()) send_overlay_patch(scope, plate_patch(overlay_key("image", "")));
        }
    });
    if (image_style) {
        overlay_plate_image_row(scope, ui, tokens, plate);
    } else {
        settings::row(ui, tokens, "Text", [&](kit::Ui& line) {
            text(scope, line, "slideshowPlateText", plate.text, "Your name or studio",
                 [](const std::string& s) { return plate_patch(overlay_key("text", s)); });
        });
        settings::row(ui, tokens, "Colour", [&](kit::Ui& line) {
            colour(scope, line, "slideshowPlateColor", plate.color, [](const json& c) { return plate_patch(overlay_key("color", c)); });
        });
    }
    settings::row(ui, tokens, "Size", [&](kit::Ui& line) {
        slider(scope, line, "slideshowPlateSize", false, [](double v) { return plate_patch(overlay_key("size", v)); }, plate.size,
               0.01, 0.5);
    });
    settings::row(ui, tokens, "Opacity", [&](kit::Ui& line) {
        slider(scope, line, "slideshowPlateOpacity", false, [](double v) { return plate_patch(overlay_key("opacity", v)); },
               plate.opacity, 0, 1);
    });
    placement(scope, ui, tokens, "slideshowPlate", plate.placement, plate_patch);
    toggle(scope, ui, "slideshowPlateBehind", "Render behind image", plate.behind,
           [](bool on) { return plate_patch(overlay_key("behind", on)); });
}

void overlay_star_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const RatingStars& stars) {
    if (!toggle(scope, ui, "slideshowStars", "Rating stars", stars.enabled,
                [](bool on) { return stars_patch(overlay_key("enabled", on)); }))
        return;
    settings::row(ui, tokens, "Colour", [&](kit::Ui& line) {
        colour(scope, line, "slideshowStarsColor", stars.color, [](const json& c) { return stars_patch(overlay_key("color", c)); });
    });
    settings::row(ui, tokens, "Size", [&](kit::Ui& line) {
        slider(scope, line, "slideshowStarsSize", false, [](double v) { return stars_patch(overlay_key("size", v)); }, stars.size,
               0.01, 0.15);
    });
    placement(scope, ui, tokens, "slideshowStars", stars.placement, stars_patch);
}

// The rows of text overlay `k` after its first; `wrap` makes its patches.
void overlay_text_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const std::string& prefix,
               const TextOverlay& t, const Wrap& wrap) {
    // Makes the callback for one numeric field: number("size") turns 0.1 into wrap({"size":0.1}).
    // The key is captured by value because it is a parameter of this lambda and is gone once the
    // callback is returned; wrap belongs to the caller and outlives these rows.
    const auto number = [&](std::string_view key) { return [&wrap, key](double v) { return wrap(overlay_key(key, v)); }; };
    settings::row(ui, tokens, "Size", [&](kit::Ui& line) {
        slider(scope, line, prefix + "Size", false, number("size"), t.size, 0.01, 0.15);
    });
    settings::row(ui, tokens, "Colour", [&](kit::Ui& line) {
        colour(scope, line, prefix + "Color", t.color, [&](const json& c) { return wrap(overlay_key("color", c)); });
    });
    settings::row(ui, tokens, "Opacity", [&](kit::Ui& line) {
        slider(scope, line, prefix + "Opacity", false, number("opacity"), t.opacity, 0, 1);
    });
    placement(scope, ui, tokens, prefix, t.placement, wrap);
    if (!toggle(scope, ui, prefix + "Shadow", "Shadow", t.shadow.on, [&](bool on) { return wrap(overlay_key("shadow", on)); }))
        return;
    // Shadow values are read from the nested t.shadow but patched under flat keys of the overlay,
    // such as "shadowOpacity". This row's label repeats that of the overlay's own opacity, so the
    // widget id has to tell them apart.
    settings::row(ui, tokens, "Opacity", [&](kit::Ui& line) {
        slider(scope, line, prefix + "ShadowOpacity", false, number("shadowOpacity"), t.shadow.opacity, 0, 1);
    });
    settings::row(ui, tokens, "Offset", [&](kit::Ui& line) {
        slider(scope, line, prefix + "ShadowOffset", false, number("shadowOffset"), t.shadow.offset, 0, 0.05);
    });
    settings::row(ui, tokens, "Radius", [&](kit::Ui& line) {
        slider(scope, line, prefix + "ShadowRadius", false, number("shadowRadius"), t.shadow.radius, 0, 0.05);
    });
    settings::row(ui, tokens, "Angle", [&](kit::Ui& line) {
        slider(scope, line, prefix + "ShadowAngle", true, number("shadowAngle"), t.shadow.angle, -180, 180);
    });
}

// False when a removal ended the section for this frame.
bool overlay_text_list(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const OverlaySettings& copy) {
    const std::size_t count = copy.texts.size();
    for (std::size_t k = 0; k < count; ++k) {
        ui.add_space(2);
        const std::string prefix = fmt::format("slideshowText{}", k);
        // Captures by value the overlay's index and the length of the list it was drawn from: 1
        // and 3 for the second of three.
        const Wrap wrap = [k, count](json patch) { return text_change(k, count, std::move(patch)); };
        const std::string label = fmt::format("{} {}", i18n::tr("Text"), k + 1);
        settings::row(ui, tokens, label, [&](kit::Ui& line) {
            text(scope, line, prefix, copy.texts[k].text, "{title} · {exposure}",
                 [&](const std::string& s) { return wrap(overlay_key("text", s)); });
            const auto r = widgets::text_button(line, prefix + "Remove", "Remove", false);
            // The index counts from zero and the label from one: the button in the row "Text 2"
            // sends {"removeText":1}.
            if (r.clicked() || r.activated()) send_overlay_patch(scope, json{{"removeText", k}});
        });
        // Tests the live list, since the copy cannot change. With three overlays, removing index 1
        // moves the old index 2 down to 1, so the copy's last row would address an entry that is
        // gone. If the removal did not happen, the sizes are equal and the rows go on.
        if (overlays_held(scope).texts.size() != count) return false;
        overlay_text_rows(scope, ui, tokens, prefix, copy.texts[k], wrap);
    }
    // At the maximum the button is not drawn. Adding need not end the section as a removal does:
    // the loop is already done, and the new overlay gets its rows from the next frame's copy.
    if (count < ::zorva::slideshow::overlay::MAX_TEXTS) {
        const auto r = widgets::text_button(ui, "slideshowAddText", "Add text overlay", false);
        if (r.clicked() || r.activated()) send_overlay_patch(scope, json{{"addText", json::object()}});
    }
    return true;
}

void overlay_watermark_rows(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const OverlaySettings& copy) {
    // The switch is a key of its own beside "watermark", unlike the "enabled" inside the plate's
    // and the stars' objects, so it does not go through mark_patch.
    if (!toggle(scope, ui, "slideshowWatermark", "Watermark", copy.show_watermark,
                [](bool on) { return json{{"showWatermark", on}}; }))
        return;
    const auto& mark = copy.watermark;
    settings::row(ui, tokens, "Text", [&](kit::Ui& line) {
        text(scope, line, "slideshowWatermarkText", mark.text, "© Your Name",
             [](const std::string& s) { return mark_patch(overlay_key("text", s)); });
    });
    settings::row(ui, tokens, "Size", [&](kit::Ui& line) {
        slider(scope, line, "slideshowWatermarkSize", false, [](double v) { return mark_patch(overlay_key("size", v)); }, mark.size,
               0.01, 0.15);
    });
    settings::row(ui, tokens, "Opacity", [&](kit::Ui& line) {
        slider(scope, line, "slideshowWatermarkOpacity", false, [](double v) { return mark_patch(overlay_key("opacity", v)); },
               mark.opacity, 0.05, 1);
    });
    settings::row(ui, tokens, "Position", [&](kit::Ui& line) {
        // The enum's value serves as the index into the grid and ANCHOR_NAMES, so their orders
        // must agree. The patch carries the name, not the number.
        std::size_t anchor = static_cast<std::size_t>(mark.anchor);
        if (anchor_grid(line, "slideshowWatermarkAnchor", anchor))
            send_overlay_patch(scope, mark_patch(overlay_key("anchor", std::string(ANCHOR_NAMES[anchor]))));
    });
    // The watermark of the library's last export, when it had one.
    if (const auto& last = scope.session.library.prefs.last_export; last && (*last)->is_object()) {
        const json& params = **last;
        // An export without a watermark entry, or with one that is neither string nor object, such
        // as null, offers no button.
        if (const auto found = params.find("watermark");
            found != params.end() && (found->is_string() || found->is_object())) {
            const auto r = widgets::text_button(ui, "slideshowUseExportWatermark", "Use export watermark", false);
            if (r.clicked() || r.activated()) send_overlay_patch(scope, json{{"watermark", *found}});
        }
    }
    settings::hint(ui, tokens, "The export watermark, drawn on the photo and sized relative to it.");
}

}  // namespace

void sections(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    settings::heading(ui, tokens, "Overlays");
    // A full copy, so that the references and indexes the rows use stay valid while their patches
    // change the live settings.
    const OverlaySettings copy = overlays_held(scope);
    overlay_plate_rows(scope, ui, tokens, copy.identity_plate);
    ui.add_space(4);
    overlay_star_rows(scope, ui, tokens, copy.rating_stars);
    ui.add_space(6);
    overlay_sub_heading(ui, tokens, "Text overlays");
    // After a removal the token hint, the watermark rows and the warnings are skipped as well;
    // they come back with the next frame's copy.
    if (!overlay_text_list(scope, ui, tokens, copy)) return;
    settings::hint(ui, tokens, "Tokens: {file}, {name}, {title}, {caption}, {date}, {exposure}, {iso}, {focal}, {camera}, {lens}, {rating}, {creator}, {copyright}. Other text shows as typed.");
    ui.add_space(4);
    overlay_watermark_rows(scope, ui, tokens, copy);
    // Asks the live settings rather than the copy, so that the warnings can take in a change made
    // by a row above.
    for (const std::string& warning : overlays_held(scope).warnings(engine::export_::logos())) settings::note(ui, warning, tokens.warning);
}

}  // namespace zorva::ui::panels::slide_overlays
