#pragma once
// Weights files written by the tests: a header text and float data, or raw bytes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace segment_test {

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The 8-byte little-endian length, the header, then the data.
inline std::string safetensors(const std::string& header, const std::vector<float>& data = {}) {
    std::string out;
    std::uint64_t n = header.size();
    for (int i = 0; i < 8; ++i, n >>= 8) out += char(n & 0xff);
    out += header;
    out.append(reinterpret_cast<const char*>(data.data()), data.size() * sizeof(float));
    return out;
}

}  // namespace segment_test
