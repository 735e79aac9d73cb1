/*
 * Turns linear RGB into log2 luminance relative to 0.18, so 0.18 grey maps to 0 and 0.36 to 1. The
 * image version splits the work into parallel rows, and each goes through the span version to a
 * row function chosen for the vector width. The single-colour version uses the same formula.
 */
#include "zorva/pipeline/local/log_lum.h"

#include <cstring>
#include <stdexcept>
#include <span>

#include "lanes.h"
#include "local/log_lum_of.h"

namespace zorva::pipeline::local {

namespace {

// Interleaved RGB to log luminance, width<V> pixels at a time, the rest one by one (the same
// operations, so the same bits).
template <class V>
inline void log_lum_row(const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    if constexpr (!lanes::is_scalar<V>) {
        constexpr std::size_t L = lanes::width<V>;
        // With 8 lanes and n = 19, two vectors cover 16 pixels and the last loop does 3.
        for (; i + L <= n; i += L) {
            V r, g, b;
            lanes::load3(in + 3 * i, r, g, b);
            const V l = log_lum_of(r, g, b);
            // memcpy puts no alignment demand on out.
            std::memcpy(out + i, &l, sizeof l);
        }
    }
    for (; i < n; ++i) out[i] = log_lum_of(in[3 * i], in[3 * i + 1], in[3 * i + 2]);
}

using RowFn = void(const float*, float*, std::size_t);

#if defined(__x86_64__)
// flatten inlines the helpers here so they are built with this target's instructions; calling it
// on a CPU without them would fault.
[[gnu::target("avx512f,avx512bw,avx512dq,avx512vl"), gnu::flatten]] void row16(const float* in, float* out,
                                                                              std::size_t n) {
    log_lum_row<lanes::F16>(in, out, n);
}
[[gnu::target("avx2"), gnu::flatten]] void row8(const float* in, float* out, std::size_t n) {
    log_lum_row<lanes::F8>(in, out, n);
}
#endif
[[gnu::flatten]] void row4(const float* in, float* out, std::size_t n) { log_lum_row<lanes::F4>(in, out, n); }

RowFn* pick_row() {
#if defined(__x86_64__)
    return lanes::by_width(row16, row8, row4);
#else
    return lanes::by_width<RowFn>(nullptr, nullptr, row4);
#endif
}

}  // namespace

float log_lum(const raster::Rgb& c) { return log_lum_of(c.r, c.g, c.b); }

raster::Plane log_lum(const raster::RgbImage& image) {
    const std::size_t w = image.width(), h = image.height();
    raster::Plane out(w, h, raster::PixelVec<float>(w * h));
    if (image.empty()) return out;
    const raster::Rgb* src = image.pixels().data();
    raster::par_rows(out.pixels(), w, [&](std::size_t y, std::span<float> dst) {
        log_lum_row(std::span<const raster::Rgb>(src + y * w, dst.size()), dst);
    });
    return out;
}

void log_lum_row(std::span<const raster::Rgb> in, std::span<float> out) {
    // Chosen once, on the first call, then shared by all threads.
    static RowFn* const row = pick_row();
    // A longer input is accepted and its surplus ignored.
    if (in.size() < out.size()) throw std::logic_error("log_lum_row: the row is shorter than its output");
    // The check keeps an empty span's data pointer from being dereferenced.
    if (!out.empty()) row(&in.data()->r, out.data(), out.size());
}

}  // namespace zorva::pipeline::local
