// AV1 video encoding of RGBA pictures, each lasting some frames, into stored samples.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zorva/codecs/error.h"
#include "zorva/codecs/video/sample.h"

namespace zorva::codecs::video {

struct Av1Settings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 30;
    std::uint8_t quality = 90;  // 1 to 100
    std::uint8_t speed = 10;    // 1 (slowest) to 10
};

class Av1Encoder {
public:
    // Refuses sizes below 16 or (rounded down to even) above 8192 a side, and rates outside
    // 1 to 240 fps.
    static std::expected<Av1Encoder, Error> create(const Av1Settings& settings);

    Av1Encoder(Av1Encoder&&) noexcept;
    Av1Encoder& operator=(Av1Encoder&&) noexcept;
    ~Av1Encoder();

    // The encoding size: the settings' size rounded down to even numbers.
    std::uint32_t width() const noexcept;
    std::uint32_t height() const noexcept;

    // One picture (RGBA words, R lowest, at least width() × height()) shown for `frames`
    // frames (0 counts as 1); gives the samples the encoder has finished, in decoding order.
    std::expected<std::vector<Sample>, Error> push(std::span<const std::uint32_t> pixels, std::uint64_t frames,
                                                   bool force_key);
    // Flushes the encoder: the remaining samples.
    std::expected<std::vector<Sample>, Error> finish();

    // The codec configuration record, once the encoder has written its sequence header.
    std::optional<std::vector<std::uint8_t>> config_record() const;

private:
    struct State;
    explicit Av1Encoder(std::unique_ptr<State> state);
    std::expected<std::vector<Sample>, Error> drain();
    std::unique_ptr<State> state_;
};

}  // namespace zorva::codecs::video
