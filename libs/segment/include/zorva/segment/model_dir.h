#pragma once
// The folder the SAM 3 model lives in: the three files that make it whole.

#include <array>
#include <filesystem>
#include <string_view>

namespace zorva::segment {

// The model's files, in the order they are looked for.
inline constexpr std::array<std::string_view, 3> MODEL_FILES{"model.safetensors", "vocab.json", "merges.txt"};

// True when every model file is a regular file in the folder (links followed); stops at the
// first one missing.
bool is_model_dir(const std::filesystem::path& folder);

}  // namespace zorva::segment
