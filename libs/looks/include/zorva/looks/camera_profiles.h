#pragma once
// Camera profiles: the colour half of a camera look (a matrix and, usually, a hue/saturation
// table) for a whole camera model, read from a user's JSON file or from the texts carried in
// the program (zorva/looks/carried.h), and checked for use.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "zorva/base/error.h"
#include "zorva/json/describe.h"
#include "zorva/raw/hsv_table.h"

namespace zorva::looks::camera_profiles {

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

// The model trimmed, every character but A-Z, a-z, 0-9 and '-' made '_', then ".json".
std::string file_name(std::string_view model);

// A usable profile from a file of at most MAX_FILE_BYTES, or why not (naming the path): the
// system's kind when it cannot be read, too large, or malformed or unsupported as `parse` says.
std::expected<CameraProfile, base::ErrorCause> load(const std::filesystem::path& path);

// A usable profile from JSON bytes, or why not (starting with `name`): malformed when the text
// is not a profile or its values are unusable, unsupported for a version other than 1.
std::expected<CameraProfile, base::ErrorCause> parse(std::string_view bytes, std::string_view name);

}  // namespace zorva::looks::camera_profiles
