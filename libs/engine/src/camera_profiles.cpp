/*
 * Computes a cache key on first use, from a hasher fed nothing, and keeps it.
 */
#include "zorva/engine/camera_profiles.h"

#include "zorva/preview/hash.h"

namespace zorva::engine::camera_profiles {

std::uint64_t cache_key() {
    static const std::uint64_t key = preview::hash::Hasher128().finish().words[0];
    return key;
}

}  // namespace zorva::engine::camera_profiles
