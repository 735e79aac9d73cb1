// The sample stage: the decoded source, oriented and (for strong reductions) pre-shrunk
// with Lanczos-3, then left as it is, resampled bilinearly through an affine, or resampled
// through the lens and perspective warp.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "../lanes.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/resample.h"

namespace zorva::pipeline::geometry {

using raster::Rgb;
using raster::RgbImage;

namespace {

// Above this many oriented source pixels per output pixel across, the source is first
// shrunk so that the bilinear step skips none.
constexpr double PRESHRINK_ABOVE = 1.25;

// Image::sample_bilinear, with its clamping skipped for points whose four neighbours all lie
// inside the picture: the same arithmetic, so the same values.
class Bilinear {
public:
    explicit Bilinear(const RgbImage& img)
        : img_(img),
          d_(img.pixels().data()),
          w_(img.width()),
          hi_x_(static_cast<float>(img.width()) - 0.5f),
          hi_y_(static_cast<float>(img.height()) - 0.5f) {}

    Rgb operator()(float x, float y) const {
        if (!(x >= 0.5f && x < hi_x_ && y >= 0.5f && y < hi_y_)) return img_.sample_bilinear(x, y);
        const float X = x - 0.5f, Y = y - 0.5f;
        const auto xi = static_cast<std::int32_t>(X), yi = static_cast<std::int32_t>(Y);
        return lerp(corner(xi, yi), X - static_cast<float>(xi), Y - static_cast<float>(yi));
    }

    // Four output pixels at once (x and y of each in the lanes); the same values as four
    // calls. Points near the edges go one by one.
    void four(lanes::F4 x, lanes::F4 y, Rgb* out) const {
        if (!inside(x, y)) {
            for (int k = 0; k < 4; ++k) out[k] = (*this)(x[k], y[k]);
            return;
        }
        const lanes::F4 X = x - 0.5f, Y = y - 0.5f;
        const lanes::I4 xi = __builtin_convertvector(X, lanes::I4), yi = __builtin_convertvector(Y, lanes::I4);
        const lanes::F4 tx = X - __builtin_convertvector(xi, lanes::F4);
        const lanes::F4 ty = Y - __builtin_convertvector(yi, lanes::F4);
        for (int k = 0; k < 4; ++k) {
            // Each pixel's three channels in the lanes of a vector (the fourth lane is the
            // next pixel's red, unused).
            const Rgb* p = d_ + static_cast<std::size_t>(yi[k]) * w_ + static_cast<std::size_t>(xi[k]);
            lanes::F4 c00, c10, c01, c11;
            std::memcpy(&c00, p, sizeof c00);
            std::memcpy(&c10, p + 1, sizeof c10);
            std::memcpy(&c01, p + w_, sizeof c01);
            std::memcpy(&c11, p + w_ + 1, sizeof c11);
            const lanes::F4 top = c00 + tx[k] * (c10 - c00);
            const lanes::F4 bottom = c01 + tx[k] * (c11 - c01);
            const lanes::F4 v = top + ty[k] * (bottom - top);
            out[k] = {v[0], v[1], v[2]};
        }
    }

#if defined(__x86_64__) && !defined(__clang__)
    // Eight output pixels at once (x and y of each in the lanes), the same values as four()
    // on each half. The corners of four pixels go side by side in one AVX-512 register (pixel
    // k in lanes 4k … 4k + 3), so that one pass of lerps serves four pixels.
    [[gnu::target("avx512f")]] void eight(lanes::F8 x, lanes::F8 y, Rgb* out) const {
        using I8 = lanes::Int<lanes::F8>;
        const auto in = (x >= 0.5f) & (x < hi_x_) & (y >= 0.5f) & (y < hi_y_ - 1.0f);
        if (_mm256_movemask_ps(std::bit_cast<__m256>(in)) != 0xff) {
            four(__builtin_shufflevector(x, x, 0, 1, 2, 3), __builtin_shufflevector(y, y, 0, 1, 2, 3), out);
            four(__builtin_shufflevector(x, x, 4, 5, 6, 7), __builtin_shufflevector(y, y, 4, 5, 6, 7), out + 4);
            return;
        }
        const lanes::F8 X = x - 0.5f, Y = y - 0.5f;
        const I8 xi = __builtin_convertvector(X, I8), yi = __builtin_convertvector(Y, I8);
        const lanes::F8 tx8 = X - __builtin_convertvector(xi, lanes::F8), ty8 = Y - __builtin_convertvector(yi, lanes::F8);
        const __m512 tx = __builtin_shufflevector(tx8, tx8, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
        const __m512 ty = __builtin_shufflevector(ty8, ty8, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
        // The eight pixel offsets at once (within range: the points are inside).
        alignas(64) std::uint64_t at[8];
        const __m512i rows = _mm512_maskz_cvtepi32_epi64(0xff, std::bit_cast<__m256i>(yi));
        const __m512i cols = _mm512_maskz_cvtepi32_epi64(0xff, std::bit_cast<__m256i>(xi));
        _mm512_store_si512(at, _mm512_add_epi64(
                                   _mm512_maskz_mul_epu32(0xff, rows, _mm512_set1_epi64(static_cast<long long>(w_))), cols));
        const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
        const __m512i spread_on = _mm512_add_epi32(spread, _mm512_set1_epi32(4));
        const __m512 a = lerp4(at, _mm512_maskz_permutexvar_ps(0xffff, spread, tx),
                               _mm512_maskz_permutexvar_ps(0xffff, spread, ty));
        const __m512 b = lerp4(at + 4, _mm512_maskz_permutexvar_ps(0xffff, spread_on, tx),
                               _mm512_maskz_permutexvar_ps(0xffff, spread_on, ty));
        // Each pixel's unused fourth lane dropped: 24 floats.
        const __m512i first = _mm512_set_epi32(20, 18, 17, 16, 14, 13, 12, 10, 9, 8, 6, 5, 4, 2, 1, 0);
        const __m512i rest = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 14, 13, 12, 10, 9, 8, 6, 5);
        _mm512_storeu_ps(&out->r, _mm512_permutex2var_ps(a, first, b));
        const lanes::F16 tail = _mm512_maskz_permutexvar_ps(0x00ff, rest, b);
        const lanes::F8 low = __builtin_shufflevector(tail, tail, 0, 1, 2, 3, 4, 5, 6, 7);
        std::memcpy(&out->r + 16, &low, sizeof low);
    }
#endif

private:
    // Whether the four reads of each pixel stay inside (one row is kept clear of the bottom
    // so that the 16-byte reads stay inside the buffer).
    bool inside(lanes::F4 x, lanes::F4 y) const {
        const auto in = (x >= 0.5f) & (x < hi_x_) & (y >= 0.5f) & (y < hi_y_ - 1.0f);
        return in[0] & in[1] & in[2] & in[3];
    }
#if defined(__x86_64__) && !defined(__clang__)
    // The lerps of four inside pixels at these offsets, pixel k in lanes 4k … 4k + 2; tx and
    // ty spread over the lanes of their pixel.
    [[gnu::target("avx512f")]] __m512 lerp4(const std::uint64_t* at, __m512 tx, __m512 ty) const {
        const Rgb* p[4];
        for (int k = 0; k < 4; ++k) p[k] = d_ + at[k];
        const __m512 c00 = corners(p, 0), c10 = corners(p, 1), c01 = corners(p, w_), c11 = corners(p, w_ + 1);
        const __m512 top = _mm512_add_ps(c00, _mm512_mul_ps(tx, _mm512_sub_ps(c10, c00)));
        const __m512 bottom = _mm512_add_ps(c01, _mm512_mul_ps(tx, _mm512_sub_ps(c11, c01)));
        return _mm512_add_ps(top, _mm512_mul_ps(ty, _mm512_sub_ps(bottom, top)));
    }
    // The 16 bytes `offset` pixels on from each of four pixels, side by side.
    [[gnu::target("avx512f")]] static __m512 corners(const Rgb* const (&p)[4], std::size_t offset) {
        __m512 v = _mm512_zextps128_ps512(_mm_loadu_ps(&p[0][offset].r));
        v = _mm512_insertf32x4(v, _mm_loadu_ps(&p[1][offset].r), 1);
        v = _mm512_insertf32x4(v, _mm_loadu_ps(&p[2][offset].r), 2);
        return _mm512_insertf32x4(v, _mm_loadu_ps(&p[3][offset].r), 3);
    }
#endif
    struct Corners {
        const Rgb* top;
        const Rgb* bottom;
    };
    Corners corner(std::int32_t xi, std::int32_t yi) const {
        const Rgb* top = d_ + static_cast<std::size_t>(yi) * w_ + static_cast<std::size_t>(xi);
        return {top, top + w_};
    }
    static Rgb lerp(const Corners& c, float tx, float ty) {
        const auto mix = [](float a, float b, float t) { return a + t * (b - a); };
        const auto ch = [&](float Rgb::*m) {
            return mix(mix(c.top[0].*m, c.top[1].*m, tx), mix(c.bottom[0].*m, c.bottom[1].*m, tx), ty);
        };
        return {ch(&Rgb::r), ch(&Rgb::g), ch(&Rgb::b)};
    }

    const RgbImage& img_;
    const Rgb* d_;
    std::size_t w_;
    float hi_x_, hi_y_;
};

using D4 = double __attribute__((vector_size(32)));
using D8 = double __attribute__((vector_size(64)));

// One output row of the affine mode; WIDE takes the corners of four pixels in one register.
template <bool WIDE>
inline void affine_row(const Bilinear& at, const geom::Affine& m, std::size_t y, std::span<Rgb> row) {
    // Affine::apply of each pixel centre, four at a time: the same operations lane by lane.
    const double v = static_cast<double>(y) + 0.5;
    const D4 centre{0.5, 1.5, 2.5, 3.5};
    const auto points = [&](std::size_t x, lanes::F4& px, lanes::F4& py) {
        const D4 u = static_cast<double>(x) + centre;
        px = __builtin_convertvector(m.a * u + m.c * v + m.e, lanes::F4);
        py = __builtin_convertvector(m.b * u + m.d * v + m.f, lanes::F4);
    };
    std::size_t x = 0;
#if defined(__x86_64__) && !defined(__clang__)
    // Only built where `eight` is (clang looks the member up before the branch is discarded).
    if constexpr (WIDE) {
        const D8 centre8{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5};
        for (; x + 8 <= row.size(); x += 8) {
            const D8 u = static_cast<double>(x) + centre8;
            const lanes::F8 px = __builtin_convertvector(m.a * u + m.c * v + m.e, lanes::F8);
            const lanes::F8 py = __builtin_convertvector(m.b * u + m.d * v + m.f, lanes::F8);
            at.eight(px, py, &row[x]);
        }
    }
#endif
    for (; x + 4 <= row.size(); x += 4) {
        lanes::F4 px, py;
        points(x, px, py);
        at.four(px, py, &row[x]);
    }
    for (; x < row.size(); ++x) {
        const geom::Point p = m.apply(static_cast<double>(x) + 0.5, v);
        row[x] = at(static_cast<float>(p.x), static_cast<float>(p.y));
    }
}

using AffineRow = void(const Bilinear&, const geom::Affine&, std::size_t, std::span<Rgb>);

#if defined(__x86_64__) && !defined(__clang__)
[[gnu::target("avx512f"), gnu::flatten]] void affine_row16(const Bilinear& at, const geom::Affine& m, std::size_t y,
                                                            std::span<Rgb> row) {
    affine_row<true>(at, m, y, row);
}
#endif
void affine_row4(const Bilinear& at, const geom::Affine& m, std::size_t y, std::span<Rgb> row) {
    affine_row<false>(at, m, y, row);
}

AffineRow* pick_affine_row() {
#if defined(__x86_64__) && !defined(__clang__)
    if (lanes::simd_level() == 16) return affine_row16;
#endif
    return affine_row4;
}

using RowStep = Frame::RowStep;

RgbImage sample_affine(const RgbImage& working, const SamplePlan& plan, std::uint32_t out_w, std::uint32_t out_h,
                       const RowStep& then) {
    raster::PixelVec<Rgb> out(static_cast<std::size_t>(out_w) * out_h);
    const geom::Affine m = plan.out_to_src;
    const Bilinear at(working);
    static AffineRow* const row_fn = pick_affine_row();
    raster::par_rows(std::span<Rgb>(out), out_w, [&](std::size_t y, std::span<Rgb> row) {
        row_fn(at, m, y, row);
        if (then) then(row);
    });
    return RgbImage(out_w, out_h, std::move(out));
}

RgbImage sample_warped(const RgbImage& working, const optics::Warp& warp, const SamplePlan& plan,
                       std::uint32_t out_w, std::uint32_t out_h, const RowStep& then) {
    raster::PixelVec<Rgb> out(static_cast<std::size_t>(out_w) * out_h);
    const auto [sx, sy] = plan.scale;
    const bool per_channel = warp.per_channel();
    const bool shades = warp.shades();
    const Bilinear bilinear(working);
    const auto at = [&](double x, double y) { return bilinear(static_cast<float>(x * sx), static_cast<float>(y * sy)); };
    raster::par_rows(std::span<Rgb>(out), out_w, [&](std::size_t y, std::span<Rgb> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const auto mapped = warp.frame(plan.out_to_src, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            if (!mapped) {
                row[x] = BLANK;
                continue;
            }
            const geom::Point g = mapped->source;
            Rgb px = at(g.x, g.y);
            if (per_channel) {
                const geom::Point c = mapped->corrected;
                const auto red = warp.corrected_to_source_real(0, c.x, c.y);
                const auto blue = warp.corrected_to_source_real(2, c.x, c.y);
                px.r = at(red.x, red.y).r;
                px.b = at(blue.x, blue.y).b;
            }
            if (shades) px = px * warp.gain(g.x, g.y);
            row[x] = px;
        }
        if (then) then(row);
    });
    return RgbImage(out_w, out_h, std::move(out));
}

// `then` over every row of an image made whole by another step.
RgbImage each_row(RgbImage image, const RowStep& then) {
    if (then) raster::par_rows(image.pixels(), image.width(), [&](std::size_t, std::span<Rgb> row) { then(row); });
    return image;
}

}  // namespace

SamplePlan Frame::sample_plan(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t out_w,
                              std::uint32_t out_h) const {
    SamplePlan plan;
    const bool swap = geom::exchanges_width_height(orient);
    plan.oriented_w = swap ? src_h : src_w;
    plan.oriented_h = swap ? src_w : src_h;
    const double W = plan.oriented_w, H = plan.oriented_h;
    std::uint32_t work_w = plan.oriented_w, work_h = plan.oriented_h;

    const double e = W * (crop.rect.x1 - crop.rect.x0) / out_w;
    if (e > PRESHRINK_ABOVE) {
        const auto side = [](double v) { return static_cast<std::uint32_t>(std::max(1.0, std::round(v))); };
        work_w = side(W / e);
        work_h = side(H / e);
        plan.resize = std::pair{work_w, work_h};
        plan.scale = {work_w / W, work_h / H};
    }

    // The frame's own composite, for the size being planned.
    Frame sized;
    sized.ow = W;
    sized.oh = H;
    sized.crop = crop;
    sized.flip_h = flip_h;
    sized.flip_v = flip_v;
    const geom::Affine m = sized.out_to_transformed(out_w, out_h);
    if (warp) {
        plan.mode = SampleMode::Warped;
        plan.out_to_src = m;
        return plan;
    }
    const bool full = crop.angle == 0 && crop.rect == geom::Rect{0, 0, 1, 1} && !flip_h && !flip_v;
    if (full && out_w == work_w && out_h == work_h) {
        plan.mode = SampleMode::Identity;
        return plan;
    }
    const auto [kx, ky] = plan.scale;
    plan.mode = SampleMode::Affine;
    plan.out_to_src = {m.a * kx, m.b * ky, m.c * kx, m.d * ky, m.e * kx, m.f * ky};
    return plan;
}

RgbImage Frame::sample(const RgbImage& source, std::uint32_t out_w, std::uint32_t out_h) const {
    return sample(source, out_w, out_h, RowStep{});
}

RgbImage Frame::sample(const RgbImage& source, std::uint32_t out_w, std::uint32_t out_h, const RowStep& then) const {
    // Nothing to sample: every output pixel falls outside.
    if (source.empty()) return each_row(RgbImage::filled(out_w, out_h, BLANK), then);
    const SamplePlan plan = sample_plan(static_cast<std::uint32_t>(source.width()),
                                        static_cast<std::uint32_t>(source.height()), out_w, out_h);
    // Copies are made only where a step changes the pixels.
    std::optional<RgbImage> turned;
    if (orient != geom::Orientation::Normal) turned = source.oriented(orient);
    const RgbImage& oriented = turned ? *turned : source;
    std::optional<RgbImage> shrunk;
    if (plan.resize)
        shrunk = raster::resize(oriented, plan.resize->first, plan.resize->second, raster::ResampleFilter::Lanczos3);
    const RgbImage& working = shrunk ? *shrunk : oriented;
    switch (plan.mode) {
        case SampleMode::Identity: {
            if (shrunk) return each_row(std::move(*shrunk), then);
            if (turned) return each_row(std::move(*turned), then);
            // Copied by rows in parallel (a full-size copy is mostly page faults, which then
            // spread over the threads), each row then stepped while it is in cache.
            const std::size_t w = source.width();
            raster::PixelVec<Rgb> out(source.pixel_count());  // every pixel written below
            const Rgb* in = source.pixels().data();
            raster::par_rows(std::span<Rgb>(out), w, [&](std::size_t y, std::span<Rgb> row) {
                std::copy_n(in + y * w, row.size(), row.data());
                if (then) then(row);
            });
            return RgbImage(source.width(), source.height(), std::move(out));
        }
        case SampleMode::Affine: return sample_affine(working, plan, out_w, out_h, then);
        case SampleMode::Warped: break;
    }
    return sample_warped(working, *warp, plan, out_w, out_h, then);
}

}  // namespace zorva::pipeline::geometry
