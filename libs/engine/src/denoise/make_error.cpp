// Why no denoised picture was made, and clearing the graphics-card set-up markers.

#include "zorva/engine/denoise/make_error.h"

#include <system_error>

#include "zorva/engine/denoise/installed.h"

namespace zorva::engine::denoise {

MakeError MakeError::from(const denoise_core::run::Error& error) {
    if (error.variant() == denoise_core::run::Error::Variant::Cancelled) return cancelled();
    return failed(error.message(), error.kind());
}

void forget_gpu_set_ups(const std::filesystem::path& models_dir) {
    for (const auto& model : installed_models(models_dir)) {
        std::error_code ignored;
        std::filesystem::remove(model.model.parent_path() / GPU_SETUP_MARKER, ignored);
    }
}

}  // namespace zorva::engine::denoise
