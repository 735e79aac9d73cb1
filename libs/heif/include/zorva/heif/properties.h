// What an image item's associated properties say, in the order the association lists them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace zorva::heif {

// `clap`, as stored.
struct CleanAperture {
    std::uint32_t width_n = 0, width_d = 0, height_n = 0, height_d = 0;
    std::int32_t horiz_off_n = 0;
    std::uint32_t horiz_off_d = 0;
    std::int32_t vert_off_n = 0;
    std::uint32_t vert_off_d = 0;
    friend bool operator==(const CleanAperture&, const CleanAperture&) = default;
};
// `irot`: quarter turns anticlockwise, 0..3.
struct Rotation {
    std::uint8_t angle = 0;
    friend bool operator==(const Rotation&, const Rotation&) = default;
};
// `imir`: axis 0 exchanges top and bottom, axis 1 left and right.
struct Mirror {
    std::uint8_t axis = 0;
    friend bool operator==(const Mirror&, const Mirror&) = default;
};
using ItemTransform = std::variant<CleanAperture, Rotation, Mirror>;

// `hvcC`: the NAL units borrow the file's bytes.
struct HvcConfig {
    std::uint8_t chroma_format = 1;
    std::uint8_t bit_depth_luma = 8;
    std::uint8_t bit_depth_chroma = 8;
    std::uint8_t length_size = 4;  // bytes of each NAL unit's length prefix
    std::vector<std::span<const std::uint8_t>> nal_units;  // each begins with its NAL header
};

// `colr` of type `nclx`.
struct Nclx {
    std::uint16_t primaries = 2;
    std::uint16_t transfer = 2;
    std::uint16_t matrix = 2;
    bool full_range = false;
    friend bool operator==(const Nclx&, const Nclx&) = default;
};

struct ItemProperties {
    std::vector<ItemTransform> transforms;
    std::optional<HvcConfig> hvcc;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> ispe;
    std::optional<std::vector<std::uint8_t>> pixi;  // bits per channel
    std::optional<std::string> aux_type;            // `auxC`
    std::optional<Nclx> nclx;
    std::optional<std::span<const std::uint8_t>> icc;  // `colr` `prof` or `rICC`, borrowed
};

}  // namespace zorva::heif
