#pragma once
// The camera profile in effect for a camera model: a user's JSON file named after the model,
// in the profile folder, takes the place of the built-in one. Answers are kept for the rest of
// the run, and the key of the profiles in effect is folded into every preview-cache key so
// that a change of profiles renders anew at the next start.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "zorva/looks/camera_profiles.h"

namespace zorva::engine::camera_profiles {

// ZORVA_CAMERA_PROFILES when set (to anything, empty included), else "camera-profiles" in the
// settings folder; none without a settings folder.
std::optional<std::filesystem::path> dir();

// The profile for a camera model: the user's file, else the built-in one, else none. Each
// trimmed model is looked up once per run; problems are written to standard error.
std::shared_ptr<const looks::camera_profiles::CameraProfile> get(std::string_view model);

// The key over the profile folder's ".json" entries (name, size, time) and the built-in
// texts, computed once per run.
std::uint64_t cache_key();

namespace detail {
// How many user files `get` has read this run.
std::uint64_t files_read();
}  // namespace detail

}  // namespace zorva::engine::camera_profiles
