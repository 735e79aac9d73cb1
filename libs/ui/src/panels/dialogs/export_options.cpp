// The upper half of the Export dialog: which rows show follows the format (and HDR,
// Lossless), as a photographer picks a format first and its options after.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "zorva/develop/controls.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/panels/dialogs/form.h"
#include "zorva/ui/panels/dialogs/watermark.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/panels/control_slider.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

namespace ex = engine::export_;
using develop::controls::ControlSpec;
using develop::controls::Section;
using F = ex::ExportFormat;

constexpr develop::controls::Track FORM_TRACK{};
// The 1 to 100 of QUALITY and the 0 to 20000 of LIMIT are repeated as clamps in quality_rows, so
// change them in both places.
constexpr ControlSpec QUALITY{"export.quality", "Quality", Section::Detail, 1, 100, 90, 1, 0, FORM_TRACK};
constexpr ControlSpec LIMIT{"export.limitKb", "Limit file size (KB, 0 = off)", Section::Detail, 0, 20000, 0, 10, 0,
                            FORM_TRACK};
constexpr ControlSpec PPI{"export.ppi", "Resolution (ppi)", Section::Detail, 1, 1200, 240, 1, 0, FORM_TRACK};
// The 2048 pixels, 12 megapixels and 50 percent in these specs appear again in change_resize_mode,
// which sets them when the unit changes.
constexpr ControlSpec SIZE_PX{"export.sizePx", "Pixels", Section::Detail, 16, 20000, 2048, 16, 0, FORM_TRACK};
constexpr ControlSpec SIZE_W{"export.sizeW", "Width (px)", Section::Detail, 16, 20000, 2048, 16, 0, FORM_TRACK};
constexpr ControlSpec SIZE_H{"export.sizeH", "Height (px)", Section::Detail, 16, 20000, 2048, 16, 0, FORM_TRACK};
constexpr ControlSpec SIZE_MP{"export.sizeMp", "Megapixels", Section::Detail, 0.1, 100, 12, 0.1, 1, FORM_TRACK};
constexpr ControlSpec SIZE_PERCENT{"export.sizePercent", "Percent", Section::Detail, 1, 400, 50, 1, 0, FORM_TRACK};

// RenderedDng is left out on purpose of the list: format_rows shows it as "DNG" and offers
// DNG_KINDS to tell the two apart.
constexpr FormOption<F> FORMATS[] = {{F::Jpeg, "JPEG"}, {F::Png, "PNG"},   {F::Tiff, "TIFF"},
                                     {F::Psd, "PSD"},   {F::Webp, "WebP"}, {F::Avif, "AVIF"},
                                     {F::Jxl, "JPEG XL"}, {F::Dng, "DNG"}, {F::Original, "Original files"}};
constexpr FormOption<F> DNG_KINDS[] = {{F::Dng, "Raw data"}, {F::RenderedDng, "Rendered photo"}};
// In each depth table the first entry is the one bit_depth_row falls back to, so the order
// matters: 8 bits for PNG and AVIF, 16 for TIFF and PSD.
constexpr FormOption<std::uint8_t> DEPTHS_PNG[] = {{8, "8-bit"}, {16, "16-bit"}};
constexpr FormOption<std::uint8_t> DEPTHS_TIFF[] = {{16, "16-bit"}, {8, "8-bit"}, {32, "32-bit float"}};
constexpr FormOption<std::uint8_t> DEPTHS_PSD[] = {{16, "16-bit"}, {8, "8-bit"}};
constexpr FormOption<std::uint8_t> DEPTHS_AVIF[] = {{8, "8-bit"}, {10, "10-bit"}};
constexpr FormOption<ex::HdrCurve> CURVES[] = {{ex::HdrCurve::Pq, "PQ"}, {ex::HdrCurve::Hlg, "HLG"}};
constexpr FormOption<ex::OutputSpace> SPACES[] = {{ex::OutputSpace::Srgb, "sRGB"},
                                                        {ex::OutputSpace::DisplayP3, "P3"},
                                                        {ex::OutputSpace::AdobeRgb, "Adobe RGB"},
                                                        {ex::OutputSpace::ProPhoto, "ProPhoto"},
                                                        {ex::OutputSpace::Rec2020, "Rec.2020"}};
constexpr FormOption<ex::JxlEffort> EFFORTS[] = {{ex::JxlEffort::Fast, "Fast"}, {ex::JxlEffort::Normal, "Normal"}};
constexpr FormOption<ex::SharpenFor> SHARPEN[] = {{ex::SharpenFor::None, "None"},
                                                  {ex::SharpenFor::Screen, "Screen"},
                                                  {ex::SharpenFor::Matte, "Matte"},
                                                  {ex::SharpenFor::Glossy, "Glossy"}};
constexpr FormOption<ex::SharpenAmount> AMOUNTS[] = {
    {ex::SharpenAmount::Low, "Low"}, {ex::SharpenAmount::Standard, "Standard"}, {ex::SharpenAmount::High, "High"}};
constexpr FormOption<ex::MetadataPolicy> METADATA[] = {{ex::MetadataPolicy::All, "All"},
                                                       {ex::MetadataPolicy::AllExceptCamera, "No camera"},
                                                       {ex::MetadataPolicy::Copyright, "Copyright"},
                                                       {ex::MetadataPolicy::None, "None"}};
constexpr FormOption<ex::TiffCompression> TIFF_COMPRESSION[] = {
    {ex::TiffCompression::None, "None"}, {ex::TiffCompression::Lzw, "LZW"}, {ex::TiffCompression::Deflate, "ZIP"}};
constexpr FormOption<ex::DngCompression> DNG_COMPRESSION[] = {{ex::DngCompression::Lossless, "Lossless"},
                                                              {ex::DngCompression::Deflate, "ZIP"},
                                                              {ex::DngCompression::Uncompressed, "None"},
                                                              {ex::DngCompression::Lossy, "Lossy"}};
// Indexed by the numeric value of ex::ResizeMode and cast back to it on a click. The order must
// follow that enum, and the constants in change_resize_mode count on it too.
constexpr std::string_view RESIZE_MODES[] = {"Long Edge", "Short Edge", "Width",     "Height",
                                             "Width × Height", "Megapixels", "Percentage"};

void note(kit::Ui& ui, std::string_view english) {
    const std::string_view shown = i18n::tr(english);
    ui.label(shown, theme::tokens(ui.ctx()).text_weak);
}

// The slider's new value when it changed this frame.
std::optional<double> slide(kit::Ui& ui, const ControlSpec& spec, double value, bool enabled = true) {
    return widgets::slider(ui, spec, enabled, std::nullopt, value).changed;
}

void check(kit::Ui& ui, std::string_view name, std::string_view label, bool& value, std::string_view hover = {}) {
    if (const auto wanted = widgets::check_box(ui, name, label, value, hover)) value = *wanted;
}

// Accepts a stored depth only if this format offers it; an unset or foreign depth becomes the
// first option. A depth of 32 left in place for the PNG table would show and store 8.
template <std::size_t N>
void bit_depth_row(kit::Ui& ui, const FormOption<std::uint8_t> (&options)[N], std::optional<std::uint8_t>& depth) {
    const bool known = depth && std::any_of(std::begin(options), std::end(options),
                                            [&](const auto& o) { return o.value == *depth; });
    std::uint8_t shown = known ? *depth : options[0].value;
    choices(ui, "Bit depth", "exportBitDepth", options, shown);
    // Stored even without a click, so the rows drawn later in the frame and the export options
    // hold the depth that is on screen.
    depth = shown;
}

// JPEG XL shares PNG's depths. Formats without a case draw no row and leave the stored depth
// untouched.
void bit_depth(kit::Ui& ui, ex::ExportOptions& o) {
    switch (o.format) {
        case F::Png:
        case F::Jxl: return bit_depth_row(ui, DEPTHS_PNG, o.bit_depth);
        case F::Tiff: return bit_depth_row(ui, DEPTHS_TIFF, o.bit_depth);
        case F::Psd: return bit_depth_row(ui, DEPTHS_PSD, o.bit_depth);
        case F::Avif: return bit_depth_row(ui, DEPTHS_AVIF, o.bit_depth);
        default: return;
    }
}

bool has_hdr_row(F f) { return f == F::Jpeg || f == F::Png || f == F::Tiff || f == F::Avif || f == F::Jxl; }
// A rendered DNG counts as rendered and gets the size, sharpening, metadata and watermark rows;
// only raw DNG and the original files go without.
bool renders_pixels(F f) { return f != F::Original && f != F::Dng; }

// Leaving for a format without this row only hides the box: o.hdr keeps its value and applies
// again on return.
void hdr_rows(kit::Ui& ui, ex::ExportOptions& o) {
    if (!has_hdr_row(o.format)) return;
    check(ui, "check:exportHdr", "HDR output", o.hdr,
          "Photos edited in HDR: JPEG with an HDR gain map (looks right everywhere, brighter highlights on HDR "
          "displays), AVIF as 10-bit, PNG and JPEG XL as 16-bit Rec. 2020 PQ; TIFF needs 32-bit float");
    if (!o.hdr) return;
    if (o.format == F::Avif) choices(ui, "HDR curve", "exportHdrCurve", CURVES, o.hdr_transfer);
    // Relies on `bit_depth` having run earlier in the frame, which fills in the TIFF depth. With
    // HDR on and 16-bit chosen the note shows; it goes away at 32.
    if (o.format == F::Tiff && o.bit_depth != 32) note(ui, "HDR TIFF needs 32-bit float.");
}

// Where the format or HDR fixes the color space, a note takes the place of the choice.
// o.color_space isn't changed then, so the earlier pick is back when HDR is turned off. JPEG and
// TIFF keep the choice even with HDR on.
void colour_space(kit::Ui& ui, ex::ExportOptions& o) {
    if (!renders_pixels(o.format)) return;
    if (o.format == F::Png && o.hdr) {
        const auto r = ui.label(i18n::tr("Color space: Rec. 2020 PQ, 16-bit (HDR PNG)"), theme::tokens(ui.ctx()).text_weak);
        ui.on_hover_text(r, i18n::tr("Viewers that don't read the PNG cICP chunk show PQ values as sRGB: flat and washed "
                                     "out. For a picture that looks right everywhere, use JPEG (gain map)."));
        return;
    }
    if (o.format == F::Jxl && o.hdr) return note(ui, "Color space: Rec. 2020 PQ (HDR JPEG XL)");
    if (o.format == F::Avif) {
        // This return also covers AVIF without HDR, so AVIF never reaches the choice below.
        if (!o.hdr) return note(ui, "Color space: sRGB (AVIF)");
        return note(ui, o.hdr_transfer == ex::HdrCurve::Hlg ? "Color space: Rec. 2020 HLG (HDR AVIF)"
                                                           : "Color space: Rec. 2020 PQ (HDR AVIF)");
    }
    choices(ui, "Color space", "exportColorSpace", SPACES, o.color_space);
    if (o.format == F::Jxl && !o.jxl_lossless &&
        (o.color_space == ex::OutputSpace::AdobeRgb || o.color_space == ex::OutputSpace::ProPhoto))
        note(ui, "Lossy JPEG XL writes Adobe RGB and ProPhoto as Rec. 2020; choose Lossless to keep them.");
}

// The order counts: the Lossless box comes first, so ticking it hides the quality slider in the
// same frame. The size limit belongs to the dialog state `d`, not to the export options.
void quality_rows(kit::Ui& ui, state::dialogs::Export& d) {
    ex::ExportOptions& o = d.options;
    if (o.format == F::Jxl)
        check(ui, "check:exportJxlLossless", "Lossless", o.jxl_lossless,
              "Mathematically lossless: every pixel is kept exactly (larger files)");
    if (o.format == F::Jpeg || o.format == F::Avif || (o.format == F::Jxl && !o.jxl_lossless))
        if (const auto v = slide(ui, QUALITY, o.quality))
            o.quality = static_cast<std::uint8_t>(std::clamp(std::lround(*v), 1L, 100L));
    if (o.format == F::Jxl) {
        choices(ui, "Effort", "exportJxlEffort", EFFORTS, o.jxl_effort);
        check(ui, "check:exportJxlProgressive", "Progressive", o.jxl_progressive,
              "Shows a coarse version first and refines it as the file loads");
    }
    if (o.format == F::Jpeg)
        if (const auto v = slide(ui, LIMIT, d.limit_kb))
            d.limit_kb = static_cast<std::uint32_t>(std::clamp(std::lround(*v), 0L, 20000L));
}

void format_rows(kit::Ui& ui, ex::ExportOptions& o) {
    // Kept so that the test at the end notices a change from either row, the format or the kind of
    // DNG.
    const F before = o.format;
    // A rendered DNG shows as "DNG" and a click on "DNG" keeps it.
    F shown = o.format == F::RenderedDng ? F::Dng : o.format;
    choices(ui, "Format", "exportFormat", FORMATS, shown);
    // Written only on a real change. An unconditional assignment would turn a rendered DNG into a
    // raw one in every frame, because `shown` holds F::Dng for both.
    if (shown != (o.format == F::RenderedDng ? F::Dng : o.format)) o.format = shown;
    if (o.format == F::Dng || o.format == F::RenderedDng) choices(ui, "DNG of", "exportDngKind", DNG_KINDS, o.format);
    if (o.format == F::Original) note(ui, "The original files, unchanged, each with an XMP sidecar holding its edits.");
    if (o.format == F::Dng)
        note(ui, "Raw photos as DNG, with the edits embedded. Size, color and output options don't apply.");
    // A depth chosen for the old format shouldn't carry over, even where the new one offers it:
    // going from TIFF at 16-bit to PNG starts at 8-bit, the first PNG option. `bit_depth` runs
    // next and fills the cleared value.
    if (o.format != before) o.bit_depth.reset();
}

}  // namespace

// An empty selection counts as one photo, so the text never says zero. The "label: number"
// wordings need no plural form, and the default also serves French, where "photo" and "photos" are
// spelled as in English. 1 gives "1 photo", 3 gives "3 photos".
std::string photo_count_text(std::size_t selected) {
    const std::size_t n = std::max<std::size_t>(selected, 1);
    using i18n::Locale;
    switch (i18n::language()) {
        case Locale::German: return fmt::format("{} {}", n, n == 1 ? "Foto" : "Fotos");
        case Locale::Spanish:
        case Locale::Portuguese: return fmt::format("{} {}", n, n == 1 ? "foto" : "fotos");
        case Locale::Italian: return fmt::format("{} foto", n);
        case Locale::Russian:
        case Locale::Ukrainian: return fmt::format("Фото: {}", n);
        case Locale::Polish: return fmt::format("Zdjęcia: {}", n);
        case Locale::Czech: return fmt::format("Fotky: {}", n);
        case Locale::Georgian: return fmt::format("ფოტო: {}", n);
        case Locale::Japanese: return fmt::format("{} 枚", n);
        case Locale::SimplifiedChinese: return fmt::format("{} 张照片", n);
        case Locale::TraditionalChinese: return fmt::format("{} 張照片", n);
        default: return fmt::format("{} photo{}", n, n >= 2 ? "s" : "");
    }
}

// Keeps the number where it still means pixels and replaces it where the unit changes. Long Edge
// 1600 to Width stays 1600; Percentage 50 to Long Edge becomes 2048, since 50 would now mean 50
// pixels. It leaves size.mode to the caller.
void change_resize_mode(ex::Resize& size, std::uint8_t from, std::uint8_t to) {
    constexpr std::uint8_t MP = 5, PERCENT = 6, DIMENSIONS = 4;
    if (to == MP) size.value = 12;
    else if (to == PERCENT) size.value = 50;
    else if (from == MP || from == PERCENT) size.value = 2048;
    // Runs after the value is settled, so an unset height copies the new width: 1600 gives 1600 ×
    // 1600, and coming from Percentage gives 2048 × 2048. A height set earlier is kept.
    if (to == DIMENSIONS && size.height == 0) size.height = static_cast<std::uint32_t>(std::lround(size.value));
}

void export_size(kit::Ui& ui, bool& full_size, ex::Resize& size, std::uint16_t& ppi) {
    check(ui, "check:exportFullSize", "Full size", full_size);
    if (!full_size) {
        const auto mode = static_cast<std::uint8_t>(size.mode);
        field(ui, "Resize to", [&](kit::Ui& row) {
            // Keeps the label lookup in bounds if the stored mode lies beyond the list; the last
            // label shows then. The list compares with the raw mode, so no entry is marked as
            // selected in that case.
            const std::size_t at = std::min<std::size_t>(mode, std::size(RESIZE_MODES) - 1);
            const kit::Response r = widgets::combo_box(row, "exportResizeMode", i18n::tr(RESIZE_MODES[at]), 150, [&](kit::Ui& list) {
                // The i != mode test makes a click on the current mode do nothing. Without it,
                // picking Megapixels again at 8 would reset the value to 12.
                for (std::size_t i = 0; i < std::size(RESIZE_MODES); ++i)
                    if (list.selectable(i == mode, i18n::tr(RESIZE_MODES[i])).clicked() && i != mode) {
                        change_resize_mode(size, mode, static_cast<std::uint8_t>(i));
                        size.mode = static_cast<ex::ResizeMode>(i);
                    }
            });
            widgets::register_widget(row.ctx(), "combo:", "exportResizeMode", r.rect);
        });
        // Reads size.mode again instead of the local `mode`, which is out of date once the list
        // has changed it. The slider then matches the new unit in the same frame.
        const ControlSpec* spec = &SIZE_PX;
        if (size.mode == ex::ResizeMode::Dimensions) spec = &SIZE_W;
        if (size.mode == ex::ResizeMode::Megapixels) spec = &SIZE_MP;
        if (size.mode == ex::ResizeMode::Percent) spec = &SIZE_PERCENT;
        if (const auto v = slide(ui, *spec, size.value)) size.value = static_cast<float>(*v);
        // In this mode size.value is the width, and the height gets a slider of its own. In the
        // other modes the height is neither shown nor used here.
        if (size.mode == ex::ResizeMode::Dimensions)
            if (const auto v = slide(ui, SIZE_H, size.height))
                size.height = static_cast<std::uint32_t>(std::max(0L, std::lround(*v)));
        check(ui, "check:exportDontEnlarge", "Don't enlarge", size.dont_enlarge);
    }
    // Shown for full size as well. The clamp is the range of the 16-bit field, wider than the 1 to
    // 1200 of the PPI spec.
    if (const auto v = slide(ui, PPI, ppi)) ppi = static_cast<std::uint16_t>(std::clamp(std::lround(*v), 0L, 65535L));
}

// Draws the rows from top to bottom, and each one reads what those above have just written: the
// format decides the depths, the depth decides the HDR note, and HDR decides the color space.
// Moving a row up would make it lag a frame behind or work with an unset depth.
void export_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::Export& d) {
    ex::ExportOptions& o = d.options;
    ui.label(photo_count_text(scope.session.selected().size()), theme::tokens(ui.ctx()).text_weak);
    export_preset_row(scope, ui, d);
    ui.add_space(4);
    format_rows(ui, o);
    bit_depth(ui, o);
    hdr_rows(ui, o);
    colour_space(ui, o);
    quality_rows(ui, d);
    if (renders_pixels(o.format)) {
        export_size(ui, d.full_size, d.resize, o.ppi);
        choices(ui, "Sharpen", "exportSharpen", SHARPEN, o.sharpen);
        if (o.sharpen != ex::SharpenFor::None) choices(ui, "Amount", "exportSharpenAmount", AMOUNTS, o.sharpen_amount);
        choices(ui, "Metadata", "exportMetadata", METADATA, o.metadata);
        // The other two metadata policies hide this box but keep its value, so it is unchanged
        // when All is picked again.
        if (o.metadata == ex::MetadataPolicy::All || o.metadata == ex::MetadataPolicy::AllExceptCamera)
            check(ui, "check:exportRemoveLocation", "Remove location info", o.remove_location);
        watermark_rows(scope, ui, d);
    }
    ui.add_space(4);
    if (o.format == F::Tiff) choices(ui, "Compression", "exportTiffCompression", TIFF_COMPRESSION, o.tiff_compression);
    // Tests for raw DNG only, so a rendered one gets no compression row. The destination rows
    // below come with every format, the original files included.
    if (o.format == F::Dng) choices(ui, "Compression", "exportDngCompression", DNG_COMPRESSION, o.dng_compression);
    export_destination_rows(scope, ui, d);
}

}  // namespace zorva::ui::panels::dialogs
