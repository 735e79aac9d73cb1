// The Slideshow tab: the settings in a scrolled column on the left, the slide preview on the
// right; and the tab's own sections, Playback and Export.

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/menus/menus.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/panels/settings/slide_layout.h"
#include "zorva/ui/panels/settings/slide_live.h"
#include "zorva/ui/panels/settings/slide_overlays.h"
#include "zorva/ui/panels/settings/slide_preview.h"
#include "zorva/ui/panels/settings/slide_templates.h"
#include "zorva/ui/panels/settings/slide_titles.h"
#include "zorva/ui/panels/settings/slideshow_tab.h"
#include "zorva/ui/widgets/colour_button.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::settings {

namespace {

using nlohmann::json;
using ::zorva::slideshow::playback::PlaybackSettings;

// Lays out the tab as two columns and draws its own Playback and Export sections. slideshow_tab
// works out the height, puts settings_column in a scroll area on the left and the preview on the
// right. Playback controls read the session's preferences each frame and send one-key patches
// back: check boxes and fade colours through send_playback, sliders through duration_slider and
// apply_slide. Export only starts a dialog command.
constexpr std::string_view PLAYBACK_COMMAND = "slideshow.playback";
constexpr float SLIDESHOW_SETTINGS_WIDTH = 480, SLIDESHOW_COLUMN_GAP = 12, SLIDESHOW_SECTION_GAP = 6;
// The tab's width is declared elsewhere; changing one of these widths alone stops the build here
// instead of leaving a gap or an overlap.
static_assert(SLIDESHOW_SETTINGS_WIDTH + SLIDESHOW_COLUMN_GAP + slide_layout::PREVIEW_WIDTH == SLIDESHOW_TAB_WIDTH);
// What the dialog's scroll area keeps under its last line: the tab ends that much above its
// bottom, so that the body fits the area exactly.
constexpr float SLIDESHOW_BOTTOM_ROOM = 4;
// Below this the columns stop shrinking, and the tab becomes taller than the space it is seen in.
constexpr float SLIDESHOW_MIN_HEIGHT = 200;
// The check boxes' labels, listed for the catalogs.
// translated
[[maybe_unused]] constexpr std::string_view PLAYBACK_TEXTS[] = {
    "Random order", "Repeat (off: the slideshow ends after the last photo)", "Prepare previews in advance"};
// translated
constexpr std::string_view FADE_LABELS[] = {"Crossfade", "Through black", "Through white", "Through a colour"};

// Sends just the changed key, so two controls used one after the other don't overwrite each
// other's value.
void send_playback(const ViewScope& scope, std::string_view key, json value) {
    (void)scope.commands.run_for_user(PLAYBACK_COMMAND, json{{std::string(key), std::move(value)}});
}

// One stored value, an optional colour, stands for all four choices; fade_choice works out which
// one to mark.
void fade_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    // A copy, so the marked choice and the colour button agree for the whole frame even if a click
    // below changes the setting.
    const auto colour = scope.session.library.prefs.slideshow_playback.fade_color;
    const std::size_t choice = fade_choice(colour);
    row(ui, tokens, "Fade", [&](kit::Ui& line) {
        line.vertical([&](kit::Ui& stack) {
            if (const auto clicked = choice_line(stack, "settingsSlideshowFade", FADE_LABELS, choice)) {
                // Lines up with the first three labels. Index 0 is never read, since a crossfade
                // is sent as null.
                static constexpr std::array<std::string_view, 3> NAMED{"", "#000000", "#ffffff"};
                // The last choice starts from a dark grey. Black or white there would be read back
                // by fade_choice as one of the named fades, and the colour button would never
                // appear.
                if (*clicked == 0)
                    send_playback(scope, "fadeColor", nullptr);
                else if (*clicked < 3)
                    send_playback(scope, "fadeColor", std::string(NAMED[*clicked]));
                else
                    send_playback(scope, "fadeColor", json::array({64, 64, 64}));
            }
            // Uses the choice from the frame's start, so the button comes one frame after the
            // click. The test on colour also guards the dereference below.
            if (!colour || choice != 3) return;
            // Picking pure black or white here moves the mark to that named fade on the next
            // frame, and this button goes away.
            if (const auto picked = widgets::colour_button(stack, "button:slideshowFadeColor", *colour))
                send_playback(scope, "fadeColor", json::array({(*picked)[0], (*picked)[1], (*picked)[2]}));
        });
    });
}

void playback_check(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, bool current,
                    std::string_view label) {
    // The check box needs something to flip, so it gets a local copy; the stored value changes
    // only through the command.
    bool flag = current;
    if (check(ui, id, flag, label)) send_playback(scope, key, flag);
}

void playback_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    // A copy for the whole section; only the fade slider needs fresher values and reads the record
    // again below.
    const PlaybackSettings p = scope.session.library.prefs.slideshow_playback;
    heading(ui, tokens, "Playback");
    row(ui, tokens, "Slide duration", [&](kit::Ui& line) {
        duration_slider(scope, line, "slideshowSlide", "slideDuration", p.slide_duration, PlaybackSettings::MIN_SLIDE,
                        PlaybackSettings::MAX_SLIDE);
    });
    // The fade's range follows the slide as it stands after this frame's drag.
    const PlaybackSettings now = scope.session.library.prefs.slideshow_playback;
    row(ui, tokens, "Fade duration", [&](kit::Ui& line) {
        // A fade can't outlast its slide: with a slide of 1.5 s the upper end is 1.5 s, or
        // MAX_FADE if that is lower.
        duration_slider(scope, line, "slideshowFade", "fadeDuration", now.fade_duration, 0,
                        std::min(now.slide_duration, PlaybackSettings::MAX_FADE));
    });
    hint(ui, tokens, "A slide stays up for its duration, its fade in included. A fade of 0 cuts.");
    fade_row(scope, ui, tokens);
    playback_check(scope, ui, "settings.slideshowRandom", "randomOrder", p.random_order, "Random order");
    playback_check(scope, ui, "settings.slideshowRepeat", "repeat", p.repeat,
                   "Repeat (off: the slideshow ends after the last photo)");
    playback_check(scope, ui, "settings.slideshowPrepare", "preparePreviews", p.prepare_previews,
                   "Prepare previews in advance");
    hint(ui, tokens, "Renders the next slides while the current one is up, so fades never wait. Off: each slide renders when it is due (less memory and work).");
    hint(ui, tokens, "Slideshow in the View menu plays the photos in view from the selected one. These settings are saved with the library.");
}

// The templates come first, and their hover is stored before the preview column is drawn.
void settings_column(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens) {
    slide_templates::section(app, ui, tokens);
    ui.add_space(SLIDESHOW_SECTION_GAP);
    playback_section(app, ui, tokens);
    ui.add_space(SLIDESHOW_SECTION_GAP);
    slide_layout::sections(app, ui, tokens);
    ui.add_space(SLIDESHOW_SECTION_GAP);
    slide_overlays::sections(app, ui, tokens);
    ui.add_space(SLIDESHOW_SECTION_GAP);
    slide_titles::sections(app, ui, tokens);
    ui.add_space(SLIDESHOW_SECTION_GAP);
    // The export command being unavailable is taken as an export under way, which turns the
    // buttons off.
    export_section(app, ui, tokens, !menus::ui_enabled(app, "dialog.slideshowExport"));
}

}  // namespace

// Only exact matches count as black or white: {0, 0, 1} is already choice 3. The results are
// indexes into FADE_LABELS, so the two must keep the same order.
std::size_t fade_choice(const std::optional<std::array<std::uint8_t, 3>>& colour) {
    if (!colour) return 0;
    if (*colour == std::array<std::uint8_t, 3>{0, 0, 0}) return 1;
    if (*colour == std::array<std::uint8_t, 3>{255, 255, 255}) return 2;
    return 3;
}

// The slider's own work is split in two: value_slider draws it and reports a change, and
// apply_slide takes that report on every frame, changed or not.
void duration_slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, double current, double min,
                     double max) {
    const std::string name = fmt::format("slider:{}", id);
    const SlideOut out = value_slider(ui, name, current, min, max, " s", key == "slideDuration");
    // On a frame without a change this is the stored value passed through slider_value with the
    // same range, so the patch always holds a number.
    const double shown = out.changed.value_or(slider_value(current, min, max));
    apply_slide(scope.commands, ui.ctx(), scope.session.library.prefs.slideshow_playback, PLAYBACK_COMMAND, name,
                json{{std::string(key), shown}}, out);
}

void export_section(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, bool running) {
    heading(ui, tokens, "Export");
    ui.horizontal([&](kit::Ui& line) {
        line.set_spacing({4, 4});
        line.set_enabled(!running);
        // The three buttons differ only in id, label and the format handed to the dialog command.
        const auto button = [&](std::string_view id, std::string_view label, std::string_view format) {
            const auto r = widgets::text_button(line, id, label, false);
            // Tests running again besides the disabled line, so no export starts while one is
            // under way.
            if (!running && (r.clicked() || r.activated()))
                (void)scope.commands.run_for_user("dialog.slideshowExport", json{{"format", std::string(format)}});
        };
        button("slideshowExportPdf", "Export PDF…", "pdf");
        button("slideshowExportJpeg", "Export JPEG…", "jpeg");
        button("slideshowExportVideo", "Export Video…", "video");
    });
    hint(ui, tokens, "The photos in view as slides, with the settings above. Progress shows in the activity stack.");
}

// Both columns are placed from the same corner and share one height, so the preview stays in view
// while the settings scroll.
void slideshow_tab(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens) {
    const kit::Pos2 at = ui.cursor();
    // As tall as the part of the window the tab is seen in; the settings scroll on their own.
    const float bottom = std::min(ui.max_rect().max.y, ui.painter().clip_rect().max.y);
    // A bottom at 700 with the tab starting at 100 gives 596; a bottom at 250 would give 146 and
    // is raised to 200.
    const float height = std::max(bottom - at.y - SLIDESHOW_BOTTOM_ROOM, SLIDESHOW_MIN_HEIGHT);
    ui.child_at(kit::Rect::from_min_size(at, {SLIDESHOW_SETTINGS_WIDTH, height}), kit::Direction::TopDown,
                [&](kit::Ui& left) {
                    left.set_spacing(ui.spacing());
                    // With shrink off the area keeps its full height even when the settings are
                    // shorter.
                    left.scroll_area("settingsSlideshowScroll", height, kit::ScrollOptions{.shrink = false},
                                     [&](kit::Ui& column) { settings_column(app, column, tokens); });
                });
    // The settings width and the gap, 480 + 12, put the preview 492 to the right of the tab's left
    // edge.
    const kit::Pos2 right_at{at.x + SLIDESHOW_SETTINGS_WIDTH + SLIDESHOW_COLUMN_GAP, at.y};
    ui.child_at(kit::Rect::from_min_size(right_at, {slide_layout::PREVIEW_WIDTH, height}), kit::Direction::TopDown,
                [&](kit::Ui& right) {
                    right.set_spacing(ui.spacing());
                    // Drawn after the settings, so a hovered template or edited title screen noted
                    // in this frame is already in the store.
                    slide_layout::preview(app, right, tokens);
                });
}

}  // namespace zorva::ui::panels::settings
