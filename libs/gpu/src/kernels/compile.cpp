// The one source that includes shaderc.
#include <glslang/build_info.h>
#include <shaderc/shaderc.hpp>
#include <spirv-tools/libspirv.h>

#include <fmt/format.h>

#include "kernels/kept.h"
#include "zorva/gpu/kernels.h"

namespace zorva::gpu::kernels {

// shaderc's compiler is not shared between threads: a Compiler belongs to one.
struct Compiler::Impl {
    shaderc::Compiler compiler;
    shaderc::CompileOptions options;
};

// Options are set once and shared by each compile of this object. compiler_identity repeats them
// as text by hand: change both together, or kept files built with the old options would still
// match their key.
Compiler::Compiler() : impl_(std::make_unique<Impl>()) {
    impl_->options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
    impl_->options.SetOptimizationLevel(shaderc_optimization_level_performance);
}

// The options above and the versions of the front end and of the optimizer.
std::string compiler_identity() {
    return fmt::format("glslang {}.{}.{}{} / {} / vulkan 1.1, performance", GLSLANG_VERSION_MAJOR, GLSLANG_VERSION_MINOR,
                       GLSLANG_VERSION_PATCH, GLSLANG_VERSION_FLAVOR, spvSoftwareVersionDetailsString());
}

// Defined here because Impl is complete only in this source, and unique_ptr needs that to delete
// it.
Compiler::~Compiler() = default;

std::expected<std::vector<std::uint32_t>, base::ErrorCause> Compiler::compile(const std::string& source,
                                                                              std::string_view name) const {
    // A string_view need not end in a null character, which the C string passed below must.
    const std::string file(name);
    const auto result = impl_->compiler.CompileGlslToSpv(source, shaderc_compute_shader, file.c_str(), impl_->options);
    if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
        // Trailing line breaks and spaces are cut, so "error\n" is reported as "error".
        std::string message = result.GetErrorMessage();
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        return std::unexpected(
            base::ErrorCause{base::ErrorKind::Internal, message.empty() ? "shader compilation failed" : message});
    }
    return std::vector<std::uint32_t>(result.cbegin(), result.cend());
}

// Builds a new Compiler for each call, so threads share none, at the cost of setting it up every
// time.
std::expected<std::vector<std::uint32_t>, base::ErrorCause> compile(const std::string& source, std::string_view name) {
    return Compiler().compile(source, name);
}

}  // namespace zorva::gpu::kernels
