#pragma once
// Entry points' SPIR-V kept in a folder between devices and processes (armed by the tests:
// compiling was most of a device's creation, and the test programs make dozens).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/base/error.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::kernels {

// What decides the words besides the text: the compiler's versions and options.
std::string compiler_identity();

// The words `compiler` gives for the text: from `folder` where the same text was compiled
// before with the same compiler, else compiled and left there. Without a folder it only compiles.
std::expected<std::vector<std::uint32_t>, base::ErrorCause> compile_kept(const Compiler& compiler, const std::string& source,
                                                                         std::string_view name,
                                                                         const std::optional<std::filesystem::path>& folder);

}  // namespace zorva::gpu::kernels
