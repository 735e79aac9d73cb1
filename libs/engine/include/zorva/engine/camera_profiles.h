#pragma once
// The key of the camera profiles in effect, folded into every preview-cache key so that a
// change of profiles renders anew. No profile files are read yet: the key is that of none.

#include <cstdint>

namespace zorva::engine::camera_profiles {

// Computed once per run.
std::uint64_t cache_key();

}  // namespace zorva::engine::camera_profiles
