// The contact sheet's grid is clamped each frame, so a stored 0 columns shows and counts as 1.

#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/dialogs/output_forms.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "zorva/develop/controls.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/slideshow.h"
#include "zorva/engine/slideshow/export.h"
#include "zorva/print/contact_sheet.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/painter.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/panels/dialogs/form.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace sx = engine::slideshow_export;

constexpr develop::controls::Track FORM_QUALITY_TRACK{};
// The limits 1 and 100 are repeated in the clamp of slideshow_export_body; change them together.
constexpr develop::controls::ControlSpec SHOW_QUALITY{
    "slideshowExportQuality", "Quality", develop::controls::Section::Detail, 1, 100, 90, 1, 0, FORM_QUALITY_TRACK};

constexpr FormOption<sx::Format> SHOW_FORMATS[] = {
    {sx::Format::Pdf, "PDF"}, {sx::Format::Jpeg, "JPEG"}, {sx::Format::Video, "Video"}};
// These and the picture sizes below write to the same size setting and have no number in common,
// so a size picked for one kind matches no choice of the other.
constexpr FormOption<std::uint64_t> VIDEO_SIZES[] = {{720, "720p"}, {1080, "1080p"}};
constexpr FormOption<std::uint64_t> PICTURE_SIZES[] = {{1024, "1024 px"}, {1920, "1920 px"}, {3840, "3840 px"}};
constexpr FormOption<std::uint32_t> FRAME_RATES[] = {{24, "24 fps"}, {30, "30 fps"}};
// The form picks between two booleans, while the setting itself is text; slideshow_export_body
// converts in both directions.
constexpr FormOption<bool> CONTAINERS[] = {{false, "MP4"}, {true, "WebM"}};

void weak_line(kit::Ui& ui, std::string_view shown) { ui.label(shown, theme::tokens(ui.ctx()).text_weak); }

// A count within [low, high] with a less and a more button beside it.
template <class T>
void spinner(kit::Ui& ui, std::string_view key, T& value, T low, T high) {
    ui.horizontal([&](kit::Ui& row) {
        row.set_spacing({4, row.spacing().y});
        // The limit is tested before the step, so the value cannot pass low. A click here changes
        // the value before the text is made, so the new count shows in this frame.
        if (widgets::text_button(row, fmt::format("{}Less", key), "−", false).clicked() && value > low) --value;
        // Centred in the row's height, as the buttons beside it are.
        const std::string text = fmt::format("{}", value);
        const kit::Galley g = kit::Galley::layout(text, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
        // A cell at least 24 wide keeps the More button in place while the count goes from one
        // digit to two.
        const kit::Rect cell = row.allocate_space({std::max(24.0f, g.size().x + 8), FORM_ROW_HEIGHT});
        row.painter().galley({cell.center().x - g.size().x / 2, cell.center().y - g.size().y / 2}, g,
                             theme::tokens(row.ctx()).text);
        kit::note_drawn(text);
        widgets::register_widget(row.ctx(), "spinner:", key, cell);
        // The text is already drawn at this point, so a click here shows its new count in the next
        // frame.
        if (widgets::text_button(row, fmt::format("{}More", key), "+", false).clicked() && value < high) ++value;
    });
}

// Both fields cover the photos together with the title screens that are switched on.
struct ShowLength {
    std::size_t slides = 0;
    double seconds = 0;
};

// The photos, then each title screen in the show, at its own duration or the slide's.
ShowLength show_of(const engine::Session& session, std::size_t photos) {
    // The length of one photo's slide, and the fallback for a title screen without a duration of
    // its own.
    const double slide = session.library.prefs.slideshow_playback.slide_duration;
    ShowLength out{photos, slide * static_cast<double>(photos)};
    for (const auto screen : {engine::slideshow::Title::Intro, engine::slideshow::Title::Ending}) {
        const auto timing = ::zorva::slideshow::title::screen_timing(session.library.prefs.slide_titles, screen);
        if (!timing.enabled) continue;
        ++out.slides;
        // With 10 photos at 5 s, an intro of 3 s and an ending without its own duration, the show
        // has 12 slides and lasts 50 + 3 + 5 = 58 s.
        out.seconds += timing.duration.value_or(slide);
    }
    return out;
}

}  // namespace

// Edits the caller's options in place. The limits are applied first, so that the page count in the
// summary and the two spinners work from the same grid.
void contact_sheet_body(const ViewScope& scope, kit::Ui& ui, print::contact_sheet::Options& o) {
    o.columns = std::clamp<std::uint32_t>(o.columns, 1, 8);
    o.rows = std::clamp<std::uint32_t>(o.rows, 1, 10);
    ui.label(contact_sheet_summary(scope.session.selected().size(), o.columns, o.rows), theme::tokens(ui.ctx()).text);
    field(ui, "Paper", [&](kit::Ui& row) {
        const kit::Response r = widgets::combo_box(row, "contactSheetPaper", o.paper, 120, [&](kit::Ui& list) {
            // The stored value is the plain identifier; just the label in the list is translated,
            // so a change of language leaves the option valid.
            if (list.selectable(o.paper == "a4", "A4").clicked()) o.paper = "a4";
            if (list.selectable(o.paper == "letter", i18n::tr("Letter")).clicked()) o.paper = "letter";
        });
        widgets::register_widget(row.ctx(), "combo:", "contactSheetPaper", r.rect);
    });
    if (const auto v = widgets::check_box(ui, "check:contactSheetLandscape", "Landscape", o.landscape)) o.landscape = *v;
    // The spinner limits repeat those of the clamp at the top. A higher limit here alone would be
    // undone in the next frame.
    field(ui, "Columns", [&](kit::Ui& row) { spinner<std::uint32_t>(row, "contactSheetColumns", o.columns, 1, 8); });
    field(ui, "Rows", [&](kit::Ui& row) { spinner<std::uint32_t>(row, "contactSheetRows", o.rows, 1, 10); });
    if (const auto v = widgets::check_box(ui, "check:contactSheetCaptions", "Filename captions", o.captions))
        o.captions = *v;
    ui.label(i18n::tr("150 dpi · sRGB · current edits · fit without cropping"), theme::tokens(ui.ctx()).text);
    ui.label(i18n::tr("Choose a PDF destination after confirming. Print the PDF from your viewer."),
             theme::tokens(ui.ctx()).text);
}

// Minutes and two-digit seconds, with no hours: 58 s reads "0:58" and 3600 s reads "60:00".
// Negative lengths count as zero.
std::string show_length(double seconds) {
    // Rounding the seconds alone would read 119.6 s as "1:60".
    const auto total = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds)));
    return fmt::format("{}:{:02}", total / 60, total % 60);
}

void slideshow_export_body(const ViewScope& scope, kit::Ui& ui, sx::ExportSettings& s) {
    // Counts the photos in view, not the selected ones that the contact sheet counts.
    const std::size_t n = scope.session.visible_cloned().size();
    const ShowLength show = show_of(scope.session, n);
    weak_line(ui, slideshow_summary(n, show.slides, show.seconds));

    // The choice works on a copy, so that a change of format can be noticed and the settings that
    // depend on it replaced.
    sx::Format format = s.format;
    choices(ui, "Format", "slideshowExportFormat", SHOW_FORMATS, format);
    if (format != s.format) {
        // for_format builds a new set of settings, so the full-screen choice is carried over by
        // hand. Without this, a look at another format would lose it.
        const bool full_screen = s.full_screen;
        s = sx::ExportSettings::for_format(format);
        s.full_screen = full_screen;
    }
    // Read after the possible switch, so the controls below fit the new format in the same frame.
    const bool video = s.format == sx::Format::Video;
    if (video) choices(ui, "Size", "slideshowExportSize", VIDEO_SIZES, s.size);
    else choices(ui, "Size", "slideshowExportSize", PICTURE_SIZES, s.size);
    if (video) {
        choices(ui, "Frame rate", "slideshowExportFps", FRAME_RATES, s.fps);
        // Any container text other than "webm" shows as MP4 and is written back as "mp4". This
        // happens for video alone; the other formats leave the container as it is.
        bool webm = s.container == "webm";
        choices(ui, "Container", "slideshowExportContainer", CONTAINERS, webm);
        s.container = webm ? "webm" : "mp4";
    }
    // The slider works in floating point. Its value is rounded and limited while still a long,
    // before the cast to eight bits, which would wrap a larger number.
    if (const auto v = widgets::slider(ui, SHOW_QUALITY, true, std::nullopt, s.quality).changed)
        s.quality = static_cast<std::uint8_t>(std::clamp(std::lround(*v), 1L, 100L));
    // The box is drawn for PDF alone, but the setting keeps its value while another format is
    // chosen.
    if (s.format == sx::Format::Pdf)
        if (const auto v = widgets::check_box(ui, "check:slideshowExportFullScreen", "Automatically show full screen",
                                              s.full_screen))
            s.full_screen = *v;
    switch (s.format) {
        case sx::Format::Pdf:
            weak_line(ui, i18n::tr("One page per slide (the long side in pixels = points), with the slide duration and "
                                   "fade for the viewer's presentation mode."));
            break;
        case sx::Format::Jpeg:
            weak_line(ui, i18n::tr("Numbered JPEG files (name-001.jpg…) in a new folder named in the next step."));
            break;
        case sx::Format::Video:
            weak_line(ui, i18n::tr("AV1 video, each slide held for its duration with its fades. No sound: music is not "
                                   "exported yet."));
            break;
    }
    weak_line(ui, i18n::tr("Slides use the slideshow's layout, overlays and intro and ending screens, in view order."));
}

}  // namespace zorva::ui::panels::dialogs
