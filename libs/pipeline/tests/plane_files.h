// Planes handed to and taken back from the numpy reference scripts as raw little-endian f32.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "shared_tools.h"
#include "zorva/raster/image.h"

namespace zorva_test {

inline void write_f32(const std::filesystem::path& p, std::span<const float> values) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    write_file(p, bytes);
}

inline std::vector<float> read_f32(const std::filesystem::path& p) {
    const auto bytes = read_file(p);
    std::vector<float> v(bytes.size() / 4);
    std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

inline std::uint32_t bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

}  // namespace zorva_test
