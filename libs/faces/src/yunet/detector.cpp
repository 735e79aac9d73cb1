// Loading a detector (its input must be a fixed square and its twelve head outputs must be
// there with their sizes), detecting, and offering it a device.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "zorva/faces/graph/graph.h"
#include "zorva/faces/yunet/yunet.h"

namespace zorva::faces::yunet {

base::ErrorKind DetectError::kind() const noexcept {
    return reason_ == Reason::ModelUnusable ? base::ErrorKind::Unsupported : base::ErrorKind::Invalid;
}

std::string DetectError::message() const {
    return reason_ == Reason::ModelUnusable ? "the detector model is not usable: " + text_ : text_;
}

// A repeatable pattern in [0, 255), the range of pixel values, which Embedder::accelerate() uses
// too. For i = 641 it is 0.3 + 69 + 0.2 = 69.5.
std::vector<float> device_check_values(std::size_t count) {
    std::vector<float> v(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float x = static_cast<float>(i % 640) * 0.3f + static_cast<float>((i * 7919) % 97) +
                        static_cast<float>((i / 640) % 480) * 0.2f;
        v[i] = std::fmod(x, 255.0f);
    }
    return v;
}

// Settles everything decode() relies on, so a model with the wrong heads is refused at load and
// not at the first picture.
std::expected<Detector, DetectError> Detector::make(std::span<const std::uint8_t> model) {
    auto g = graph::load(model);
    if (!g) return std::unexpected(DetectError::model(g.error().message()));
    // Copied because the graph is moved into the network below, while the names are still needed
    // to find the heads.
    const std::vector<std::string> names = g->outputs;
    const auto& inputs = g->inputs;
    // Evaluated on the spot, as `inputs` refers into the graph and must not be used after the
    // move. A result of 0 means the input is unsuitable.
    const auto square = [&]() -> std::size_t {
        if (inputs.empty()) return 0;
        const auto& d = inputs.front().second;
        // A multiple of 32 divides evenly by strides 8 and 16 too, so the cell grids cover the
        // canvas exactly.
        if (d.size() != 4 || d[0] != 1 || d[1] != 3 || d[2] != d[3] || d[2] % 32 != 0 || d[2] < 64 || d[2] > 4096) return 0;
        return static_cast<std::size_t>(d[2]);
    }();
    auto n = net::Net::make(std::move(*g));
    if (!n) return std::unexpected(DetectError::of(n.error()));
    // Tested after the network is built, so an error from Net::make is reported ahead of an
    // unsuitable input.
    if (square == 0)
        return std::unexpected(
            DetectError::model("the model's input is not a fixed square image [1, 3, N, N] with N a multiple of 32"));
    auto shapes = n->validate_input({1, 3, square, square});
    if (!shapes) return std::unexpected(DetectError::of(shapes.error()));
    for (const std::size_t s : {8, 16, 32}) {
        // For a side of 640 this is 6400, 1600 and 400 cells.
        const std::size_t g2 = (square / s) * (square / s);
        const std::pair<const char*, std::size_t> heads[] = {{"cls", g2}, {"obj", g2}, {"bbox", 4 * g2}, {"kps", 10 * g2}};
        for (const auto& [head, want] : heads) {
            const std::string name = fmt::format("{}_{}", head, s);
            const auto at = std::find(names.begin(), names.end(), name);
            // A name's position among the graph's outputs is used as the index into the shapes, so
            // both lists must be in the same order.
            if (at == names.end() || std::size_t(at - names.begin()) >= shapes->size())
                return std::unexpected(DetectError::model(fmt::format("the model has no output `{}`", name)));
            std::size_t product = 1;
            bool overflow = false;
            for (const std::size_t d : (*shapes)[std::size_t(at - names.begin())]) {
                // The product would wrap and might then equal `want` by chance, so the overflow is
                // remembered separately.
                if (d != 0 && product > SIZE_MAX / d) overflow = true;
                product *= d;
            }
            // Only the element count is compared, the same measure decode() applies to the data.
            if (overflow || product != want)
                return std::unexpected(DetectError::model(fmt::format("the output `{}` has the wrong shape", name)));
        }
    }
    return Detector(std::move(*n), square);
}

// The scale chosen by letterbox() must reach decode() together with the original size, or the
// boxes could not be mapped back to the picture.
std::expected<std::vector<Face>, DetectError> Detector::detect(std::span<const std::uint8_t> rgb, std::size_t width,
                                                               std::size_t height, const DetectParams& params) const {
    auto boxed = letterbox(rgb, width, height, side_);
    if (!boxed) return std::unexpected(std::move(boxed.error()));
    auto outputs = net_.run(std::move(boxed->input));
    if (!outputs) return std::unexpected(DetectError::of(outputs.error()));
    return decode(*outputs, side_, boxed->scale, width, height, params);
}

std::expected<void, std::string> Detector::accelerate(std::shared_ptr<net::Accelerator> device, bool timed) const {
    // The same shape that letterbox() produces, with values left in the pixel range, since the
    // detector's input is not normalised.
    auto check = net::Tensor::make({1, 3, side_, side_}, device_check_values(3 * side_ * side_));
    if (!check) return std::unexpected(DetectError::of(check.error()).message());
    auto r = net_.attach_checked(std::move(device), *check, timed, 0.001f);
    if (!r) return std::unexpected(r.error().message());
    return {};
}

}  // namespace zorva::faces::yunet
