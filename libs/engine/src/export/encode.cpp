/*
 * Turns a render, 8-bit or deep, into the bytes of an export file with its colour profile, EXIF,
 * XMP and density. encode_rendered picks the path: encode_deep when a deep render exists and
 * deep_wanted asks for it, else encode_with_metadata. Both sharpen and watermark a copy where the
 * options call for it, build an Embedded, then switch on the format to call a codec.
 * encode_deep_spending takes over its image and changes it in place. encode_gain_map_jpeg joins an
 * 8-bit and a float render in one JPEG.
 */
#include "zorva/engine/export/encode.h"

#include <algorithm>
#include <array>
#include <span>
#include <variant>

#include <fmt/format.h>

#include "zorva/codecs/encode.h"
#include "zorva/codecs/encode_avif.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/codecs/encode_png.h"
#include "zorva/codecs/encode_tiff.h"
#include "zorva/codecs/encode_webp.h"
#include "zorva/codecs/gainmap.h"
#include "zorva/codecs/icc_write.h"
#include "zorva/codecs/jxl_encode.h"
#include "zorva/engine/export/sharpen.h"
#include "zorva/engine/export/logo_files.h"
#include "zorva/engine/error.h"
#include "zorva/meta/exif_write.h"
#include "zorva/meta/xmp_write.h"
#include "zorva/pipeline/render.h"
#include "zorva/raw/dngwrite.h"

namespace zorva::engine::export_ {

using pipeline::output::DeepImage;
namespace enc = codecs::encode;

namespace {

constexpr std::uint8_t AVIF_SPEED = 8;
// JPEGs without a size limit keep full chroma; those with one are subsampled, which leaves more of
// the byte budget to the quality.
constexpr std::uint8_t FULL_CHROMA = 0;
constexpr std::uint8_t SUBSAMPLED_CHROMA = 2;

// The cast goes by number, so OutputSpace and NamedSpace must give the same space the same value;
// a space added to one needs its twin in the other.
codecs::space::NamedSpace named(OutputSpace s) { return static_cast<codecs::space::NamedSpace>(static_cast<int>(s)); }

// sRGB, Adobe RGB and ProPhoto share code 0. For a lossy 8-bit JXL effective_output_space has
// already turned the last two into Rec2020, so there 0 stands for sRGB alone.
std::uint8_t jxl_code(OutputSpace s) {
    switch (s) {
        case OutputSpace::DisplayP3: return 1;
        case OutputSpace::Rec2020: return 2;
        default: return 0;
    }
}

base::ErrorCause text_of(const codecs::Error& e) { return base::ErrorCause::of(e); }

// What every encoder of one photo embeds: the profile, EXIF and XMP, the density.
struct Embedded {
    Bytes icc;
    std::optional<Bytes> exif;
    std::optional<std::string> xmp;
    std::uint16_t ppi = 0;

    // The spans point into this object's own buffers, so the Embedded must stay alive and
    // unchanged until the encoder given the view has returned.
    enc::EncodeMetadata view() const {
        enc::EncodeMetadata m;
        m.icc = std::span<const std::uint8_t>(icc);
        if (exif) m.exif = std::span<const std::uint8_t>(*exif);
        if (xmp) m.xmp = std::span(reinterpret_cast<const std::uint8_t*>(xmp->data()), xmp->size());
        m.dpi = ppi;
        return m;
    }
};

// The picture as its EXIF describes it: `encoded` is the space its samples are coded in,
// none for linear light.
meta::exif::Picture picture_of(std::size_t width, std::size_t height, std::optional<OutputSpace> encoded,
                               const ExportOptions& options, bool jpeg) {
    // A side beyond 32 bits is held at UINT32_MAX; a bare cast would wrap it to a small, plausible
    // number.
    const auto side = [](std::size_t v) { return static_cast<std::uint32_t>(std::min<std::size_t>(v, UINT32_MAX)); };
    return {side(width), side(height), encoded == OutputSpace::Srgb, options.ppi, jpeg};
}

// A failed profile fails the export, but EXIF that cannot be written is just left out and the XMP
// is still made. Without metadata only the profile and the density are embedded.
std::expected<Embedded, base::ErrorCause> embedded(std::expected<Bytes, codecs::Error> icc, const ExportOptions& options,
                                              const std::optional<meta::Metadata>& metadata,
                                              const meta::exif::Picture& picture) {
    if (!icc) return std::unexpected(text_of(icc.error()));
    Embedded e{std::move(*icc), std::nullopt, std::nullopt, options.ppi};
    if (metadata) {
        auto exif = meta::exif::write_exif(*metadata, picture);
        if (exif) e.exif = std::move(*exif);
        e.xmp = meta::xmp::write_xmp(*metadata, std::nullopt);
    }
    return e;
}

// Returns a copy of the mark with its sRGB colour converted to the picture's space. The colour
// travels packed with red in the low byte: {255, 128, 0} goes in as 0x0080FF, and the result is
// unpacked in the same order.
Watermark in_space(const Watermark& mark, OutputSpace space) {
    Watermark copy = mark;
    const std::uint32_t packed = srgb8_in(space, std::uint32_t{mark.color[0]} | std::uint32_t{mark.color[1]} << 8 |
                                                     std::uint32_t{mark.color[2]} << 16);
    copy.color = {static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>((packed >> 8) & 0xFF),
                  static_cast<std::uint8_t>((packed >> 16) & 0xFF)};
    copy.output_space = space;
    return copy;
}

// The JPEG of at most limitKb: the highest quality up to the options' that fits, by halving.
std::expected<Bytes, base::ErrorCause> jpeg_within(const enc::EncodeImage& image, const ExportOptions& options,
                                              const enc::EncodeMetadata& metadata) {
    // The product is taken in 64 bits so that a large limit cannot wrap. A limit of 500 gives
    // 512000 bytes.
    const std::uint64_t budget = std::uint64_t{*options.limit_kb} * 1024;
    int lo = 1, hi = options.quality;
    std::optional<Bytes> kept;
    // Each round encodes the whole picture at the middle quality. From 85 the first try is 43; if
    // that fits, 64 follows, and if 64 is too large, 53. Seven encodes at most settle a start of
    // 85. The search relies on size growing with quality, and `kept` holds the best fit so far
    // because the last try may be one that was too large.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        auto made = enc::encode_jpeg(image, static_cast<std::uint8_t>(mid), SUBSAMPLED_CHROMA, metadata);
        if (!made) return std::unexpected(text_of(made.error()));
        if (made->size() <= budget) {
            kept = std::move(*made);
            lo = mid + 1;
        } else {
            if (mid == 1) break;
            hi = mid - 1;
        }
    }
    // Nothing was kept, so even the lowest quality tried, 1, was over the budget.
    if (!kept) return failure(base::ErrorKind::TooLarge, fmt::format("cannot fit within {} KB", *options.limit_kb));
    return std::move(*kept);
}

// A single pixel with alpha 254 is enough for false; a picture without pixels counts as opaque.
bool opaque(const raster::Rgba8Image& image) {
    return std::all_of(image.pixels().begin(), image.pixels().end(), [](const raster::Rgba8& p) { return p.a == 255; });
}

std::expected<Bytes, base::ErrorCause> done(std::expected<Bytes, codecs::Error> r) {
    if (!r) return std::unexpected(text_of(r.error()));
    return std::move(*r);
}

// Sharpening or a watermark changes the pixels; otherwise the render is encoded as it is (a
// copy of a 24 MP deep render is 144 MB).
bool draws_on(const ExportOptions& o) { return o.sharpen != SharpenFor::None || o.watermark.has_value(); }

// Sharpening comes first so that the edges of the watermark are not sharpened along with the
// photo. The mark's colour follows the space the image itself carries, not the one in the options.
void finish_in_place(DeepImage& image, const ExportOptions& options) {
    output_sharpen_deep(image, options.sharpen, options.sharpen_amount);
    if (options.watermark) draw_watermark_deep(image, in_space(*options.watermark, image.space));
}

}  // namespace

// Tells whether the options call for more than the 8-bit render. TIFF and PSD go deep for any
// depth but 8, while PNG, AVIF and JXL need HDR or one of the listed depths: 10 makes a deep AVIF
// but leaves a PNG at 8 bits. A rendered DNG is deep at any depth.
bool deep_wanted(const ExportOptions& o) {
    const auto depth = o.bit_depth;
    switch (o.format) {
        case ExportFormat::Png: return o.hdr || depth == 16 || depth == 32;
        case ExportFormat::Tiff:
        case ExportFormat::Psd: return depth != 8;
        case ExportFormat::Avif:
        case ExportFormat::Jxl: return o.hdr || depth == 10 || depth == 16 || depth == 32;
        case ExportFormat::RenderedDng: return true;
        default: return false;
    }
}

// The space an export is really coded in, which can differ from the chosen one: AVIF without HDR
// is sRGB whatever was picked. encode_with_metadata labels the pixels with this space and does not
// convert them itself, so the render must already be in it.
OutputSpace effective_output_space(const ExportOptions& o) {
    switch (o.format) {
        case ExportFormat::Png: return o.hdr ? OutputSpace::Rec2020 : o.color_space;
        case ExportFormat::Avif: return o.hdr ? OutputSpace::Rec2020 : OutputSpace::Srgb;
        case ExportFormat::Jxl:
            if (o.hdr) return OutputSpace::Rec2020;
            // jxl_code has no code of its own for these two, so a lossy file moves to Rec2020,
            // which has one. Lossless keeps the chosen space.
            if (!o.jxl_lossless && (o.color_space == OutputSpace::AdobeRgb || o.color_space == OutputSpace::ProPhoto))
                return OutputSpace::Rec2020;
            return o.color_space;
        default: return o.color_space;
    }
}

raster::Rgba8Image finish_8bit(const raster::Rgba8Image& image, const ExportOptions& options) {
    raster::Rgba8Image out = image;
    output_sharpen(out, options.sharpen, options.sharpen_amount);
    // An 8-bit picture gets its mark in the space the options lead to, so these options must be
    // the ones the picture was rendered for.
    if (options.watermark) blend_watermark(out, in_space(*options.watermark, effective_output_space(options)), 1.0f);
    return out;
}

DeepImage finish_deep(const DeepImage& image, const ExportOptions& options) {
    DeepImage out = image;
    finish_in_place(out, options);
    return out;
}

std::expected<Bytes, base::ErrorCause> encode_with_metadata(const raster::Rgba8Image& image, const ExportOptions& options,
                                                       const std::optional<meta::Metadata>& metadata) {
    // Formats this path cannot produce are turned away first, before a copy of the picture or any
    // metadata is made.
    switch (options.format) {
        case ExportFormat::Original:
        case ExportFormat::Dng:
            return failure(base::ErrorKind::Invalid, fmt::format("{} export does not encode pixels", format_name(options.format)));
        case ExportFormat::RenderedDng: return failure(base::ErrorKind::Internal, "Render to DNG needs a float render");
        default: break;
    }
    const OutputSpace space = effective_output_space(options);
    std::optional<raster::Rgba8Image> copy;
    // The copy is made only if something is drawn. Otherwise `finished` refers to the caller's
    // picture, which must then stay alive through the encode.
    if (draws_on(options)) copy = finish_8bit(image, options);
    const raster::Rgba8Image& finished = copy ? *copy : image;
    auto e = embedded(codecs::icc::write_named(named(space)), options, metadata,
                      picture_of(finished.width(), finished.height(), space, options,
                                 options.format == ExportFormat::Jpeg));
    if (!e) return std::unexpected(std::move(e.error()));
    const enc::EncodeMetadata md = e->view();

    enc::EncodeImage pixels = enc::EncodeImage::rgba8(finished);
    std::vector<std::uint8_t> rgb;
    const bool may_drop_alpha = options.format == ExportFormat::Png || options.format == ExportFormat::Tiff ||
                                options.format == ExportFormat::Webp;
    // An alpha channel that is 255 throughout carries nothing, so it is dropped: a 24 MP picture
    // goes to the encoder as 72 MB of samples, not 96 MB. One translucent pixel keeps all four
    // channels.
    if (may_drop_alpha && opaque(finished)) {
        rgb.reserve(finished.pixels().size() * 3);
        for (const raster::Rgba8& p : finished.pixels()) rgb.insert(rgb.end(), {p.r, p.g, p.b});
        pixels.samples = enc::U8(rgb);
        pixels.channels = 3;
    }
    switch (options.format) {
        case ExportFormat::Jpeg:
            // With a limit, options.quality is only the upper end of the search; without one it is
            // used as it stands.
            if (options.limit_kb) return jpeg_within(pixels, options, md);
            return done(enc::encode_jpeg(pixels, options.quality, FULL_CHROMA, md));
        case ExportFormat::Png: return done(enc::encode_png(pixels, md));
        case ExportFormat::Tiff: return done(enc::encode_tiff(pixels, options.tiff_compression, md));
        case ExportFormat::Psd: return done(enc::encode_psd(pixels, md));
        case ExportFormat::Webp: return done(enc::encode_webp_lossless(pixels, md));
        case ExportFormat::Avif: return done(enc::encode_avif(pixels, options.quality, AVIF_SPEED, md));
        case ExportFormat::Jxl: {
            codecs::jxl_encode::JxlOptions jxl{options.jxl_lossless, options.jxl_effort, options.jxl_progressive,
                                               jxl_code(space), options.quality};
            return done(codecs::jxl_encode::encode_jxl(pixels, jxl, md));
        }
        default: break;
    }
    return failure(base::ErrorKind::Invalid, fmt::format("{} export does not encode pixels", format_name(options.format)));
}

namespace {

// `spend`: the samples may be given back as the encoder is done with them.
std::expected<Bytes, base::ErrorCause> encode_finished(const DeepImage& finished, const ExportOptions& options,
                                                  const std::optional<meta::Metadata>& metadata, bool spend) {
    // The sample type steers the rest: float means linear light, 16-bit means coded in the image's
    // space. Below, only `floats` is tested, and `shorts` is read whenever it is null.
    const auto* floats = std::get_if<pipeline::output::SampleBuffer<float>>(&finished.samples);
    const auto* shorts = std::get_if<pipeline::output::SampleBuffer<std::uint16_t>>(&finished.samples);
    // Float samples count as HDR only in Rec2020. The image decides this, not options.hdr, so the
    // render's space must be right before it gets here.
    const bool hdr = floats && finished.space == OutputSpace::Rec2020;
    const auto eight_bit_only = [&] {
        return failure(base::ErrorKind::Invalid, fmt::format("{} export is 8-bit only", format_name(options.format)));
    };
    const color::RgbSpace& rgb_space = pipeline::output::rgb_space(finished.space);
    // The profile has to match the samples: linear floats get the space's primaries with a linear
    // curve, 16-bit samples the named profile. For the same reason the EXIF is told of no coded
    // space for floats.
    auto e = embedded(floats ? codecs::icc::write_matrix_trc(rgb_space, codecs::space::Trc::linear())
                             : codecs::icc::write_named(named(finished.space)),
                      options, metadata,
                      picture_of(finished.width, finished.height,
                                 floats ? std::nullopt : std::optional(finished.space), options, false));
    if (!e) return std::unexpected(std::move(e.error()));
    const enc::EncodeMetadata md = e->view();
    const auto w = static_cast<std::uint32_t>(finished.width), h = static_cast<std::uint32_t>(finished.height);
    enc::EncodeImage pixels;
    pixels.width = w;
    pixels.height = h;
    pixels.channels = 3;
    if (floats)
        pixels.samples = enc::F32(*floats);
    else
        pixels.samples = enc::U16(*shorts);

    switch (options.format) {
        case ExportFormat::Png:
            if (hdr) return done(enc::encode_png_pq(w, h, *floats, md));
            return done(enc::encode_png(pixels, md));
        case ExportFormat::Tiff:
            // Only TIFF makes use of `spend`. With it the samples may be gone after the call, so
            // nothing may read `finished` afterwards.
            return done(spend ? enc::encode_tiff_spending(pixels, options.tiff_compression, md)
                              : enc::encode_tiff(pixels, options.tiff_compression, md));
        case ExportFormat::Psd: return done(enc::encode_psd(pixels, md));
        case ExportFormat::Avif:
            if (hdr)
                return done(enc::encode_avif_hdr(w, h, *floats, options.quality, AVIF_SPEED, md,
                                                 options.hdr_transfer == HdrCurve::Hlg));
            return done(enc::encode_avif(pixels, options.quality, AVIF_SPEED, md));
        case ExportFormat::Jxl: {
            // Float samples outside Rec2020 are refused, since the codes passed below cover coded
            // 16-bit samples and, as 3, the HDR case.
            if (floats && !hdr) return eight_bit_only();
            codecs::jxl_encode::JxlOptions jxl{options.jxl_lossless, options.jxl_effort, options.jxl_progressive,
                                               hdr ? std::uint8_t{3} : jxl_code(finished.space), options.quality};
            return done(codecs::jxl_encode::encode_jxl(pixels, jxl, md));
        }
        case ExportFormat::RenderedDng: {
            if (!floats) return eight_bit_only();
            // The DNG writer takes a record in any case, so a photo without metadata gets an empty
            // one.
            const meta::Metadata record = metadata.value_or(meta::Metadata{});
            std::optional<std::string_view> xmp;
            if (e->xmp) xmp = *e->xmp;
            auto dng = raw::dngwrite::write_rendered_dng(finished.width, finished.height, *floats, rgb_space, record, xmp);
            if (!dng) return std::unexpected(base::ErrorCause::of(dng.error()));
            return std::move(*dng);
        }
        default: return eight_bit_only();
    }
}

}  // namespace

// The caller keeps its image, so drawing needs a copy, and the samples are never spent, even where
// the copy is a temporary.
std::expected<Bytes, base::ErrorCause> encode_deep(const DeepImage& image, const ExportOptions& options,
                                              const std::optional<meta::Metadata>& metadata) {
    if (!draws_on(options)) return encode_finished(image, options, metadata, false);
    return encode_finished(finish_deep(image, options), options, metadata, false);
}

// For a caller that is done with the render: passed with std::move, it is sharpened and marked in
// place and its samples can be released during a TIFF encode, so no second deep buffer is needed.
// Passed as an lvalue it is copied first.
std::expected<Bytes, base::ErrorCause> encode_deep_spending(DeepImage image, const ExportOptions& options,
                                                       const std::optional<meta::Metadata>& metadata) {
    if (draws_on(options)) finish_in_place(image, options);
    return encode_finished(image, options, metadata, true);
}

// Without a deep render the 8-bit one is used even if the options want depth, so a 16-bit PNG is
// then written from 8-bit samples. A rendered DNG fails there, as it needs floats.
std::expected<Bytes, base::ErrorCause> encode_rendered(const pipeline::Rendered& rendered, const ExportOptions& options,
                                                  const std::optional<meta::Metadata>& metadata) {
    if (rendered.deep && deep_wanted(options)) return encode_deep(*rendered.deep, options, metadata);
    return encode_with_metadata(rendered.image, options, metadata);
}

std::expected<Bytes, base::ErrorCause> encode_gain_map_jpeg(const raster::Rgba8Image& sdr_in, const DeepImage& hdr_in,
                                                       const ExportOptions& options,
                                                       const std::optional<meta::Metadata>& metadata) {
    std::optional<raster::Rgba8Image> sdr_copy;
    std::optional<DeepImage> hdr_copy;
    // Both renders get the same sharpening and watermark options. Were only one of them marked,
    // the mark would show up in the gain map as a difference in brightness.
    if (draws_on(options)) {
        sdr_copy = finish_8bit(sdr_in, options);
        hdr_copy = finish_deep(hdr_in, options);
    }
    const raster::Rgba8Image& sdr = sdr_copy ? *sdr_copy : sdr_in;
    const DeepImage& hdr = hdr_copy ? *hdr_copy : hdr_in;
    const auto* floats = std::get_if<pipeline::output::SampleBuffer<float>>(&hdr.samples);
    if (!floats) return failure(base::ErrorKind::Internal, "HDR export needs a float HDR render");
    const std::size_t w = sdr.width(), h = sdr.height();
    // The two are compared pixel by pixel, so the sizes must agree and the floats must hold three
    // values a pixel: 6000 x 4000 needs at least 72000000.
    if (hdr.width != w || hdr.height != h || floats->size() < w * h * 3)
        return failure(base::ErrorKind::Internal, "HDR and SDR renders differ in size");
    const OutputSpace base = effective_output_space(options);
    // The SDR render in linear light is its bytes through the curve: the map reads them by
    // table, while the primary is coded from the same bytes.
    const pipeline::output::OutputTrc trc = pipeline::output::trc_of(base);
    // One entry for each byte value, from 0 at 0 to 1 at 255, spares a curve evaluation for each
    // sample. With the sRGB curve byte 128, or 0.502, becomes about 0.216.
    std::array<float, 256> linear{};
    for (std::size_t v = 0; v < linear.size(); ++v) linear[v] = trc.decode(static_cast<float>(v) / 255.0f);
    codecs::gainmap::GainMapOptions params;
    params.scale = 2;
    params.gamma = 1.0f;
    params.offset = 0.015625f;
    params.multi_channel = false;
    auto e = embedded(codecs::icc::write_named(named(base)), options, metadata, picture_of(w, h, base, options, true));
    if (!e) return std::unexpected(std::move(e.error()));
    // The same choice of chroma as for a plain JPEG: subsampled with a size limit, full without.
    const std::uint8_t chroma = options.limit_kb ? SUBSAMPLED_CHROMA : FULL_CHROMA;
    return done(codecs::gainmap::encode_jpeg(enc::EncodeImage::rgba8(sdr), linear, *floats, pipeline::output::luma(base),
                                             params, options.quality, chroma, e->view()));
}

}  // namespace zorva::engine::export_
