/*
 * Resizes float images in two passes, first along rows and then along columns, with the weights
 * for each axis computed up front. weights() builds one normalised list of taps per output
 * position from filter_kernel, flatten() packs the lists into contiguous arrays, and
 * resize_checked runs both passes through an intermediate image of the new width and the old
 * height. The public entry points are thin wrappers: resize and fit throw on an error, while
 * try_resize and try_fit return it and accept a cancel flag. half() stands apart, a direct 2x2
 * average without a weight table.
 */
#include "zorva/raster/resample.h"

#include <cmath>
#include <string>

#include <oneapi/tbb/scalable_allocator.h>

namespace zorva::raster {

std::optional<ResampleFilter> filter_from_code(std::uint8_t code) noexcept {
    if (code > 3) return std::nullopt;
    return static_cast<ResampleFilter>(code);
}

namespace {

// An enum can be cast from any byte, so the range is checked here before the code indexes
// FILTER_SUPPORT or picks a kernel.
std::size_t filter_index(ResampleFilter f) {
    const auto code = static_cast<std::uint8_t>(f);
    if (code > 3) throw RasterFailure("resample: unknown filter code " + std::to_string(code));
    return code;
}

}  // namespace

// x is a distance and must not be negative, as the formulas do not take its absolute value;
// weights() passes fabs. The results need not sum to 1, because weights() normalises them.
float filter_kernel(ResampleFilter f, float x) {
    switch (filter_index(f)) {
        case 0:
            return x <= 0.5f ? 1.0f : 0.0f;
        case 1:
            return std::max(1.0f - x, 0.0f);
        // Mitchell-Netravali cubic with B = C = 1/3. The two pieces meet at x = 1, where both give
        // about 0.0556, and the outer one dips below zero before reaching 0 at x = 2.
        case 2: {
            if (x < 1.0f) {
                const float x2 = x * x;
                const float x3 = x2 * x;
                return ((7.0f * x3 - 12.0f * x2) + 5.3333335f) / 6.0f;
            }
            if (x < 2.0f) {
                const float x2 = x * x;
                const float x3 = x2 * x;
                return (((-2.3333333f * x3 + 12.0f * x2) - 20.0f * x) + 10.666667f) / 6.0f;
            }
            return 0.0f;
        }
        default: {
            // Three-lobed Lanczos, sinc(x) * sinc(x / 3). At 0 the quotient below would be 0 / 0,
            // so its limit 1 is returned directly.
            if (x < 1e-6f) return 1.0f;
            if (x >= 3.0f) return 0.0f;
            const float p = 3.14159274f * x;
            return ((3.0f * std::sin(p)) * std::sin(p / 3.0f)) / (p * p);
        }
    }
}

// Entry i lists the source pixels that make up output pixel i: first is the lowest index, and the
// taps sum to 1 up to rounding. With src_len = 0 the window closes and the entries keep no taps.
std::vector<WeightEntry> weights(std::size_t src_len, std::size_t dst_len, ResampleFilter filter) {
    const std::size_t fi = filter_index(filter);
    std::vector<WeightEntry> table(dst_len);
    if (dst_len == 0) return table;
    const float fsrc = static_cast<float>(src_len);
    const float scale = fsrc / static_cast<float>(dst_len);
    // When shrinking, the kernel widens with the scale so that source pixels between output
    // centres still contribute; when enlarging it keeps its own width. Shrinking 4 to 2 gives
    // stretch 2 and centres entry 0 on c = 1.0, the border between source pixels 0 and 1.
    const float stretch = std::max(scale, 1.0f);
    const float radius = stretch * FILTER_SUPPORT[fi];
    for (std::size_t i = 0; i < dst_len; ++i) {
        const float c = (static_cast<float>(i) + 0.5f) * scale;
        // The window is cut at the picture's edges, because the pixel loops index by first and tap
        // count with no bounds check of their own.
        float lo_f = std::floor(c - radius);
        if (lo_f < 0.0f) lo_f = 0.0f;
        float hi_f = std::ceil(c + radius);
        if (hi_f > fsrc) hi_f = fsrc;
        if (hi_f < 0.0f) hi_f = 0.0f;
        const auto lo = static_cast<std::size_t>(lo_f);
        const auto hi = static_cast<std::size_t>(hi_f);
        WeightEntry& e = table[i];
        e.first = lo;
        if (hi <= lo) continue;
        const std::size_t count = hi - lo;
        e.taps.resize(count);
        float sum = 0.0f;
        for (std::size_t k = 0; k < count; ++k) {
            const float j = static_cast<float>(lo + k);
            // Continuing 4 to 2: source pixel 0 has its centre at 0.5, so x = 0.5 / 2 = 0.25, and
            // pixel 2 gets 1.5 / 2 = 0.75. The triangle filter weighs them 0.75 and 0.25.
            const float x = std::fabs(((j + 0.5f) - c) / stretch);
            const float t = filter_kernel(filter, x);
            e.taps[k] = t;
            sum = sum + t;
        }
        // Dividing by the sum keeps a flat area flat, also at the edges where part of the kernel
        // was cut off. A sum near zero would blow the weights up, so an even average stands in.
        if (std::fabs(sum) > 1e-8f) {
            for (float& t : e.taps) t = t / sum;
        } else {
            const float u = 1.0f / static_cast<float>(count);
            for (float& t : e.taps) t = u;
        }
    }
    return table;
}

namespace {

// Kept by oneTBB's allocator, which holds freed blocks for the next call: glibc would give a
// freed table of this size (a few hundred KiB) straight back to the system, and shrinking the
// address space of a process whose threads all ran the loop flushes every core's TLB, which
// costs more than a row of the loop (a cancelled resize waited for it on its way out).
template <class T>
using TableVec = std::vector<T, tbb::scalable_allocator<T>>;

// A weight table flattened into three arrays (one allocation each) for the pixel loops.
struct FlatTable {
    // Entry i owns the taps from offset[i] up to, not including, offset[i + 1]; lists of 2, 3 and
    // 1 taps give offsets 0, 2, 5, 6.
    TableVec<std::size_t> first;
    TableVec<std::size_t> offset;  // entries + 1
    TableVec<float> taps;
};

FlatTable flatten(const std::vector<WeightEntry>& t) {
    FlatTable f;
    f.first.resize(t.size());
    f.offset.resize(t.size() + 1);
    std::size_t total = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        f.first[i] = t[i].first;
        f.offset[i] = total;
        total += t[i].taps.size();
    }
    f.offset[t.size()] = total;
    f.taps.reserve(total);
    for (const auto& e : t) f.taps.insert(f.taps.end(), e.taps.begin(), e.taps.end());
    return f;
}

// Horizontal pass of one row, C float channels: out[x] = sum_k w_k * in[first + k], channel by
// channel, in order of k, from 0.
template <std::size_t C>
void horizontal_row(const float* in, float* out, std::size_t out_w, const FlatTable& t) {
    // in and out must be separate buffers: the windows of neighbouring pixels can overlap, so a
    // stored result would be read again as a source sample.
    const std::size_t* first = t.first.data();
    const std::size_t* off = t.offset.data();
    const float* taps = t.taps.data();
    for (std::size_t x = 0; x < out_w; ++x) {
        float acc[C];
        for (std::size_t c = 0; c < C; ++c) acc[c] = 0.0f;
        const float* w = taps + off[x];
        const std::size_t n = off[x + 1] - off[x];
        const float* s = in + first[x] * C;
        for (std::size_t k = 0; k < n; ++k) {
            const float wk = w[k];
            for (std::size_t c = 0; c < C; ++c) acc[c] = acc[c] + wk * s[k * C + c];
        }
        for (std::size_t c = 0; c < C; ++c) out[x * C + c] = acc[c];
    }
}

template <FloatPixel P>
const float* floats(const PixelVec<P>& v) {
    return reinterpret_cast<const float*>(v.data());
}
template <FloatPixel P>
float* floats(PixelVec<P>& v) {
    return reinterpret_cast<float*>(v.data());
}

// The resize, rows read against `cancel` (none: never stopped); a size beyond MAX_PIXELS or a
// stop is an error.
template <FloatPixel P>
std::expected<Image<P>, RasterError> resize_checked(const Image<P>& src, std::size_t width, std::size_t height,
                                                    ResampleFilter filter, const CancelFlag* cancel) {
    constexpr std::size_t C = float_channels<P>::value;
    // Called for its throw alone: an unknown filter is refused before the same-size shortcut, and
    // as an exception even through try_resize.
    filter_index(filter);
    const std::size_t W = std::max<std::size_t>(width, 1);
    const std::size_t H = std::max<std::size_t>(height, 1);
    // An unchanged size returns a copy with no filtering, before the size limit and the cancel
    // flag are looked at.
    if (W == src.width() && H == src.height()) return src;
    const std::size_t sw = src.width(), sh = src.height();
    const auto cancelled = [] { return std::unexpected(RasterError{base::ErrorKind::Cancelled, "resize: cancelled"}); };

    // Bound every buffer before allocating: the intermediate W x sh and the output W x H.
    if (auto n = checked_pixel_count(W, H); !n) return std::unexpected(n.error());
    // The intermediate can be far larger than both ends: turning 1 x 1000000 into 1000000 x 1
    // would need 10^12 pixels in between.
    if (auto n = checked_pixel_count(W, sh); !n) return std::unexpected(n.error());

    const FlatTable th = flatten(weights(sw, W, filter));
    PixelVec<P> mid(W * sh);  // every element written by the horizontal pass
    if (sh != 0) {
        // With sw = 0 every entry has no taps: the kernel writes zeros and reads nothing.
        const float* in = reinterpret_cast<const float*>(src.pixels().data());
        float* m = floats(mid);
        const Completion done = par_rows(
            std::span<P>(mid), W,
            [&](std::size_t y, std::span<P>) { horizontal_row<C>(in + y * sw * C, m + y * W * C, W, th); }, cancel);
        if (done == Completion::Cancelled) return cancelled();
    }

    const FlatTable tv = flatten(weights(sh, H, filter));
    PixelVec<P> out(W * H);  // each row zeroed by its own kernel below
    if (sh == 0) {
        std::fill(out.begin(), out.end(), P{});
    } else {
        const float* m = floats(mid);
        float* o = floats(out);
        const std::size_t row_len = W * C;
        const Completion done = par_rows(
            std::span<P>(out), W,
            [&](std::size_t y, std::span<P>) {
                // Whole source rows are scaled and added in turn, so memory is read in sequence
                // rather than down a column. Each callback writes its own output row and only
                // reads mid, which the first pass has finished.
                float* d = o + y * row_len;
                const float* w = tv.taps.data() + tv.offset[y];
                const std::size_t n = tv.offset[y + 1] - tv.offset[y];
                std::fill(d, d + row_len, 0.0f);  // every sample starts from 0
                for (std::size_t k = 0; k < n; ++k) {
                    const float wk = w[k];
                    const float* s = m + (tv.first[y] + k) * row_len;
                    for (std::size_t i = 0; i < row_len; ++i) d[i] = d[i] + wk * s[i];
                }
            },
            cancel);
        if (done == Completion::Cancelled) return cancelled();
    }
    return Image<P>(W, H, std::move(out));
}

}  // namespace

template <FloatPixel P>
Image<P> resize(const Image<P>& src, std::size_t width, std::size_t height, ResampleFilter filter) {
    auto r = resize_checked(src, width, height, filter, nullptr);
    if (!r) throw RasterFailure(r.error());
    return std::move(*r);
}

template <FloatPixel P>
std::expected<Image<P>, RasterError> try_resize(const Image<P>& src, std::size_t width, std::size_t height,
                                                ResampleFilter filter, const CancelFlag* cancel) {
    return resize_checked(src, width, height, filter, cancel);
}

// Scales by the tighter of the two ratios and never above 1: 4000x3000 into 1000x1000 takes
// min(0.25, 0.333) and gives 1000x750. fmin ignores a NaN operand, so the 0 / 0 of an empty side
// and a zero limit drops out.
std::pair<std::size_t, std::size_t> fit_size(std::size_t sw, std::size_t sh, std::size_t mw, std::size_t mh) noexcept {
    const double s = std::fmin(std::fmin(static_cast<double>(mw) / static_cast<double>(sw),
                                         static_cast<double>(mh) / static_cast<double>(sh)),
                               1.0);
    const auto side = [s](std::size_t len) -> std::size_t {
        const double v = std::round(s * static_cast<double>(len));
        std::size_t r = 0;
        // The literal becomes 2^64 as a double, which does not fit size_t, so values from there on
        // saturate instead of being cast.
        if (v > 0.0) r = v >= 18446744073709551615.0 ? SIZE_MAX : static_cast<std::size_t>(v);
        // A thin picture keeps a pixel: 4000x1 fitted to 1000 wide scales the height to 0.25,
        // which rounds to 0 and is raised to 1.
        return std::max<std::size_t>(r, 1);
    };
    return {side(sw), side(sh)};
}

template <FloatPixel P>
Image<P> fit(const Image<P>& src, std::size_t max_width, std::size_t max_height, ResampleFilter filter) {
    const auto [w, h] = fit_size(src.width(), src.height(), max_width, max_height);
    // A non-empty picture that already fits keeps its size, and resize then returns a plain copy.
    return resize(src, w, h, filter);
}

template <FloatPixel P>
std::expected<Image<P>, RasterError> try_fit(const Image<P>& src, std::size_t max_width, std::size_t max_height,
                                             ResampleFilter filter, const CancelFlag* cancel) {
    const auto [w, h] = fit_size(src.width(), src.height(), max_width, max_height);
    return try_resize(src, w, h, filter, cancel);
}

Image<float> half(const Image<float>& src) {
    const std::size_t w = src.width(), h = src.height();
    // w - w / 2 rounds the half up without the overflow that w + 1 could bring: 5 gives 3.
    const std::size_t W = std::max<std::size_t>(w - w / 2, 1);
    const std::size_t H = std::max<std::size_t>(h - h / 2, 1);
    if (w == 0 || h == 0) return Image<float>::zeroed(W, H);
    PixelVec<float> out(W * H);  // every pixel written below
    const float* s = src.pixels().data();
    par_rows(std::span<float>(out), W, [&](std::size_t y, std::span<float> row) {
        const std::size_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
        const float* r0 = s + y0 * w;
        const float* r1 = s + y1 * w;
        for (std::size_t x = 0; x < row.size(); ++x) {
            // An odd width repeats its last column: with w = 5, output x = 2 reads column 4 twice.
            const std::size_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            float v = 0.0f;
            // Float addition depends on order, so regrouping these four steps could change the
            // last bits of the result.
            v = v + 0.25f * r0[x0];
            v = v + 0.25f * r0[x1];
            v = v + 0.25f * r1[x0];
            v = v + 0.25f * r1[x1];
            row[x] = v;
        }
    });
    return Image<float>(W, H, std::move(out));
}

// The template bodies live in this file, so these lines decide which pixel types link. Another
// type needs its own line for each of the four functions.
template Image<float> resize(const Image<float>&, std::size_t, std::size_t, ResampleFilter);
template Image<Rgb> resize(const Image<Rgb>&, std::size_t, std::size_t, ResampleFilter);
template Image<Rgba> resize(const Image<Rgba>&, std::size_t, std::size_t, ResampleFilter);
template std::expected<Image<float>, RasterError> try_resize(const Image<float>&, std::size_t, std::size_t,
                                                             ResampleFilter, const CancelFlag*);
template std::expected<Image<Rgb>, RasterError> try_resize(const Image<Rgb>&, std::size_t, std::size_t, ResampleFilter,
                                                           const CancelFlag*);
template std::expected<Image<Rgba>, RasterError> try_resize(const Image<Rgba>&, std::size_t, std::size_t,
                                                            ResampleFilter, const CancelFlag*);
template std::expected<Image<float>, RasterError> try_fit(const Image<float>&, std::size_t, std::size_t, ResampleFilter,
                                                          const CancelFlag*);
template std::expected<Image<Rgb>, RasterError> try_fit(const Image<Rgb>&, std::size_t, std::size_t, ResampleFilter,
                                                        const CancelFlag*);
template std::expected<Image<Rgba>, RasterError> try_fit(const Image<Rgba>&, std::size_t, std::size_t, ResampleFilter,
                                                         const CancelFlag*);
template Image<float> fit(const Image<float>&, std::size_t, std::size_t, ResampleFilter);
template Image<Rgb> fit(const Image<Rgb>&, std::size_t, std::size_t, ResampleFilter);
template Image<Rgba> fit(const Image<Rgba>&, std::size_t, std::size_t, ResampleFilter);

}  // namespace zorva::raster
