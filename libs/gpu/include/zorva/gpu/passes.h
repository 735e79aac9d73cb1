#pragma once
// The image passes of the GPU render: the per-render dispatch context `Cx`, through which
// every kernel is recorded, and the host side of the filter kernels (element-wise map,
// separable resize, Gaussian blur as box passes, the guided filters, the tone base). Each
// pass equals its CPU twin up to single-precision rounding; none waits for the device.
// Failures go to the thread's failure record (ctx.h); later work of the render is skipped.
// Passes run inside a ctx::RenderScope: the intermediates they drop are then kept from reuse
// until the work that reads them has been submitted.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zorva/gpu/ctx.h"

namespace zorva::gpu::passes {

using ctx::Buf;

// One per render, on one thread: the device, the open encoder and the invocations recorded
// since the last submission.
class Cx {
public:
    explicit Cx(const ctx::Gpu& gpu) : gpu_(&gpu) {}
    Cx(const Cx&) = delete;
    Cx& operator=(const Cx&) = delete;

    const ctx::Gpu& gpu() const { return *gpu_; }

    // Every 2^24 invocations the encoder is handed to the device.
    static constexpr std::uint64_t SUBMIT_EVERY = std::uint64_t{1} << 24;

    // Records one dispatch (buffers in binding order, null for the dummy); submits after the
    // dispatch that brings the count to SUBMIT_EVERY.
    void run(std::string_view kernel, std::span<const std::uint32_t> params, std::initializer_list<const Buf*> buffers,
             std::array<std::uint32_t, 3> groups, std::span<const std::uint32_t> features = {});
    // A new buffer of the same length holding a recorded copy of `src`.
    Buf copy(const Buf& src);
    // Records a copy of `src` into `dst` from its word `dst_word` on.
    void copy_into(const Buf& src, const Buf& dst, std::size_t dst_word);
    // A new buffer of n words holding a recorded copy of `src`'s words from `src_word` on.
    Buf copy_from(const Buf& src, std::size_t src_word, std::size_t n);
    // A new buffer of n words, cleared on the device.
    Buf zeroed(std::size_t n);
    // Hands the recorded work to the device now.
    void submit();
    // Finishes the work and reads the first n values of `buffer` back (zeros after a failure).
    template <class T>
    std::vector<T> read(const Buf& buffer, std::size_t n);

    std::uint64_t recorded() const { return count_; }

private:
    ctx::Encoder& encoder();

    const ctx::Gpu* gpu_;
    std::optional<ctx::Encoder> encoder_;
    std::uint64_t count_ = 0;
};

extern template std::vector<float> Cx::read<float>(const Buf&, std::size_t);
extern template std::vector<ctx::Rgb> Cx::read<ctx::Rgb>(const Buf&, std::size_t);
extern template std::vector<ctx::Rgba8> Cx::read<ctx::Rgba8>(const Buf&, std::size_t);

// The workgroups of a one-dimensional kernel over n elements: max(1, ceil(n/256)) folded into
// at most 32,768 per row.
std::array<std::uint32_t, 3> map_groups(std::size_t n);

// A one-dimensional element-wise kernel over n elements: parameters [n, extra...], bindings a,
// b, c (null binds the dummy) and dst.
void map(Cx& cx, std::string_view kernel, std::size_t n, std::span<const std::uint32_t> extra, const Buf* a,
         const Buf* b, const Buf* c, const Buf& dst);

// The words of a resample table: per output (first source index, tap count, index of its first
// weight), then every weight's f32 bits. Filter codes as raster::ResampleFilter.
std::vector<std::uint32_t> taps(std::size_t src_len, std::size_t dst_len, std::uint8_t filter);

// nc·dw·dh values (each side at least 1); the same size is a copy with no dispatch.
Buf resize(Cx& cx, const Buf& src, std::uint32_t sw, std::uint32_t sh, std::uint32_t dw, std::uint32_t dh,
           std::uint32_t nc, std::uint8_t filter);

// nc·w·h values: three horizontal then three vertical box passes; a copy when there are none.
Buf gaussian(Cx& cx, const Buf& src, std::uint32_t w, std::uint32_t h, std::uint32_t nc, float sigma);

// The blurred coefficient pairs (a, b) of the self-guided filter of the plane p.
Buf guided_coeffs(Cx& cx, const Buf& p, std::uint32_t w, std::uint32_t h, float sigma, float eps);
Buf guided(Cx& cx, const Buf& p, std::uint32_t w, std::uint32_t h, float sigma, float eps);
// The coefficients on a grid shrunk by the fast step; `guided` below a step of 2.
Buf guided_fast(Cx& cx, const Buf& p, std::uint32_t w, std::uint32_t h, float sigma, float eps);

// The separable median of that radius (at most 24), then guided_fast with eps 0.35.
Buf tone_base(Cx& cx, const Buf& lum, std::uint32_t w, std::uint32_t h, std::uint32_t median, float sigma);

// The bits of a float as a parameter word.
std::uint32_t word(float v);

}  // namespace zorva::gpu::passes
