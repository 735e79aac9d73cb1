// The one source that includes shaderc.
#include <shaderc/shaderc.hpp>

#include "zorva/gpu/kernels.h"

namespace zorva::gpu::kernels {

std::expected<std::vector<std::uint32_t>, std::string> compile(const std::string& source, std::string_view name) {
    // A compiler object per call: shaderc's compiler is not shared between threads.
    const shaderc::Compiler compiler;
    shaderc::CompileOptions options;
    options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
    options.SetOptimizationLevel(shaderc_optimization_level_performance);
    const std::string file(name);
    const auto result = compiler.CompileGlslToSpv(source, shaderc_compute_shader, file.c_str(), options);
    if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
        std::string message = result.GetErrorMessage();
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        return std::unexpected(message.empty() ? "shader compilation failed" : message);
    }
    return std::vector<std::uint32_t>(result.cbegin(), result.cend());
}

}  // namespace zorva::gpu::kernels
