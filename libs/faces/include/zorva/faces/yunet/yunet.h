#pragma once
// The face detector: a YuNet-style network with heads at strides 8, 16 and 32 (a class and
// an objectness score, a box and five landmarks per grid cell), run on a letterboxed picture
// and decoded into faces, best first, after non-maximum suppression. Coordinates are fractions
// of the picture's width and height.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/faces/align/align.h"
#include "zorva/faces/net/net.h"

namespace zorva::faces::yunet {

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Face {
    Rect rect;  // clamped to 0 … 1
    float score = 0;
    // The eyes on the picture's left and right, the nose tip, the mouth corners on the left
    // and right; not clamped.
    std::array<align::Point, 5> landmarks{};
    friend bool operator==(const Face&, const Face&) = default;
};

struct DetectParams {
    std::size_t max_faces = 200;
    float score = 0.6f;
    float nms_iou = 0.3f;
};

// One output sample of the separable resize: weight k applies to source sample start + k.
struct Tap {
    std::vector<float> weights;
    std::size_t start = 0;
    friend bool operator==(const Tap&, const Tap&) = default;
};

class DetectError {
public:
    enum class Reason : std::uint8_t { ModelUnusable, PictureRefused };

    static DetectError model(std::string reason) { return {Reason::ModelUnusable, std::move(reason)}; }
    static DetectError picture(std::string reason) { return {Reason::PictureRefused, std::move(reason)}; }
    static DetectError of(const net::NetError& e) { return model(e.message()); }

    Reason reason() const noexcept { return reason_; }
    const std::string& text() const noexcept { return text_; }
    base::ErrorKind kind() const noexcept;
    std::string message() const;

    friend bool operator==(const DetectError&, const DetectError&) = default;

private:
    DetectError(Reason reason, std::string text) : reason_(reason), text_(std::move(text)) {}
    Reason reason_;
    std::string text_;
};
static_assert(base::LibraryError<DetectError>);

inline constexpr std::size_t MAX_PICTURE_SIDE = 65'536;
inline constexpr std::size_t MAX_FACES = 10'000;
inline constexpr std::size_t MAX_CANDIDATES = 4'000;

// One Tap per target sample: area weights when shrinking (or equal), linear when enlarging.
std::vector<Tap> taps(std::size_t source_len, std::size_t target_len);

// The network input of a picture: the picture resized by `scale` into the top-left corner of
// a zero [1, 3, side, side] canvas, planes blue, green, red, values 0 … 255.
struct Letterbox {
    net::Tensor input;
    float scale = 0;
};
std::expected<Letterbox, DetectError> letterbox(std::span<const std::uint8_t> rgb, std::size_t width, std::size_t height,
                                                std::size_t side);

// The faces in a network's outputs for a picture letterboxed at `scale`, best first.
std::expected<std::vector<Face>, DetectError> decode(const net::Outputs& outputs, std::size_t side, float scale,
                                                     std::size_t width, std::size_t height, DetectParams params);

class Detector {
public:
    static std::expected<Detector, DetectError> make(std::span<const std::uint8_t> model);

    // Packed R, G, B triples, row by row.
    std::expected<std::vector<Face>, DetectError> detect(std::span<const std::uint8_t> rgb, std::size_t width,
                                                         std::size_t height, const DetectParams& params) const;
    // Keeps the device only when it gives the CPU's outputs on a check input (and, when
    // `timed`, faster); else the text says why not.
    std::expected<void, std::string> accelerate(std::shared_ptr<net::Accelerator> device, bool timed) const;

    std::size_t side() const noexcept { return side_; }
    const net::Net& network() const noexcept { return net_; }

private:
    Detector(net::Net n, std::size_t side) : net_(std::move(n)), side_(side) {}
    net::Net net_;
    std::size_t side_;
};

// The check input of a device, [1, 3, height, width] (`accelerate` of the recogniser
// normalises it like a face).
std::vector<float> device_check_values(std::size_t count);

}  // namespace zorva::faces::yunet
