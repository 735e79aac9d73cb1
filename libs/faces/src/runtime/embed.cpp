// Embedding faces: the normalised input, the run guarded at this boundary (an exception inside
// the network leaves the embedder usable), unit length with its checks, batches for a device,
// and the device check.

#include <cmath>

#include <fmt/format.h>

#include "zorva/faces/runtime/runtime.h"
#include "zorva/faces/yunet/yunet.h"

namespace zorva::faces::runtime {
namespace embedding {

// Errors made here carry the Run reason, which message() prefixes and kind() reports as Malformed.
std::unexpected<RuntimeError> run_failed(std::string text) { return std::unexpected(RuntimeError::run(std::move(text))); }

// `body` with every exception it lets out caught, as the run-failure case while `doing`.
template <class Body>
auto guarded(Body&& body, const char* doing) -> std::expected<typename std::invoke_result_t<Body&>::value_type, RuntimeError> {
    // Both ways of failing, a returned error and a thrown exception, end as the same Run error, so
    // callers have one case to handle. The exception's own text is dropped and only `doing` tells
    // what was under way.
    try {
        auto r = body();
        if (!r) return run_failed(r.error().message());
        return std::move(*r);
    } catch (...) {
        return run_failed(fmt::format("the runtime gave up on this model while {}", doing));
    }
}

}  // namespace embedding

// Turns packed three-byte pixels into three separate planes, each normalised with the mean and
// deviation of its own plane.
std::expected<net::Tensor, RuntimeError> Embedder::input(std::span<const std::uint8_t> face) const {
    const std::size_t pixels = width_ * height_;
    if (face.size() != pixels * 3) return std::unexpected(RuntimeError::plain("the face picture is not the size the model wants"));
    const manifest::InputSpec& in = manifest_.input;
    const bool bgr = in.colour == manifest::Colour::Bgr;
    std::vector<float> v(pixels * 3);
    for (std::size_t c = 0; c < 3; ++c) {
        // For a BGR model the source byte is mirrored, so plane 0 takes byte 2 of each pixel and
        // plane 2 takes byte 0. The mean and std are indexed by plane, not by source byte, so the
        // manifest lists them in the model's order.
        const std::size_t byte = bgr ? 2 - c : c;
        float* plane = v.data() + c * pixels;
        for (std::size_t p = 0; p < pixels; ++p)
            plane[p] = (static_cast<float>(face[p * 3 + byte]) - in.mean[c]) / in.std[c];
    }
    auto t = net::Tensor::make({1, 3, height_, width_}, std::move(v));
    if (!t) return std::unexpected(RuntimeError::plain(t.error().message()));
    return std::move(*t);
}

// Scales the raw output to length 1, so that a plain dot product of two embeddings is their
// cosine. For example (3, 4) has norm 5 and becomes (0.6, 0.8).
EmbedResult Embedder::unit(std::span<const float> raw) const {
    if (raw.size() != dimension_)
        return embedding::run_failed(
            fmt::format("the model gave {} numbers per face, not the {} its description says", raw.size(), dimension_));
    // Checked before summing, because a single NaN or infinity would spoil every component after
    // the division.
    for (const float x : raw)
        if (!std::isfinite(x)) return embedding::run_failed("the model gave numbers that are not finite");
    // Summed in double: a finite float such as 1e30 squares to 1e60, beyond float's range but well
    // within double's.
    double sum = 0;
    for (const float x : raw) sum += static_cast<double>(x) * static_cast<double>(x);
    const double norm = std::sqrt(sum);
    // Also catches vectors that are merely tiny, where dividing would blow rounding noise up into
    // a face.
    if (!std::isfinite(norm) || norm < 1e-9) return embedding::run_failed("the model gave an all-zero face");
    Embedding e(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) e[i] = static_cast<float>(static_cast<double>(raw[i]) / norm);
    return e;
}

// A wrong picture size comes back as a plain error from input(), while anything that goes wrong in
// the network or its output is a Run error.
EmbedResult Embedder::embed(std::span<const std::uint8_t> face) const {
    auto x = input(face);
    if (!x) return std::unexpected(std::move(x.error()));
    auto outputs = embedding::guarded([&] { return net_->run(std::move(*x)); }, "running it");
    if (!outputs) return std::unexpected(std::move(outputs.error()));
    if (outputs->size() != 1) return embedding::run_failed("the model must give one embedding");
    return unit(outputs->front().second.data());
}

// Gives one result per face, in the order of `faces`; a face that fails does not stop the others.
std::vector<EmbedResult> Embedder::embed_batch(std::span<const std::span<const std::uint8_t>> faces) const {
    std::vector<EmbedResult> out;
    out.reserve(faces.size());
    // Batching is used only with a device attached and at least two faces; otherwise each face
    // goes through embed().
    if (!net_->attached() || faces.size() < 2) {
        for (const auto& f : faces) out.push_back(embed(f));
        return out;
    }
    // Every slot holds an error from the start, so results can be written by index in whatever
    // order they come.
    for (std::size_t i = 0; i < faces.size(); ++i) out.push_back(embedding::run_failed("the face was not embedded"));
    // Keeps each tensor's place in `faces`, since refused pictures leave gaps: if face 1 of three
    // is refused, work[1] belongs to face 2.
    std::vector<std::pair<std::size_t, net::Tensor>> work;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        auto x = input(faces[i]);
        if (x)
            work.emplace_back(i, std::move(*x));
        else
            out[i] = std::unexpected(std::move(x.error()));
    }
    for (std::size_t first = 0; first < work.size(); first += BATCH) {
        const std::size_t count = std::min(BATCH, work.size() - first);
        std::vector<net::Tensor> batch;
        for (std::size_t k = 0; k < count; ++k) batch.push_back(work[first + k].second.clone());
        auto results = embedding::guarded([&] { return net_->run_batch(std::move(batch)); }, "running it");
        // The count must match before results are paired with faces by position, or a face could
        // get another one's embedding.
        if (results && results->size() == count) {
            for (std::size_t k = 0; k < count; ++k) {
                const auto& one = (*results)[k];
                out[work[first + k].first] =
                    one.size() == 1 ? unit(one.front().second.data()) : embedding::run_failed("the model must give one embedding");
            }
            continue;
        }
        // The whole batch failed, so its faces are run singly and each gets its own result or
        // error.
        for (std::size_t k = 0; k < count; ++k) out[work[first + k].first] = embed(faces[work[first + k].first]);
    }
    return out;
}

// Although const, this changes the network behind net_, and embed_batch() looks at that state
// through attached().
std::expected<void, RuntimeError> Embedder::accelerate(std::shared_ptr<net::Accelerator> device, bool timed) const {
    const std::size_t plane = width_ * height_;
    std::vector<float> v = yunet::device_check_values(3 * plane);
    const manifest::InputSpec& in = manifest_.input;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // The values are laid out plane by plane, so the index divided by the plane size is the
        // channel, matching the layout input() builds. The cap keeps the index inside mean and
        // std.
        const std::size_t c = std::min<std::size_t>(i / plane, 2);
        // A zero deviation is replaced by 1, as dividing by it would put infinities or NaN into
        // the check input.
        v[i] = (v[i] - in.mean[c]) / (in.std[c] == 0.0f ? 1.0f : in.std[c]);
    }
    auto check = net::Tensor::make({1, 3, height_, width_}, std::move(v));
    if (!check) return std::unexpected(RuntimeError::plain(check.error().message()));
    try {
        auto r = net_->attach_checked(std::move(device), *check, timed, 0.001f);
        if (!r) return embedding::run_failed(r.error().message());
        return {};
    } catch (...) {
        return embedding::run_failed("the runtime gave up on this model while checking the device");
    }
}

}  // namespace zorva::faces::runtime
