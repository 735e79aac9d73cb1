// Facts read straight from HEVC sequence parameter sets, without running the decoder: the
// coded picture size of each (to refuse big pictures before decoding) and the colour
// signalling of the first one's video usability information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace zorva::heif::vui {

// Bits most significant first. A read needs a bit left; a skip may end exactly at the end.
class Bits {
public:
    explicit Bits(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    std::optional<bool> flag() noexcept;
    std::optional<std::uint32_t> bits(unsigned n) noexcept;  // n <= 32
    std::optional<std::uint8_t> u() noexcept { return bits_as<std::uint8_t>(8); }
    std::optional<std::uint32_t> ue() noexcept;
    bool skip(std::uint64_t n) noexcept;
    std::uint64_t position() const noexcept { return pos_; }

private:
    template <class T>
    std::optional<T> bits_as(unsigned n) noexcept {
        auto v = bits(n);
        if (!v) return std::nullopt;
        return static_cast<T>(*v);
    }
    std::span<const std::uint8_t> bytes_;
    std::uint64_t pos_ = 0;
};

// Emulation-prevention bytes removed.
std::vector<std::uint8_t> unescape(std::span<const std::uint8_t> bytes);

struct SpsSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t max_sub_layers_minus1 = 0;
    friend bool operator==(const SpsSize&, const SpsSize&) = default;
};

// From the start of an SPS payload (after the NAL header) to just after the picture height.
std::optional<SpsSize> sps_size(Bits& b) noexcept;
// This set's NumDeltaPocs; `earlier` holds the counts of sets 0..index-1.
std::optional<std::uint32_t> st_ref_pic_set(Bits& b, std::size_t index, std::span<const std::uint32_t> earlier) noexcept;
bool scaling_list_data(Bits& b) noexcept;

using NalUnits = std::span<const std::span<const std::uint8_t>>;

// (width, height) of every SPS in order; none when any cannot be read.
std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> coded_sizes(NalUnits units);

struct VuiSignal {
    bool full_range = false;
    std::uint8_t primaries = 2;
    std::uint8_t transfer = 2;
    std::uint8_t matrix = 2;
    friend bool operator==(const VuiSignal&, const VuiSignal&) = default;
};

// The colour signalling of the first SPS; none when there is no readable one.
std::optional<VuiSignal> signal(NalUnits units);

inline constexpr std::uint8_t NAL_SPS = 33;
inline std::uint8_t nal_type(std::span<const std::uint8_t> unit) noexcept {
    return unit.empty() ? 0xff : static_cast<std::uint8_t>((unit[0] >> 1) & 0x3f);
}

}  // namespace zorva::heif::vui
