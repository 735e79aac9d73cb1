#pragma once
// What the import's rules give the rest of the engine: which files count as photos,
// and the clock that stamps changes; the options, findings and report of an import, and the
// engine that scans and imports files, which a session holds as a replaceable part.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/json/boxed.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::engine {
class Session;
}

namespace zorva::engine::import {

// The photo extensions the program reads, lower-case, without dots, in the order file
// dialogs list them.
inline constexpr std::array<std::string_view, 36> PHOTO_EXTENSIONS = {
    "jpg", "jpeg", "png", "tif", "tiff", "webp", "dng", "cr2", "cr3", "nef", "nrw", "arw",
    "raf", "orf", "rw2", "rwl", "raw", "pef", "srw", "psd", "jxl", "gif", "bmp", "heic",
    "heif", "avif", "iiq", "crw", "mrw", "x3f", "kdc", "mos", "erf", "3fr", "fff", "mef"};

// True when the path's extension, lower-cased, is one of the 36 photo extensions the
// program reads; false without an extension.
bool is_supported(const std::filesystem::path& path);
// The same for the text of a path (its last component's extension as the path's own).
bool is_supported_path(std::string_view path);

// The current time as "YYYY-MM-DDTHH:MM:SS" (UTC); the epoch when the clock reads earlier.
std::string system_clock();

// One per-camera import default: the camera (make and model) and the develop preset its
// photos get.
struct CameraDefault {
    std::string camera;
    std::optional<std::string> preset;  // a develop preset id
    friend bool operator==(const CameraDefault&, const CameraDefault&) = default;
};

constexpr auto json_record(std::type_identity<CameraDefault>) {
    return json::record("CameraDefault", json::field("camera", &CameraDefault::camera),
                        json::field("preset", &CameraDefault::preset));
}

// What an import gives new photos unless it is told otherwise, saved with the library; also
// the watched folder of the automatic import.
struct ImportDefaults {
    std::optional<std::string> raw_preset;  // a develop preset id; none: the default look
    bool per_camera = false;
    std::vector<CameraDefault> cameras;  // in order; the first whose camera matches wins
    std::optional<std::string> other_preset;
    std::string copyright;  // given to photos without one
    std::string creator;
    std::optional<std::string> metadata_preset;  // a metadata preset's name
    std::optional<std::string> auto_folder;
    bool auto_copy = false;
    std::optional<std::string> auto_album;
    bool show_on_card = false;  // a connected camera or card opens the import review

    // The develop preset id for a photo: "otherPreset" for an image that is not raw; for a
    // raw, the first camera entry of that name (ASCII case aside) when per-camera presets
    // are on, even one without a preset; else "rawPreset".
    std::optional<std::string> preset_for(bool raw, std::string_view camera) const;
    friend bool operator==(const ImportDefaults&, const ImportDefaults&) = default;
};

constexpr auto json_record(std::type_identity<ImportDefaults>) {
    using json::field;
    using D = ImportDefaults;
    return json::record("ImportDefaults", field("rawPreset", &D::raw_preset), field("perCamera", &D::per_camera),
                        field("cameras", &D::cameras), field("otherPreset", &D::other_preset),
                        field("copyright", &D::copyright), field("creator", &D::creator),
                        field("metadataPreset", &D::metadata_preset), field("autoFolder", &D::auto_folder),
                        field("autoCopy", &D::auto_copy), field("autoAlbum", &D::auto_album),
                        field("showOnCard", &D::show_on_card));
}

// Gives a new photo the library's import defaults: the copyright and creator it lacks, the
// metadata preset, and its develop settings from the camera defaults with the chosen preset
// applied (then also its import look, unless the preset changed nothing). A preset or
// metadata preset that names nothing is passed over.
void apply_import_defaults(const Session& s, catalog::model::Photo& photo);

// A path named at launch that is not imported: the normalised path and why, a noun phrase
// ("a whole drive").
struct LaunchRefusal {
    std::string path;
    std::string reason;
    friend bool operator==(const LaunchRefusal&, const LaunchRefusal&) = default;
};

// Nothing for a blank text; else the source to import (absolute, "." and ".." resolved,
// the DCIM folder of a whole drive that has one) or the refusal.
using LaunchPath = std::variant<std::monostate, std::string, LaunchRefusal>;

// `is_whole_drive` tells a root or mount point; the default reads the system's mounts.
LaunchPath launch_path(std::string_view text, const std::optional<std::filesystem::path>& working,
                       const std::optional<std::filesystem::path>& home);
LaunchPath launch_path(std::string_view text, const std::optional<std::filesystem::path>& working,
                       const std::optional<std::filesystem::path>& home,
                       bool (*is_whole_drive)(const std::filesystem::path&));

enum class ImportMode : std::uint8_t { Add, Copy, Move };
// What becomes of a file whose photo lies in Recently Deleted.
enum class OnDeleted : std::uint8_t { Restore, Skip, Fresh };

// How copied files are put into folders.
struct Organize {
    enum class Kind : std::uint8_t { ByDay, ByMonth, Flat, Template };
    Kind kind = Kind::ByDay;
    std::string folder_template;  // for Template, trimmed

    // The exact words "day", "date", "byDay"; "month", "byMonth"; "flat", "none",
    // "intoOneFolder"; any other text holding "/", "\" or "{" is a template. None otherwise.
    static std::optional<Organize> parse(std::string_view text);
    // The sub-folders of the photo under the destination: by day (2024, 2024-05-17), by month
    // (2024, 2024-05), none, or the template expanded; "undated" twice when the capture time
    // (else the import time) holds no usable date.
    std::vector<std::string> folders(const catalog::model::Photo& photo) const;
    friend bool operator==(const Organize&, const Organize&) = default;
};

struct ImportOptions {
    ImportMode mode = ImportMode::Add;
    std::optional<std::string> preset;  // a develop preset's id
    Organize organize;
    std::optional<std::string> metadata_preset;  // the preset's stored name
    OnDeleted on_deleted = OnDeleted::Restore;
    std::vector<std::string> keywords;
    std::optional<std::string> destination;
    std::optional<std::string> rename;
    std::uint64_t rename_start = 1;
    bool dng = false;
    bool local = false;
    friend bool operator==(const ImportOptions&, const ImportOptions&) = default;
};

// One file an import would bring in, as the scan found it.
struct ImportCandidate {
    std::string path;
    std::string name;
    std::string format;
    std::string kind = "image";  // "image", "raw" or "video"
    std::uint32_t width = 0, height = 0;
    std::uint64_t file_size = 0;
    std::optional<std::string> captured;
    std::optional<std::string> duplicate;  // "path" or "content"
    std::optional<catalog::model::PhotoId> existing;
    std::optional<std::string> error;
    std::optional<std::string> preview_only;  // why only the embedded preview can be shown

    nlohmann::json to_json() const;
    friend bool operator==(const ImportCandidate&, const ImportCandidate&) = default;
};

// What an import did. The lists the command only passes on are kept as their JSON.
struct ImportReport {
    std::vector<catalog::model::PhotoId> imported;
    std::vector<catalog::model::PhotoId> restored;
    json::Boxed duplicates;  // [{path, existing, reason, existingDeleted?}]
    json::Boxed moved;       // [{from, to, sidecars?}]
    json::Boxed kept;        // [{path, reason}]
    json::Boxed skipped;     // [{path, reason}]: links the expansion did not follow
    json::Boxed failed;      // [[path, message]]
    json::Boxed warnings;    // [{path, code, ...}]
    std::uint64_t scanned = 0;
    std::uint64_t sidecars = 0;

    // "imported", "duplicates", "failed", "scanned" and "sidecars" always; the other lists
    // only when not empty.
    nlohmann::json to_json() const;
};

// An engine that stands in for the import's own file work (tests script one).
struct ImportEngine {
    std::function<std::expected<std::vector<ImportCandidate>, EngineError>(Session&, std::span<const std::string>)>
        scan;
    std::function<std::expected<ImportReport, EngineError>(Session&, std::span<const std::string>,
                                                           const ImportOptions&)>
        import_with;
};

inline constexpr std::string_view NOT_AVAILABLE = "import is not available yet";

// What importing the paths would find; adds nothing. Without an engine's own scan, the
// session's files are scanned (import_scan.h).
std::expected<std::vector<ImportCandidate>, EngineError> scan(Session& s, std::span<const std::string> paths);
// Imports the files, committing them in the catalog, possibly as several undo steps (one
// unless an engine stands in); without a stand-in, import_commit.h's import_files.
std::expected<ImportReport, EngineError> import_with(Session& s, std::span<const std::string> paths,
                                                     const ImportOptions& options);

}  // namespace zorva::engine::import
