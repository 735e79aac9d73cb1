#pragma once
// What the face accelerator's two operations share: recorded dispatches, their recording into
// one compute pass, the submission with its read-back, and the guard against panics.

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "faces/dev.h"
#include "zorva/faces/net/conv_job.h"
#include "zorva/gpu/faces/accelerator.h"

namespace zorva::gpu::faces {

struct Dispatch {
    std::vector<std::uint32_t> words;  // the parameter block
    std::string_view kernel;
    std::array<const vk::Buffer*, 4> buffers{};  // a, b, c and the destination; null: "faces unused"
    std::array<std::uint32_t, 3> groups{};
};

// Buffers a call made, kept until its work is done.
using Held = std::vector<std::shared_ptr<DeviceBuffer>>;

// A storage buffer of max(bytes, 4) bytes (16 zero bytes for no contents when `bytes` is 0),
// labelled; null when the device could not make it (reported to the open scopes).
std::shared_ptr<DeviceBuffer> make_buffer(const Dev& d, std::uint64_t bytes, vk::Use use,
                                          std::span<const std::byte> contents, const char* label);

template <class T>
std::span<const std::byte> bytes_of(std::span<const T> values) {
    return std::as_bytes(values);
}

// Into one compute pass labelled "faces".
std::expected<void, std::string> record(const Dev& d, vk::Kit& kit, std::span<const Dispatch> dispatches);

// The two scopes every call opens (out of memory, validation), and their closing when a call
// ends before `finish`, ignoring what they caught.
void open_scopes(const Dev& d);
void drop_scopes(const Dev& d);

// Submits, waits, closes the scopes and reads `bytes` of `readback` back as floats; failures
// as the face device answers them (some break it).
std::expected<std::vector<float>, std::string> finish(const Dev& d, std::unique_ptr<vk::Kit> kit,
                                                      const vk::Buffer& readback, std::uint64_t bytes);

// The body of a call, run so that a panic breaks the face device and gives up.
template <class Body>
auto guarded(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        mark_broken("a face model on the GPU panicked");
        return zorva::faces::net::DeviceFailure{"the GPU runner gave up"};
    }
}

struct Access {
    static const Dev& dev(const FaceGpu& g) { return *g.dev_; }
    // The dispatches of one convolution from `input` into `output`, its weights resident
    // when they fit; absent when the device cannot take it.
    static std::expected<std::optional<std::vector<Dispatch>>, std::string> conv_dispatches(
        FaceGpu& g, const zorva::faces::net::ConvJob& job, const vk::Buffer& input, const vk::Buffer& output, Held& held);
    // A constant's device buffer, resident when it fits.
    static std::shared_ptr<DeviceBuffer> constant(FaceGpu& g, std::span<const float> values, std::uint64_t key);
};

}  // namespace zorva::gpu::faces
