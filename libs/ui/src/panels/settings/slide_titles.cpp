// The Titles section. Every edit of a screen also points the preview at that screen.

#include "zorva/ui/panels/settings/slide_titles.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/panels/settings/slide_live.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/widgets/colour_button.h"
#include "zorva/ui/widgets/text_field.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::slide_titles {

namespace {

using nlohmann::json;
using ::zorva::slideshow::title::TitleContent;
using ::zorva::slideshow::title::TitleScreen;
using ::zorva::slideshow::title::TitleSettings;
namespace settings = panels::settings;

// Draws the controls for the intro and ending screens and sends each edit as a one-field patch.
// sections copies both records and calls screen for each; screen passes the Title down so that the
// same controls serve both. Plain edits go through set, which sends the command and turns the
// preview to that screen, while sliders go through apply_slide because a drag spans frames. The
// preview choice and unfinished text are kept in the context's temporary store.
constexpr std::string_view TITLES_COMMAND = "slideshow.titles";
// The labels of this file's check boxes and field, listed for the catalogs.
// translated
[[maybe_unused]] constexpr std::string_view TITLE_TEXTS[] = {"Intro screen", "Ending screen", "Override colour",
                                                             "Own duration (off: the slide duration)", "Title text"};
// translated
constexpr std::string_view TITLE_CONTENT_LABELS[] = {"Identity plate", "Text", "Colour only"};
// Runs parallel to the labels above and the names below: index 1 is Text, "Text" and "text". All
// three must change together.
constexpr TitleContent TITLE_CONTENTS[] = {TitleContent::IdentityPlate, TitleContent::Text, TitleContent::None};
constexpr std::string_view TITLE_CONTENT_NAMES[] = {"identityPlate", "text", "none"};
// translated
constexpr settings::Choice<std::optional<Title>> TITLE_SHOWS[] = {
    {std::nullopt, "Photo"}, {Title::Intro, "Intro"}, {Title::Ending, "Ending"}};

// Both the preview choice and the edits below write this slot, so the latest of them decides what
// is shown.
kit::Id title_shows_id() { return kit::Id::of("settingsSlideshowPreviewShows"); }

std::string_view title_screen_key(Title which) { return which == Title::Intro ? "intro" : "ending"; }
// The start of the widget ids for one screen, which keeps the intro's controls apart from the
// ending's.
std::string_view title_suffix_of(Title which) { return which == Title::Intro ? "slideshowIntro" : "slideshowEnding"; }

// Intro, "enabled" and true give {"intro": {"enabled": true}}. Naming one field keeps a frame's
// older copy of the others out of the command.
json title_screen_patch(Title which, std::string_view key, json value) {
    return json{{std::string(title_screen_key(which)), json{{std::string(key), std::move(value)}}}};
}

// A reference to the live record: what it reads can change after a command, unlike the copies
// sections takes.
TitleSettings& titles_held(const ViewScope& scope) { return scope.session.library.prefs.slide_titles; }

void title_content_row(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, Title which, TitleContent content) {
    const std::string id =
        fmt::format("settingsSlideshow{}Content", which == Title::Intro ? "Intro" : "Ending");
    settings::row(ui, tokens, "Shows", [&](kit::Ui& line) {
        // Stays empty if the content matches no entry, and then no choice is marked.
        std::optional<std::size_t> selected;
        for (std::size_t i = 0; i < std::size(TITLE_CONTENTS); ++i)
            if (TITLE_CONTENTS[i] == content) selected = i;
        if (const auto clicked = settings::choice_line(line, id, TITLE_CONTENT_LABELS, selected))
            set(scope, line.ctx(), which, "content", std::string(TITLE_CONTENT_NAMES[*clicked]));
    });
}

}  // namespace

void sections(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    settings::heading(ui, tokens, "Titles");
    // Copies: a click sends a command that replaces the session's record.
    const TitleScreen intro = titles_held(scope).intro, ending = titles_held(scope).ending;
    screen(scope, ui, tokens, Title::Intro, intro);
    screen(scope, ui, tokens, Title::Ending, ending);
    settings::hint(ui, tokens, "The intro plays once before the first photo; the ending after the last photo when Repeat is off. The identity plate is the one set under Overlays. Titles fade like slides and random order never moves them.");
    // Read from the live record and not from the copies above, so the warnings can take in an edit
    // made earlier in this frame.
    for (const std::string& warning : titles_held(scope).warnings(scope.session.library.prefs.slide_overlays.identity_plate,
                                                                engine::export_::logos()))
        settings::note(ui, warning, tokens.warning);
}

// current is the record as the frame began, while the check boxes flip local flags. What depends
// on a local flag follows a click at once; what depends on current follows a frame later.
void screen(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, Title which, const TitleScreen& current) {
    const std::string_view suffix = title_suffix_of(which);
    bool enabled = current.enabled;
    if (settings::check(ui, fmt::format("settings.{}", suffix), enabled,
                        which == Title::Intro ? "Intro screen" : "Ending screen"))
        set(scope, ui.ctx(), which, "enabled", enabled);
    // A screen that is off shows just its check box; its other settings stay stored.
    if (!enabled) return;
    settings::row(ui, tokens, "Colour", [&](kit::Ui& line) {
        colour(scope, line, fmt::format("{}Color", suffix), which, "color", current.color);
    });
    title_content_row(scope, ui, tokens, which, current.content);
    // A colour-only screen ends here: scale, text colour and own duration aren't offered for it.
    if (current.content == TitleContent::None) return;
    if (current.content == TitleContent::Text)
        settings::row(ui, tokens, "Text", [&](kit::Ui& line) {
            text(scope, line, fmt::format("{}Text", suffix), which, current.text);
        });
    // Stored as a fraction from 0.005 to 0.5 and shown times 100, as 0.5 % to 50 %.
    settings::row(ui, tokens, "Scale", [&](kit::Ui& line) {
        slider(scope, line, fmt::format("{}Scale", suffix), "scale", which, current.scale, 100, 0.005, 0.5, " %");
    });
    ui.horizontal([&](kit::Ui& line) {
        bool override_colour = current.override_color;
        if (settings::check(line, fmt::format("settings.{}Override", suffix), override_colour, "Override colour"))
            set(scope, line.ctx(), which, "overrideColor", override_colour);
        // Tests the local flag, so the colour button appears in the same frame the box is ticked.
        if (override_colour) colour(scope, line, fmt::format("{}TextColor", suffix), which, "textColor", current.text_color);
    });
    // The duration itself is the flag: a value means the screen has its own, and an empty one
    // means the slide duration applies.
    bool own = current.duration.has_value();
    // Ticking starts from the present slide duration, so the timing doesn't jump; unticking sends
    // null, which drops the value.
    if (settings::check(ui, fmt::format("settings.{}OwnDuration", suffix), own, "Own duration (off: the slide duration)"))
        set(scope, ui.ctx(), which, "duration",
            own ? json(scope.session.library.prefs.slideshow_playback.slide_duration) : json(nullptr));
    // From the frame's start: the row comes one frame after the box is ticked.
    if (current.duration)
        settings::row(ui, tokens, "Duration", [&](kit::Ui& line) {
            slider(scope, line, fmt::format("{}Duration", suffix), "duration", which, *current.duration, 1, 0.5, 120, " s");
        });
}

// The command's result is ignored here, so the preview turns to this screen even when the command
// is refused.
void set(const ViewScope& scope, kit::Context& ctx, Title which, std::string_view key, json value) {
    (void)scope.commands.run_for_user(TITLES_COMMAND, title_screen_patch(which, key, std::move(value)));
    set_preview_shows(ctx, which);
}

void colour(const ViewScope& scope, kit::Ui& ui, std::string_view id, Title which, std::string_view key, Rgb current) {
    // The button gives a colour only on a pick, so frames without one send nothing.
    if (const auto picked = widgets::colour_button(ui, fmt::format("button:{}", id), current))
        set(scope, ui.ctx(), which, key, json::array({(*picked)[0], (*picked)[1], (*picked)[2]}));
}

// While the field is being edited its text is kept in the store and the record stays untouched;
// the command goes out once, on Enter or on leaving the field.
void text(const ViewScope& scope, kit::Ui& ui, std::string_view id, Title which, std::string_view stored) {
    kit::Context& ctx = ui.ctx();
    const std::string name = fmt::format("field:{}", id);
    // Built from the field's id, so the intro's unfinished text can't show up in the ending's
    // field.
    const kit::Id memo = kit::Id::of("slideshow-title-field").with(id);
    // Unfinished text wins over the record; without an edit under way the field follows the
    // record.
    std::string buffer = ctx.get_temp<std::string>(memo) ? *ctx.get_temp<std::string>(memo) : std::string(stored);
    text_field::TextField field{.key = name, .text = &buffer};
    field.hint(i18n::tr("Title text"));
    field.desired_width = std::clamp(ui.available_width(), 80.0f, 260.0f);
    const auto shown = field.show(ui);
    const bool accepted =
        shown.outcome == text_field::FieldOutcome::Submitted || shown.outcome == text_field::FieldOutcome::Left;
    // Unchanged text sends nothing. Emptied text differs from a stored one and is sent.
    if (accepted && buffer != stored) set(scope, ctx, which, "text", buffer);
    // Escape gave up the edit; the window stays open.
    if (shown.outcome == text_field::FieldOutcome::Cancelled) widgets::take_escape(ctx);
    // Dropping the kept text once editing ends makes the next frame read the record again, which
    // is also how Escape brings the old text back.
    if (shown.editing)
        ctx.insert_temp(memo, std::move(buffer));
    else
        ctx.remove_temp(memo);
}

// Works in shown units and divides by factor for the command. A stored 0.2 with factor 100 stands
// at 20; dragged to 25 it makes the patch {"intro": {"scale": 0.25}}. factor must not be zero.
void slider(const ViewScope& scope, kit::Ui& ui, std::string_view id, std::string_view key, Title which, double stored,
            double factor, double min, double max, std::string_view suffix) {
    const std::string name = fmt::format("slider:{}", id);
    const double low = min * factor, high = max * factor;
    const settings::SlideOut out = settings::value_slider(ui, name, stored * factor, low, high, suffix);
    // Without a change this is the stored value as the slider itself would give it, so the patch
    // below is well formed on every frame.
    const double shown = out.changed.value_or(settings::slider_value(stored * factor, low, high));
    // Tied to a real change: this runs each frame, and without the test the screens would keep
    // taking the preview from the user's choice.
    if (out.changed) set_preview_shows(ui.ctx(), which);
    // Called on idle frames too, with the slider's outcome in out; the name tells this slider's
    // drag from another's.
    settings::apply_slide(scope.commands, ui.ctx(), titles_held(scope), TITLES_COMMAND, name, title_screen_patch(which, key, shown / factor), out);
}

// nullopt means the photo, and that is also the answer before anything was chosen.
std::optional<Title> preview_shows(const kit::Context& ctx) {
    const auto* kept = ctx.get_temp<std::optional<Title>>(title_shows_id());
    return kept ? *kept : std::nullopt;
}

void set_preview_shows(kit::Context& ctx, std::optional<Title> shows) { ctx.insert_temp(title_shows_id(), shows); }

// choices writes the pick into shows and reports whether there was one, so the slot is written
// only on a click.
void preview_choice(kit::Ui& ui) {
    std::optional<Title> shows = preview_shows(ui.ctx());
    if (settings::choices(ui, "settingsSlideshowPreviewShows", std::span(TITLE_SHOWS), shows)) set_preview_shows(ui.ctx(), shows);
}

}  // namespace zorva::ui::panels::slide_titles
