// Semantic masks: finding and reading the mask IFDs of a DNG, bilinear sampling, and the
// developed 8-bit mask over a crop.
#include "zorva/raw/semantic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

#include "zorva/raster/par_rows.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/tiff/tiff.h"

namespace zorva::raw::semantic {
namespace {

constexpr std::uint16_t TAG_NEW_SUBFILE_TYPE = 254;
constexpr std::uint16_t TAG_PHOTOMETRIC = 262;
constexpr std::uint16_t TAG_SEMANTIC_NAME = 52526;
constexpr std::uint16_t TAG_SEMANTIC_INSTANCE_ID = 52528;
constexpr std::uint16_t TAG_MASK_SUB_AREA = 52536;
constexpr std::uint16_t PHOTOMETRIC_SEMANTIC_MASK = 52527;
constexpr std::uint32_t SUBFILE_SEMANTIC_MASK = 0x10004;

// A stored sample of 65535 stands for 1.0: to_16bit scales up to it and value_at divides by it
// again.
constexpr float FULL = 65535.0f;

// Non-finite values are caught first because std::clamp lets a NaN through and casting one to an
// integer is undefined. Otherwise 0.5 becomes 32767.5 and rounds to 32768.
std::uint16_t from_float(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::uint16_t>(std::min(std::round(std::clamp(v, 0.0f, 1.0f) * FULL), FULL));
}

// Takes the pixels by value so that integer data can be rescaled in place and moved out. Float
// data ignores `bits`. An 8-bit sample of 128 becomes 128 / 255 * 65535 = 32896, and 255 reaches
// the full 65535.
std::optional<std::vector<std::uint16_t>> to_16bit(tiffraw::ChunkPx data, unsigned bits) {
    if (auto* f = std::get_if<std::vector<float>>(&data)) {
        std::vector<std::uint16_t> out(f->size());
        std::ranges::transform(*f, out.begin(), from_float);
        return out;
    }
    auto& ints = std::get<std::vector<std::uint16_t>>(data);
    // Zero bits would make `top` below 0 and so the divisor 0. At 16 bits the samples already have
    // the right scale and pass through unchanged.
    if (bits < 1 || bits > 16) return std::nullopt;
    if (bits < 16) {
        const float top = static_cast<float>((1u << bits) - 1);
        for (auto& v : ints)
            v = static_cast<std::uint16_t>(std::min(std::round(static_cast<float>(v) / top * FULL), FULL));
    }
    // `ints` is a reference into `data`, so without the explicit move the whole vector would be
    // copied.
    return std::move(ints);
}

// MaskSubArea: exactly top, left, full width, full height, with the mask inside the frame.
std::optional<SubArea> sub_area(const tiff::Ifd& ifd, std::uint64_t width, std::uint64_t height) {
    const auto v = ifd.u64s(TAG_MASK_SUB_AREA);
    if (!v || v->size() != 4) return std::nullopt;
    const auto [top, left, fw, fh] = std::array{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
    // The additions saturate because the tag's 64-bit values are unchecked: a `left` near the
    // 64-bit maximum would otherwise wrap to a small sum and pass the fit test below.
    const auto sat_add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    if (fw == 0 || fh == 0 || fw > UINT32_MAX || fh > UINT32_MAX) return std::nullopt;
    // With left 100 and a mask 512 wide, a full width of 612 is accepted and 611 is not. Passing
    // also bounds top and left by sides that fit 32 bits, so the casts below lose nothing.
    if (sat_add(left, width) > fw || sat_add(top, height) > fh) return std::nullopt;
    return SubArea{static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(fw),
                   static_cast<std::uint32_t>(fh)};
}

// Turns one IFD into a mask, or nothing when the name, the layout, the size or the pixels do not
// fit. The size limit is tested before read_image, so an oversized mask is not decoded.
std::optional<SemanticMask> read_mask(std::span<const std::uint8_t> bytes, const tiff::Ifd& ifd,
                                      tiff::ByteOrder order) {
    auto name = ifd.string(TAG_SEMANTIC_NAME);
    if (!name || name->empty()) return std::nullopt;
    const auto info = ifd.image();
    if (!info || info->samples != 1) return std::nullopt;
    const std::uint64_t pixels = std::uint64_t{info->width} * info->height;
    if (pixels > MAX_MASK_PIXELS) return std::nullopt;
    auto data = tiffraw::read_image(bytes, *info, order, tiffraw::Packing::Msb);
    if (!data) return std::nullopt;
    auto samples = to_16bit(std::move(*data), info->bits.front());
    // value_at indexes `samples` by row and column without a bounds check, so the count has to
    // equal width times height exactly.
    if (!samples || samples->size() != pixels) return std::nullopt;

    SemanticMask m;
    m.semantic_name = std::move(*name);
    m.width = info->width;
    m.height = info->height;
    m.samples = std::move(*samples);
    // A missing or malformed sub-area does not reject the mask; it is then sampled as if it
    // covered the whole frame.
    m.sub_area = sub_area(ifd, info->width, info->height);
    m.instance_id = ifd.string(TAG_SEMANTIC_INSTANCE_ID);
    return m;
}

// Output size on one axis: the mask's density over the crop, at least one pixel.
std::size_t output_side(double scale, std::size_t crop, std::size_t full, std::size_t mask) {
    // With a scale of 0.25, a crop side of 1001 gives 250.25 and so 250 pixels; a result that
    // rounds to 0 becomes 1 below.
    const double n = std::round(scale * static_cast<double>(crop));
    const auto u = static_cast<std::size_t>(n);
    return u == 0 ? 1 : std::min(u, std::max(full, mask));
}

}  // namespace

std::vector<SemanticMask> semantic_masks(std::span<const std::uint8_t> bytes) {
    std::vector<SemanticMask> out;
    const auto t = tiff::Tiff::parse(bytes);
    if (!t) return out;
    std::size_t candidates = 0;
    for (const tiff::Ifd* ifd : t->all_ifds()) {
        // Either tag is enough to make an IFD a candidate. An absent tag compares unequal to the
        // constant.
        const bool candidate = ifd->u16(TAG_PHOTOMETRIC) == PHOTOMETRIC_SEMANTIC_MASK ||
                               ifd->u32(TAG_NEW_SUBFILE_TYPE) == SUBFILE_SEMANTIC_MASK;
        if (!candidate) continue;
        // Counts candidates, not masks read, so IFDs that read_mask turns down use up the
        // allowance too. MAX_CANDIDATES of them are tried and the next one ends the search.
        if (candidates++ == MAX_CANDIDATES) break;
        if (auto m = read_mask(bytes, *ifd, t->order)) out.push_back(std::move(*m));
    }
    return out;
}

// Bilinear sample from 0 to 1 at a position in mask pixels, or in pixels of the full plane when a
// sub-area is set. Positions outside the stored mask give 0, including those left of or above the
// sub-area, which turn negative after the subtraction.
float SemanticMask::value_at(double x, double y) const noexcept {
    if (sub_area) {
        x -= sub_area->left;
        y -= sub_area->top;
    }
    const auto w = static_cast<double>(width), h = static_cast<double>(height);
    // Written so that a NaN position is outside too.
    if (width == 0 || height == 0 || !(x >= 0.0) || !(y >= 0.0) || x > w || y > h) return 0.0f;
    // Pixel centres lie at half positions: x = 2.5 gives 2.0 and hits column 2 exactly, while x =
    // 3.0 gives 2.5 and mixes columns 2 and 3 equally. The floor at 0 repeats the edge pixel over
    // the outer half pixel.
    const double fx = std::max(x - 0.5, 0.0), fy = std::max(y - 0.5, 0.0);
    const double flx = std::floor(fx), fly = std::floor(fy);
    const auto ix = static_cast<std::size_t>(flx), iy = static_cast<std::size_t>(fly);
    // At x equal to the width, ix is the last column and ix + 1 lies past it, so both neighbours
    // are held to the last column. Rows work the same way.
    const std::size_t c0 = std::min(ix, width - 1), c1 = std::min(ix + 1, width - 1);
    const std::size_t r0 = std::min(iy, height - 1), r1 = std::min(iy + 1, height - 1);
    const auto tx = static_cast<float>(fx - flx), ty = static_cast<float>(fy - fly);
    const auto at = [&](std::size_t c, std::size_t r) { return static_cast<float>(samples[r * width + c]) / FULL; };
    const float tl = at(c0, r0), tr = at(c1, r0), bl = at(c0, r1), br = at(c1, r1);
    const float top = tl + (tr - tl) * tx;
    const float bottom = bl + (br - bl) * tx;
    return top + (bottom - top) * ty;
}

std::optional<raster::Matte8> SemanticMask::developed(std::size_t frame_width, std::size_t frame_height,
                                                      const Rect& crop) const {
    // The origin is clamped before the size, so the subtractions on the next line cannot wrap
    // below zero.
    const std::size_t cx = std::min(crop.x, frame_width), cy = std::min(crop.y, frame_height);
    const std::size_t cw = std::min(crop.width, frame_width - cx), ch = std::min(crop.height, frame_height - cy);
    // A frame side of 0 also ends here, since it forces cw or ch to 0; the divisions by the frame
    // size below rely on that.
    if (cw == 0 || ch == 0 || width == 0 || height == 0) return std::nullopt;

    const std::size_t full_w = sub_area ? sub_area->full_width : width;
    const std::size_t full_h = sub_area ? sub_area->full_height : height;
    const double sx = static_cast<double>(full_w) / static_cast<double>(frame_width);
    const double sy = static_cast<double>(full_h) / static_cast<double>(frame_height);
    const std::size_t ow = output_side(sx, cw, full_w, width);
    const std::size_t oh = output_side(sy, ch, full_h, height);
    std::size_t pixels = 0;
    if (__builtin_mul_overflow(ow, oh, &pixels) || pixels > MAX_MASK_PIXELS) return std::nullopt;
    auto out = raster::Matte8::try_zeroed(ow, oh);
    if (!out) return std::nullopt;

    // Frame pixels per output pixel, taken from the rounded output size so that the output spans
    // the crop exactly: 1001 crop pixels over 250 outputs give 4.004.
    const double step_x = static_cast<double>(cw) / static_cast<double>(ow);
    const double step_y = static_cast<double>(ch) / static_cast<double>(oh);
    raster::par_rows(out->pixels(), ow, [&](std::size_t j, std::span<std::uint8_t> row) {
        // Goes from the output pixel's centre to the frame and then to the mask plane. On the x
        // axis, with cx 400, step 4.004 and scale 0.25, pixel 0 lies at frame 402.002 and mask
        // 100.5005. A row depends on j alone and writes just its own span, so rows can run in any
        // order.
        const double y = sy * (static_cast<double>(cy) + (static_cast<double>(j) + 0.5) * step_y);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const double x = sx * (static_cast<double>(cx) + (static_cast<double>(i) + 0.5) * step_x);
            const float p = value_at(x, y) * 255.0f;
            row[i] = p > 0.0f ? static_cast<std::uint8_t>(std::min(std::round(p), 255.0f)) : 0;
        }
    });
    return std::move(*out);
}

}  // namespace zorva::raw::semantic
