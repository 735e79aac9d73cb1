/*
 * Records kernel runs and buffer copies into one lazily opened encoder and hands it to the device
 * in batches. Running a kernel adds its invocations to a counter, and reaching the threshold
 * submits the batch; a read-back ends the batch too. The free functions build dispatches for
 * kernels that walk n elements.
 */
#include <algorithm>
#include <bit>

#include "zorva/gpu/kernels.h"
#include "zorva/gpu/passes.h"

namespace zorva::gpu::passes {

ctx::Encoder& Cx::encoder() {
    if (!encoder_) encoder_ = gpu_->encoder();
    return *encoder_;
}

void Cx::run(std::string_view kernel, std::span<const std::uint32_t> params, std::initializer_list<const Buf*> buffers,
             std::array<std::uint32_t, 3> groups, std::span<const std::uint32_t> features) {
    gpu_->run(encoder(), kernel, params, buffers, groups, features);
    count_ += std::uint64_t{groups[0]} * groups[1] * groups[2] * kernels::WORKGROUP_INVOCATIONS;
    if (count_ >= SUBMIT_EVERY) submit();
}

void Cx::submit() {
    count_ = 0;
    if (!encoder_) return;
    ctx::Encoder e = std::move(*encoder_);
    encoder_.reset();
    std::vector<ctx::CommandBuffer> list;
    list.push_back(e.finish());
    gpu_->submit(std::move(list));
}

Buf Cx::copy(const Buf& src) {
    Buf out = gpu_->buffer(src.len());
    encoder().copy(src, out);
    return out;
}

void Cx::copy_into(const Buf& src, const Buf& dst, std::size_t dst_word) { encoder().copy_into(src, dst, dst_word); }

Buf Cx::copy_from(const Buf& src, std::size_t src_word, std::size_t n) {
    Buf out = gpu_->buffer(n);
    encoder().copy_from(src, src_word, out);
    return out;
}

Buf Cx::zeroed(std::size_t n) {
    Buf out = gpu_->buffer(n);
    encoder().clear(out);
    return out;
}

// The read-back closes the same batch as the work already recorded. The encoder slot is emptied
// first, so the next call that records opens a fresh one.
template <class T>
std::vector<T> Cx::read(const Buf& buffer, std::size_t n) {
    ctx::Encoder e = encoder_ ? std::move(*encoder_) : gpu_->encoder();
    encoder_.reset();
    count_ = 0;
    return gpu_->finish_and_read<T>(std::move(e), buffer, n);
}

// The template body is in this source, so a further element type needs its own line here to link.
template std::vector<float> Cx::read<float>(const Buf&, std::size_t);
template std::vector<ctx::Rgb> Cx::read<ctx::Rgb>(const Buf&, std::size_t);
template std::vector<ctx::Rgba8> Cx::read<ctx::Rgba8>(const Buf&, std::size_t);

std::uint32_t word(float v) { return std::bit_cast<std::uint32_t>(v); }

// Rounds up to groups of 256 and wraps them into rows of 32768: n = 10,000,000 gives 39,063
// groups, hence {32768, 2, 1}. Zero elements still give one group. The grid can cover more than n,
// so map sends n itself as the first parameter word.
std::array<std::uint32_t, 3> map_groups(std::size_t n) {
    constexpr std::size_t ROW = 32768;
    const std::size_t g = std::max<std::size_t>(1, (n + 255) / 256);
    const std::size_t x = std::min(g, ROW);
    return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>((g + x - 1) / x), 1};
}

void map(Cx& cx, std::string_view kernel, std::size_t n, std::span<const std::uint32_t> extra, const Buf* a,
         const Buf* b, const Buf* c, const Buf& dst) {
    std::vector<std::uint32_t> params;
    params.reserve(1 + extra.size());
    params.push_back(static_cast<std::uint32_t>(n));
    params.insert(params.end(), extra.begin(), extra.end());
    cx.run(kernel, params, {a, b, c, &dst}, map_groups(n));
}

}  // namespace zorva::gpu::passes
