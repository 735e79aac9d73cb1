#pragma once
// Camera profiles: the colour half of a camera look (a matrix and, usually, a hue/saturation
// table) for a whole camera model. Built-in profiles are carried in the program; a user's
// JSON file named after the model, in the profile folder, takes their place. Answers are
// kept for the rest of the run, and the key of the profiles in effect is folded into every
// preview-cache key so that a change of profiles renders anew at the next start.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorva/json/describe.h"
#include "zorva/raw/hsv_table.h"

namespace zorva::engine::camera_profiles {

using raw::profile::HsvTable;

// Files larger than this are refused unread.
inline constexpr std::uint64_t MAX_FILE_BYTES = std::uint64_t{4} << 20;

struct CameraProfile {
    std::uint32_t version = 0;  // only 1 is usable
    std::string model;          // as the raw's metadata names the camera
    std::uint64_t files = 0;    // photos it was fitted from
    std::uint64_t samples = 0;  // colour samples that went into it
    // In the camera's terms: a look's matrix times the raw's camera transform.
    std::array<std::array<double, 3>, 3> matrix{};
    std::optional<HsvTable> hue_sat;

    friend bool operator==(const CameraProfile&, const CameraProfile&) = default;
};

// The table as read; whether it is usable is the profile's own check.
struct HueSatAsRead {
    static void write(json::Writer& w, const std::optional<HsvTable>& table);
    static json::Result<void> read(json::Source& s, std::optional<HsvTable>& out);
};

constexpr auto json_record(std::type_identity<CameraProfile>) {
    return json::record("CameraProfile", json::field("version", &CameraProfile::version).required(),
                        json::field("model", &CameraProfile::model).required(),
                        json::field("files", &CameraProfile::files).required(),
                        json::field("samples", &CameraProfile::samples).required(),
                        json::field("matrix", &CameraProfile::matrix).required(),
                        json::field("hue_sat", &CameraProfile::hue_sat).via<HueSatAsRead>());
}

// ZORVA_CAMERA_PROFILES when set (to anything, empty included), else "camera-profiles" in the
// settings folder; none without a settings folder.
std::optional<std::filesystem::path> dir();

// The model trimmed, every character but A-Z, a-z, 0-9 and '-' made '_', then ".json".
std::string file_name(std::string_view model);

// A usable profile from a file of at most MAX_FILE_BYTES, or why not (naming the path).
std::expected<CameraProfile, std::string> load(const std::filesystem::path& path);

// A usable profile from JSON bytes, or why not (starting with `name`).
std::expected<CameraProfile, std::string> parse(std::string_view bytes, std::string_view name);

// The profile for a camera model: the user's file, else the built-in one, else none. Each
// trimmed model is looked up once per run; problems are written to standard error.
std::shared_ptr<const CameraProfile> get(std::string_view model);

// The key over the profile folder's ".json" entries (name, size, time) and the built-in
// texts, computed once per run.
std::uint64_t cache_key();

namespace detail {
// How many user files `get` has read this run.
std::uint64_t files_read();
}  // namespace detail

}  // namespace zorva::engine::camera_profiles
