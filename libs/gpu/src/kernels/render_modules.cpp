#include "zorva/gpu/kernels.h"

namespace zorva::gpu::kernels {

// The render's modules join this list as they are written; a device compiles all of them.
std::span<const Module> render_modules() { return {}; }
std::string_view shared_helpers() { return {}; }
std::span<const Field> finish_fields() { return {}; }

}  // namespace zorva::gpu::kernels
