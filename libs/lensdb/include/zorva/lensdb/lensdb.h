#pragma once
// The lens database: camera bodies and lens calibrations read from a folder of lensfun-format
// XML files, and the camera and lens profile that match a photo's metadata by name.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/lensdb/error.h"
#include "zorva/lensdb/profile.h"

namespace zorva::lensdb {

struct Camera {
    std::string maker;
    std::string model;
    std::string mount;  // "" when the file names none
    double crop_factor = 1.0;
    friend bool operator==(const Camera&, const Camera&) = default;
};

// A file left out of a folder load, and why.
struct Skipped {
    std::string file;  // the path as shown to people
    Error error;
};

// At most this many files of a folder are read, each of at most MAX_FILE_BYTES.
inline constexpr std::size_t MAX_FILES = 2'000;
inline constexpr std::size_t MAX_FILE_BYTES = 16 * 1024 * 1024;

struct Loaded;

// Built once, then only read: safe from any thread.
struct LensDb {
    std::vector<Camera> cameras;  // files in path order, elements in document order
    std::vector<Profile> lenses;

    // Every ".xml" file (any letter case) directly in `folder`, in path order. A bad file is
    // skipped and listed; only a folder that cannot be listed fails.
    static std::expected<Loaded, Error> load_dir(const std::filesystem::path& folder);

    // The cameras and lens profiles of one document.
    static std::expected<LensDb, Error> parse(std::string_view text);

    // The first camera whose model has the same tokens as `model` and whose maker agrees;
    // null when none.
    const Camera* find_camera(std::string_view maker, std::string_view model) const;

    // The best-named profile scoring at least 0.6 (the earliest on ties); a profile for
    // other mounts than the camera's scores less. Null when none.
    const Profile* find_lens(std::optional<std::string_view> maker, std::string_view name,
                             const Camera* camera) const;
};

struct Loaded {
    LensDb db;
    std::vector<Skipped> skipped;
};

// Lower-cased number and word runs: "Canon EF 50mm f/1.80 II" gives canon, ef, 50, mm, f,
// 1.8, ii.
std::vector<std::string> tokens(std::string_view text);

// An aspect ratio "3:2", "4:3" or "1.5" as long over short side; none outside 1…10.
std::optional<double> aspect_of(std::optional<std::string_view> text);

}  // namespace zorva::lensdb
