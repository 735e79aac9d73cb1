// Loading one frame: metadata and exposure first, then a raw file developed (its lens
// opcodes held back for the written result) or any other image decoded; the clip level on
// the full picture; the fit and the orientation last.

#include <algorithm>
#include <cmath>
#include <limits>

#include "zorva/base/guard.h"
#include "zorva/codecs/decode.h"
#include "zorva/merge/frame.h"
#include "zorva/meta/extract.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/resample.h"
#include "zorva/raw/probe.h"

namespace zorva::merge::frame {
namespace {

// The decoder limit every caller of the image decoder passes.
constexpr std::uint64_t DECODE_LIMIT = std::uint64_t{1} << 30;
// At this maximum side and below, the cheap demosaic is good enough.
constexpr std::uint64_t BILINEAR_SIDE = 1200;

using raw::opcodes::Opcode;

// These opcodes are pulled out of development and travel with the frame, to be carried into the
// written result.
bool is_lens_opcode(const Opcode& op) {
    return op.is<raw::opcodes::WarpRectilinear>() || op.is<raw::opcodes::WarpRectilinear2>() ||
           op.is<raw::opcodes::FixVignetteRadial>();
}

// The lens opcodes that developing would apply, re-expressed for the develop crop; they leave
// the image's own list so that developing does not apply them.
std::vector<Opcode> take_lens_opcodes(raw::RawImage& image) {
    // The opcode interface takes 32-bit sizes, so larger values saturate instead of wrapping
    // round.
    const auto w = static_cast<std::uint32_t>(std::min<std::size_t>(image.active_area.width, UINT32_MAX));
    const auto h = static_cast<std::uint32_t>(std::min<std::size_t>(image.active_area.height, UINT32_MAX));
    const raw::Rect crop = image.develop_crop(w, h);
    const raw::opcodes::CropWindow window{static_cast<std::uint32_t>(crop.x), static_cast<std::uint32_t>(crop.y),
                                          static_cast<std::uint32_t>(crop.width),
                                          static_cast<std::uint32_t>(crop.height)};
    std::vector<Opcode> kept;
    // Walking the applied opcodes in order keeps their sequence, which matters because each
    // correction acts on the output of the one before it.
    for (const Opcode& op : raw::opcodes::applied_ops(image.opcodes3)) {
        if (!is_lens_opcode(op)) continue;
        auto cropped = op.cropped(w, h, window);
        // An opcode that cannot be expressed for the crop is dropped here, and the erase below
        // still takes it out of the image's list.
        if (!cropped) continue;
        // Developing no longer performs this warp, so it is marked as required for whoever applies
        // the list later.
        if (auto* warp = std::get_if<raw::opcodes::WarpRectilinear2>(&cropped->op)) warp->optional = false;
        kept.push_back(std::move(*cropped));
    }
    // This runs after the loop has read the list. It removes every lens opcode, including those
    // the loop did not keep, so developing applies none of them.
    std::erase_if(image.opcodes3, is_lens_opcode);
    return kept;
}

// Negative and not-a-number channel values carry no light.
void zero_unusable(raster::RgbImage& image) {
    raster::par_rows(image.pixels(), image.width(), [](std::size_t, std::span<raster::Rgb> row) {
        for (auto& p : row)
            for (float* c : {&p.r, &p.g, &p.b})
                if (!(*c >= 0)) *c = 0;
    });
}

// Only shrinks: a picture with no limit, or already within it, is returned untouched. With a limit
// of 1500, a picture 1500 wide and 1000 high passes through unchanged.
raster::RgbImage fitted(raster::RgbImage image, std::optional<std::uint64_t> max_side) {
    if (!max_side || std::max(image.width(), image.height()) <= *max_side) return image;
    const auto side = static_cast<std::size_t>(*max_side);
    return raster::fit(image, side, side, raster::ResampleFilter::Box);
}

// Comparisons with not-a-number are false, so such channels are ignored. If all three are unusable
// the result is minus infinity, which can never become a peak.
float max_channel(const raster::Rgb& p) {
    float v = -std::numeric_limits<float>::infinity();
    for (const float c : {p.r, p.g, p.b})
        if (c > v) v = c;
    return v;
}

std::expected<Frame, MergeError> rendered_frame(std::span<const std::uint8_t> bytes,
                                                std::optional<std::uint64_t> max_side, const meta::Metadata& file_meta) {
    codecs::DecodeOptions options;
    options.max_pixels = DECODE_LIMIT;
    if (max_side) {
        // Limits above the 32-bit range are clamped, since a plain cast could turn a huge limit
        // into a tiny one.
        const auto side = static_cast<std::uint32_t>(std::min<std::uint64_t>(*max_side, UINT32_MAX));
        options.fit_within = std::pair{side, side};
    }
    auto decoded = codecs::decode(bytes, options);
    if (!decoded) return std::unexpected(MergeError::read(decoded.error().message(), decoded.error().kind()));
    Frame frame;
    // The decoder gets the limit as an option, but the limit is enforced here: a picture that came
    // back larger is shrunk, and one already inside it passes straight through.
    frame.image = fitted(std::move(decoded->rgb), max_side);
    frame.clip = clip_level(frame.image);
    frame.color.value = FrameColor::Rendered{decoded->space.to_xyz_d50};
    frame.meta = file_meta;
    frame.exposure = exposure_value(file_meta);
    frame.orientation = decoded->orientation;
    return frame;
}

std::expected<Frame, MergeError> load_unguarded(std::span<const std::uint8_t> bytes,
                                                std::optional<std::uint64_t> max_side, bool orient,
                                                const ColorSource& color_source) {
    const meta::Metadata file_meta = meta::extract(bytes);
    // File metadata is read before either path because both need it for exposure; the raw path
    // also uses it when the decoded image has none of its own.
    auto frame = raw::probe(bytes) ? raw_frame(bytes, max_side, color_source, file_meta)
                                   : rendered_frame(bytes, max_side, file_meta);
    // Turning comes last, after clip level and opcodes are settled. For a raw frame that really is
    // turned, this also discards the opcodes held back by take_lens_opcodes.
    if (frame && orient) frame->orient();
    return frame;
}

}  // namespace

// The order of steps matters. Lens opcodes leave the image before it is developed, replacement
// colour goes in before it too, and unusable values are zeroed before the clip level is measured.
// The clip level in turn is measured before the picture is shrunk.
std::expected<Frame, MergeError> raw_frame(std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> max_side,
                                           const ColorSource& color_source, const meta::Metadata& file_meta) {
    auto decoded = raw::decode(bytes);
    if (!decoded) return std::unexpected(MergeError::read(decoded.error().message(), decoded.error().kind()));
    raw::RawImage& image = *decoded;
    Frame frame;
    frame.opcodes = take_lens_opcodes(image);
    // Both the callback and its answer are optional; without either, the colour data decoded from
    // the file stays in use.
    if (color_source)
        if (auto color = color_source(image, bytes)) image.color = std::move(*color);
    // With no size limit the quality is 2; a limit of 1200 or less selects 0, since the shrinking
    // hides the difference.
    const std::uint8_t quality = max_side && *max_side <= BILINEAR_SIDE ? 0 : 2;
    auto developed = image.develop(quality);
    if (!developed) return std::unexpected(MergeError::read(developed.error().message(), developed.error().kind()));
    zero_unusable(*developed);
    // Measured at full size, because averaging in the fit blends clipped pixels with their
    // neighbours and would thin out the pile-up that clip_level looks for.
    frame.clip = clip_level(*developed);
    frame.image = fitted(std::move(*developed), max_side);
    frame.color.value = FrameColor::Raw(image.color);
    frame.wb_multipliers = image.wb_multipliers;
    frame.baseline_exposure = image.color.baseline_exposure;
    frame.orientation = image.orientation;
    frame.is_raw = true;
    // Metadata equal to a default-constructed value counts as absent. The move is fine at this
    // point because image.metadata is not read again.
    frame.meta = image.metadata == meta::Metadata{} ? file_meta : std::move(image.metadata);
    frame.exposure = exposure_value(file_meta);
    // The fallback reads frame.meta, so it has to follow the assignment above. It helps when the
    // file's own metadata lacks a usable exposure time.
    if (!frame.exposure) frame.exposure = exposure_value(frame.meta);
    return frame;
}

// Failures thrown anywhere during loading come back as a read error with their kind kept, and an
// empty message is replaced by a general one.
std::expected<Frame, MergeError> load_frame_with(std::span<const std::uint8_t> bytes,
                                                 std::optional<std::uint64_t> max_side, bool orient,
                                                 const ColorSource& color_source) {
    return base::guarded([&] { return load_unguarded(bytes, max_side, orient, color_source); },
                         [](base::ErrorKind kind, std::string_view what) {
                             return MergeError::read(what.empty() ? "the photo could not be decoded" : std::string(what),
                                                     kind);
                         });
}

// Finds the value above which pixels count as clipped. A peak of 1 or more gives 0.995. A lower
// peak counts as clipping only if pixels pile up against it; otherwise the answer is 1. An empty
// picture, or one without positive values, also gives 1.
float clip_level(const raster::RgbImage& image) {
    const std::size_t w = image.width(), h = image.height();
    if (w == 0 || h == 0) return 1.0f;
    const auto pixels = image.pixels();
    // Per row, filled by index, so the answer never depends on the order rows run in.
    std::vector<float> row_peak(h, -std::numeric_limits<float>::infinity());
    raster::par_rows(pixels, w, [&](std::size_t y, std::span<const raster::Rgb> row) {
        float peak = row_peak[y];
        for (const auto& p : row)
            if (const float v = max_channel(p); v > peak) peak = v;
        row_peak[y] = peak;
    });
    float peak = -std::numeric_limits<float>::infinity();
    for (const float v : row_peak)
        if (v > peak) peak = v;
    if (!(peak > 0)) return 1.0f;

    const float m = std::min(peak, 1.0f);
    // For a peak of 0.8 the top zone starts at 0.796 and the comparison band runs from 0.776 up to
    // 0.792. Values between the two zones are not counted.
    const float high = 0.995f * m, band_lo = 0.97f * m, band_hi = 0.99f * m;
    if (peak >= 1.0f) return high;
    std::vector<std::pair<std::size_t, std::size_t>> counts(h);
    raster::par_rows(pixels, w, [&](std::size_t y, std::span<const raster::Rgb> row) {
        std::size_t top = 0, band = 0;
        for (const auto& p : row) {
            const float v = max_channel(p);
            if (v >= high)
                ++top;
            else if (v >= band_lo && v < band_hi)
                ++band;
        }
        counts[y] = {top, band};
    });
    std::size_t top = 0, band = 0;
    for (const auto& [t, b] : counts) {
        top += t;
        band += b;
    }
    const double total = static_cast<double>(w) * static_cast<double>(h);
    // Three tests must hold: at least 4 top pixels, more than 0.01% of the picture (over 2400 of
    // 24 million), and a top density more than four times the band's. The top zone is 0.005 wide
    // and the band 0.02, so the last test amounts to top exceeding band: 100 top pixels pass
    // against 90 in the band but not against 110.
    const bool pile_up = top >= 4 && static_cast<double>(top) > total * 0.0001 &&
                         static_cast<double>(top) / 0.005 > static_cast<double>(band) * 4 / 0.02;
    return pile_up ? high : 1.0f;
}

}  // namespace zorva::merge::frame
