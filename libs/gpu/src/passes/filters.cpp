/*
 * Builds image filters out of kernel passes: resampling, a Gaussian made of box blurs, a guided
 * filter and the tone base on top of it. The functions record work through the Cx they are given
 * and do not wait for results. tone_base may run a median first, then calls guided_fast, which
 * shrinks the plane, solves coefficients through two gaussian calls and enlarges them again.
 */
#include <algorithm>
#include <cmath>

#include "zorva/gpu/passes.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/raster/blur.h"
#include "zorva/raster/resample.h"

namespace zorva::gpu::passes {

namespace {

std::uint32_t ceil_div(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }
std::uint32_t at_least_1(std::uint32_t v) { return std::max<std::uint32_t>(v, 1); }

void box_pass(Cx& cx, bool vertical, const Buf& from, const Buf& to, std::uint32_t w, std::uint32_t h,
              std::uint32_t nc, std::uint32_t r) {
    // The chunk follows the window width 2r + 1, held within 16 to 128: r = 3 gives 16 and r = 20
    // gives 41. A vertical pass at 1000×600 with r = 20 has 15 chunks, so gx = 16 and gy = 4.
    const std::uint32_t ch = std::min<std::uint32_t>(std::max<std::uint32_t>(2 * r + 1, 16), 128);
    const std::uint32_t params[] = {w, h, nc, r, ch};
    // An invocation per column (vertical) or row and per chunk of ch pixels along it.
    const std::uint32_t gx = at_least_1(ceil_div(vertical ? w : h, 64));
    const std::uint32_t gy = at_least_1(ceil_div(ceil_div(vertical ? h : w, ch), 4));
    cx.run(vertical ? "box_v" : "box_h", params, {&from, &to}, {gx, gy, 1});
}

}  // namespace

// Packs the weights into one word array: three header words per output sample (first, tap count,
// offset of its taps), then the weights as float bits. Offsets count from the start of the array:
// two samples with 3 taps each have taps at words 6 and 9, 12 words in all. An unknown filter code
// falls back to Box.
std::vector<std::uint32_t> taps(std::size_t src_len, std::size_t dst_len, std::uint8_t filter) {
    const auto f = raster::filter_from_code(filter).value_or(raster::ResampleFilter::Box);
    const auto entries = raster::weights(src_len, dst_len, f);
    std::vector<std::uint32_t> out(3 * entries.size());
    std::size_t at = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out[3 * i] = static_cast<std::uint32_t>(entries[i].first);
        out[3 * i + 1] = static_cast<std::uint32_t>(entries[i].taps.size());
        out[3 * i + 2] = static_cast<std::uint32_t>(at);
        at += entries[i].taps.size();
    }
    out.reserve(at);
    for (const auto& e : entries)
        for (float t : e.taps) out.push_back(word(t));
    return out;
}

// Works across first, then down: 400×300 to 100×50 goes through a 100×300 middle buffer. Target
// sizes of 0 become 1, and an unchanged size returns a copy.
Buf resize(Cx& cx, const Buf& src, std::uint32_t sw, std::uint32_t sh, std::uint32_t dw, std::uint32_t dh,
           std::uint32_t nc, std::uint8_t filter) {
    dw = at_least_1(dw);
    dh = at_least_1(dh);
    if (dw == sw && dh == sh) return cx.copy(src);
    const auto& gpu = cx.gpu();
    const Buf across = gpu.upload(std::span<const std::uint32_t>(taps(sw, dw, filter)));
    Buf mid = gpu.buffer(std::size_t{nc} * dw * sh);
    const std::uint32_t ph[] = {sw, sh, dw, nc};
    cx.run("resize_h", ph, {&src, &across, &mid}, {at_least_1(ceil_div(dw, 16)), at_least_1(ceil_div(sh, 16)), 1});
    const Buf down = gpu.upload(std::span<const std::uint32_t>(taps(sh, dh, filter)));
    Buf out = gpu.buffer(std::size_t{nc} * dw * dh);
    const std::uint32_t pv[] = {dw, sh, dh, nc};
    cx.run("resize_v", pv, {&mid, &down, &out}, {at_least_1(ceil_div(dw, 16)), at_least_1(ceil_div(dh, 16)), 1});
    return out;
}

Buf gaussian(Cx& cx, const Buf& src, std::uint32_t w, std::uint32_t h, std::uint32_t nc, float sigma) {
    const auto radii = raster::radii_for(w, h, sigma);
    if (!radii) return cx.copy(src);
    struct Pass {
        bool vertical;
        std::uint32_t r;
    };
    std::vector<Pass> list;
    for (bool vertical : {false, true})
        for (std::size_t r : *radii)
            if (r != 0) list.push_back({vertical, static_cast<std::uint32_t>(r)});
    if (list.empty()) return cx.copy(src);
    const std::size_t n = std::size_t{nc} * w * h;
    Buf ping = cx.gpu().buffer(n);
    Buf pong = cx.gpu().buffer(n);
    // Only the first pass reads src. After it the two buffers swap roles, so a pass never reads
    // the buffer it writes. With six passes the last one writes pong, and from points there after
    // the loop.
    const Buf* from = &src;
    Buf* to = &ping;
    for (const Pass& p : list) {
        box_pass(cx, p.vertical, *from, *to, w, h, nc, p.r);
        from = to;
        to = to == &ping ? &pong : &ping;
    }
    return std::move(from == &ping ? ping : pong);
}

// Both the pairs and the coefficients solved from them hold two values per pixel, so the two blurs
// run with nc = 2.
Buf guided_coeffs(Cx& cx, const Buf& p, std::uint32_t w, std::uint32_t h, float sigma, float eps) {
    const std::size_t n = std::size_t{w} * h;
    const auto& gpu = cx.gpu();
    Buf pairs = gpu.buffer(2 * n);
    map(cx, "guided_pre", n, {}, &p, nullptr, nullptr, pairs);
    const Buf means = gaussian(cx, pairs, w, h, 2, sigma);
    Buf ab = gpu.buffer(2 * n);
    const std::uint32_t e[] = {word(eps)};
    map(cx, "guided_ab", n, e, &means, nullptr, nullptr, ab);
    return gaussian(cx, ab, w, h, 2, sigma);
}

Buf guided(Cx& cx, const Buf& p, std::uint32_t w, std::uint32_t h, float sigma, float eps) {
    const Buf k = guided_coeffs(cx, p, w, h, sigma, eps);
    Buf out = cx.gpu().buffer(std::size_t{w} * h);
    map(cx, "guided_apply", std::size_t{w} * h, {}, &p, &k, nullptr, out);
    return out;
}

Buf guided_fast(Cx& cx, const Buf& p, std::uint32_t w, std::uint32_t h, float sigma, float eps) {
    // NaN becomes step 0 before guided_fast_step can see it, and steps below 2 take the full-size
    // path.
    const std::uint32_t s = std::isnan(sigma) ? 0 : pipeline::local::guided_fast_step(sigma);
    if (s < 2) return guided(cx, p, w, h, sigma, eps);
    const std::uint32_t sw = at_least_1(ceil_div(w, s)), sh = at_least_1(ceil_div(h, s));
    const Buf small = resize(cx, p, w, h, sw, sh, 1, 0);
    // Sigma shrinks with the plane: step 4 turns a sigma of 20 into 5. The enlarged coefficients
    // are applied to the full-size p, whose own detail therefore does not pass through the
    // resampling.
    const Buf k = guided_coeffs(cx, small, sw, sh, sigma / static_cast<float>(s), eps);
    const Buf up = resize(cx, k, sw, sh, w, h, 2, 1);
    Buf out = cx.gpu().buffer(std::size_t{w} * h);
    map(cx, "guided_apply", std::size_t{w} * h, {}, &p, &up, nullptr, out);
    return out;
}

Buf tone_base(Cx& cx, const Buf& lum, std::uint32_t w, std::uint32_t h, std::uint32_t median, float sigma) {
    constexpr float BASE_EPS = 0.35f;
    if (median == 0) return guided_fast(cx, lum, w, h, sigma, BASE_EPS);
    std::optional<Buf> t2;
    // With no pixels the median is skipped and the plane is copied unchanged. Otherwise its size
    // is capped at 24.
    if (std::uint64_t{w} * h > 0) {
        const std::uint32_t params[] = {w, h, 1, std::min<std::uint32_t>(median, 24)};
        const std::array<std::uint32_t, 3> groups{at_least_1(ceil_div(w, 16)), at_least_1(ceil_div(h, 16)), 1};
        Buf t1 = cx.gpu().buffer(std::size_t{w} * h);
        cx.run("median_h", params, {&lum, &t1}, groups);
        t2 = cx.gpu().buffer(std::size_t{w} * h);
        cx.run("median_v", params, {&t1, &*t2}, groups);
    } else {
        t2 = cx.copy(lum);
    }
    return guided_fast(cx, *t2, w, h, sigma, BASE_EPS);
}

}  // namespace zorva::gpu::passes
