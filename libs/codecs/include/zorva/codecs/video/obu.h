// AV1 packets taken apart into OBUs, the samples stored from them, and the codec
// configuration record (av1C, CodecPrivate) both containers carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "zorva/codecs/error.h"

namespace zorva::codecs::video {

inline constexpr std::uint8_t kObuSequenceHeader = 1;
inline constexpr std::uint8_t kObuTemporalDelimiter = 2;
inline constexpr std::uint8_t kObuPadding = 15;

struct Obu {
    std::uint8_t type = 0;
    std::size_t start = 0;  // the header byte
    std::size_t end = 0;    // one past the payload
    friend bool operator==(const Obu&, const Obu&) = default;
};

// The OBUs of a packet in order; a malformed header or size fails.
std::expected<std::vector<Obu>, Error> obus(std::span<const std::uint8_t> packet);

struct SampleData {
    std::vector<std::uint8_t> sample;                          // without temporal delimiters and padding
    std::optional<std::vector<std::uint8_t>> sequence_header;  // the packet's first one, whole
};
std::expected<SampleData, Error> to_sample_data(std::span<const std::uint8_t> packet);

// Profile 0, level 31, tier 0, 8-bit 4:2:0: what the video encoder is set up to write.
std::vector<std::uint8_t> av1_config(std::span<const std::uint8_t> sequence_header);

}  // namespace zorva::codecs::video
