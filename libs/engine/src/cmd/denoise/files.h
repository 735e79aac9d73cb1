#pragma once
// File checks the model commands share.

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace zorva::engine::cmd::denoise {

// The last extension is "onnx" in any mix of cases.
inline bool onnx_extension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".onnx";
}

inline bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace zorva::engine::cmd::denoise
