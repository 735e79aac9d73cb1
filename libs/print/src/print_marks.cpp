// A print's constants in pixels: the photos' border and stroke, and the page decorations.
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/print/plan.h"
#include "zorva/print/template.h"

namespace zorva::print::compose {

namespace {

// Splits the decorations in two exclusive sets: the packaged styles can get a cell border, the
// others can get crop marks, page numbers and page info.
bool packaged(layout::Style s) { return s == layout::Style::PicturePackage || s == layout::Style::CustomPackage; }

std::string sharpening_text(const print_color::PrintColorSettings& c) {
    using print_color::PrintSharpen;
    // A media value other than Glossy reads as Matte. With sharpening off the media is left out of
    // the text altogether.
    const char* media = c.media == print_color::PrintMedia::Glossy ? "Glossy" : "Matte";
    switch (c.sharpen) {
    case PrintSharpen::Low: return fmt::format("Low ({})", media);
    case PrintSharpen::Standard: return fmt::format("Standard ({})", media);
    case PrintSharpen::High: return fmt::format("High ({})", media);
    case PrintSharpen::Off: break;
    }
    return "Off";
}

std::string profile_text(const print_color::PrintProfile& profile) {
    if (const auto* icc = profile.as_icc()) {
        const std::filesystem::path path(icc->path);
        // A path that ends in a slash has no file name, so the whole path is shown instead of an
        // empty label.
        if (path.filename().empty()) return base::to_valid_utf8(icc->path);
        // Only the stem is shown, so "/icc/Paper.icc" gives "Paper". File names are raw bytes and
        // may not be UTF-8, hence the conversion.
        return base::to_valid_utf8(path.filename().stem().native());
    }
    // std::get throws on a wrong alternative, so this line relies on as_icc() having returned null
    // only for a managed profile.
    const auto space = std::get<print_color::PrintProfile::Managed>(profile.value).space;
    return space == print_color::ManagedSpace::AdobeRgb ? "Managed by Printer (Adobe RGB)"
                                                        : "Managed by Printer (sRGB)";
}

}  // namespace

CellStyle CellStyle::of(const template_::PrintSettings& settings, double ppi) {
    const ImageSettings& image = settings.image;
    CellStyle style;
    // The border width is in inches: 0.1 at 300 ppi gives 30 pixels. Other styles keep the default
    // width, even with the border enabled.
    if (packaged(settings.layout.style) && image.border_enabled) style.border_width = round_px(ppi * image.border_width);
    // Points become inches by the division by 72. An enabled stroke keeps at least one pixel: 0.1
    // pt at 300 ppi is 0.42 pixels and would otherwise round away.
    if (image.stroke_enabled && image.stroke_width_pt > 0)
        style.stroke_width = std::max<std::uint64_t>(round_px(ppi * (image.stroke_width_pt / 72)), 1);
    style.border_colour = rec2020_from_srgb8(image.border_color);
    style.stroke_colour = rec2020_from_srgb8(image.stroke_color);
    style.zoom_to_fill = image.zoom_to_fill;
    style.rotate_to_fit = image.rotate_to_fit;
    return style;
}

Marks Marks::of(const template_::PrintSettings& settings, std::uint64_t W, std::uint64_t H, double ppi) {
    Marks marks;
    const PageStyle& page = settings.page;
    if (!packaged(settings.layout.style)) {
        if (page.crop_marks) {
            marks.crop_marks = true;
            // Lengths are in inches: at 300 ppi the mark is 75 pixels long. The weight is 2.08
            // pixels before rounding, and the lower limit of 1 keeps the lines visible at low
            // resolutions.
            marks.mark_length = round_px(ppi * 0.25);
            marks.mark_gap = round_px(ppi * 0.0625);
            marks.mark_weight = std::max<std::uint64_t>(round_px(ppi / 144), 1);
        }
        marks.page_numbers = page.page_numbers;
        if (page.page_info) marks.page_info = page_info_text(settings);
    }
    marks.ink = rec2020_from_srgb8(mark_ink(page.background));
    // Without a finite printable area the rectangle stays unset, and the remaining marks are still
    // filled in.
    if (const auto area = settings.layout.page.printable();
        area && std::isfinite(area->x) && std::isfinite(area->y) && std::isfinite(area->w) && std::isfinite(area->h)) {
        // Both edges are rounded and the width is their difference, so the right edge carries no
        // second rounding error. With x 0.25 and w 8 at 300 ppi the edges are 75 and 2475, which
        // makes 2400 pixels.
        const std::uint64_t x0 = std::min<std::uint64_t>(round_px(area->x * ppi), W);
        const std::uint64_t x1 = std::min<std::uint64_t>(round_px((area->x + area->w) * ppi), W);
        // Clamping to the page can make the edges meet. The strict comparison keeps out an empty
        // rectangle and an unsigned difference that would wrap.
        if (x0 < x1) {
            const std::uint64_t y0 = std::min<std::uint64_t>(round_px(area->y * ppi), H);
            const std::uint64_t y1 = std::min<std::uint64_t>(round_px((area->y + area->h) * ppi), H);
            if (y0 < y1) marks.printable = PixelRect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    // An eighth of an inch, which is 9 pt: 37.5 pixels at 300 ppi, left unrounded.
    marks.text_size = static_cast<float>(ppi / 8);
    return marks;
}

std::string page_info_text(const template_::PrintSettings& settings) {
    const auto& colour = settings.job.color;
    const double ppi = std::nearbyint(static_cast<double>(print_ppi(settings.job.ppi)));  // ties to even
    return fmt::format("Print Sharpening: {} \u00b7 Profile: {} \u00b7 {} ppi", sharpening_text(colour),
                       profile_text(colour.profile), static_cast<long long>(ppi));
}

}  // namespace zorva::print::compose
