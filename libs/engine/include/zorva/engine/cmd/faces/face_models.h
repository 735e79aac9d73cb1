#pragma once
// The face-models folder and the small records kept in it: the face settings
// ("settings.json"), the installed models found by scanning the folder (each a folder named
// by its id with "model.onnx", "face-model.json" and "installed.json"), and the session's copy
// of the optional "catalog.json". Nothing but the catalog copy is cached: a change made by
// hand in the folder counts at the next call. Readers never fail (a missing folder is an empty
// one); writers create the folder and replace whole files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/faces/manifest/manifest.h"
#include "zorva/json/describe.h"

namespace zorva::fsx {
class IoError;
struct FileCalls;
}

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::face_models {

// Commands that need the folder refuse with this when the session has none.
inline constexpr std::string_view NO_FOLDER = "this build has nowhere to keep face models (the desktop app does)";

inline constexpr std::uint64_t SETTINGS_CAP = 4'096;
inline constexpr std::uint64_t RECORD_CAP = 4'096;
inline constexpr std::uint64_t MANIFEST_CAP = 65'536;

struct FaceSettings {
    bool enabled = false;                 // face recognition is switched on
    std::optional<std::string> embedder;  // id of the chosen recogniser
    bool cpu_only = false;                // every face network stays on the CPU

    friend bool operator==(const FaceSettings&, const FaceSettings&) = default;
};

struct IsFalse {
    constexpr bool operator()(bool value) const { return !value; }
};

constexpr auto json_record(std::type_identity<FaceSettings>) {
    using json::field;
    return json::record("FaceSettings", field("enabled", &FaceSettings::enabled),
                        field("embedder", &FaceSettings::embedder),
                        field("cpuOnly", &FaceSettings::cpu_only).omit_when(IsFalse{}));
}

// One installed model; its folder is the face-models folder joined with the manifest's id.
struct Installed {
    zorva::faces::manifest::ModelManifest manifest;  // "face-model.json"
    nlohmann::json record;                    // "installed.json" as read; null when missing, too long or not JSON
};

// The whole file when it is a readable regular file of at most `cap` bytes; else none.
std::optional<std::string> read_capped(const std::filesystem::path& path, std::uint64_t cap);
// Replaces the file whole; "could not write {path}: {system text}".
std::expected<void, EngineError> write_atomic(const std::filesystem::path& path, std::string_view bytes);
std::expected<void, EngineError> write_atomic(const std::filesystem::path& path, std::string_view bytes,
                                              const fsx::FileCalls& calls);
// The plain message "{context}: {system text}".
EngineError fail(std::string_view context, const std::error_code& error);
EngineError fail(std::string_view context, const fsx::IoError& error);

// Anything wrong with the file (missing, over 4,096 bytes, not one JSON object of that shape,
// a key of the wrong type or given twice) gives the defaults.
FaceSettings read_settings(const std::filesystem::path& folder);
// Creates the folder when missing; "cpuOnly" is written only when true.
std::expected<void, EngineError> write_settings(const std::filesystem::path& folder, const FaceSettings& settings);

// The model folders whose description parses and names the folder, with "model.onnx" beside
// it, sorted by id byte by byte; anything else is left out.
std::vector<Installed> installed_models(const std::filesystem::path& folder);

// Installs, chooses and switches on the downloads that have finished; what became of each
// goes into its download's state.
void finish_downloads(Session& session);

// Re-reads "catalog.json" into the session's copy; leaves it as it is without a folder.
void refresh_catalog(Session& session);
// The descriptions of the catalog copy's entries, in catalog order.
std::vector<zorva::faces::manifest::ModelManifest> catalog_manifests(const Session& session);

// ---- the model files ----

// What a model file is: one the program knows, a recogniser it can use with a proposed
// description, or a file it cannot use.
struct Inspection {
    enum class Kind : std::uint8_t { Known, Draft, Unsupported };
    Kind kind = Kind::Unsupported;
    zorva::faces::manifest::ModelManifest manifest;  // known and draft
    std::vector<std::string> assumptions;            // draft
    std::string reason;                              // unsupported
    std::string sha256;
    std::string file_name;  // the last path component as valid UTF-8; "" when there is none
    std::uint64_t size = 0;
};

// One model's row of the list: the description with where it can be fetched from, and the
// three facts the caller knows (installed, chosen, the acceptance record or null).
nlohmann::json row(const Session& session, const zorva::faces::manifest::ModelManifest& manifest, bool installed,
                   bool selected, const nlohmann::json& record);

// Examines a model file of 1 byte to 512 MiB: hashed unless `sha256` is given, its graph
// probed without the weights. Refusals are invalid-parameters errors of `command`; a file
// that cannot be used is the kind Unsupported, no error.
std::expected<Inspection, EngineError> inspect_file(const std::string& path, std::string_view command,
                                                    const std::optional<std::string>& sha256,
                                                    std::span<const zorva::faces::manifest::ModelManifest> catalog);

// Runs the network once: a recogniser its own checks on synthetic faces (the record
// {"ok", "loadMs", "embedMs", "dimension", "checks"}), a detector one search of a black
// picture ({"ok": true}). Else the message for the user, as an invalid file.
std::expected<nlohmann::json, base::ErrorCause> self_test(const std::filesystem::path& model,
                                                     const zorva::faces::manifest::ModelManifest& manifest);

struct InstallRequest {
    std::string_view command;   // names the command in refusals
    std::filesystem::path source;
    bool acknowledged = false;  // the user accepted the licence
    bool activate = true;       // a recogniser becomes the chosen one, recognition on
    bool move = false;          // the source is no longer needed and may be moved
};

// Puts the inspected file into its model's folder once the licence is accepted and the copy
// passes its self-test: {"installed": the row, "active": {"embedder", "enabled"}}. An earlier
// network of that id stays in place until the new one has passed.
Outcome install_file(Session& session, const InstallRequest& request, const Inspection& inspection);

// "faces.models.list", "faces.models.inspect", "faces.models.install",
// "faces.models.download", "faces.models.downloads", "faces.models.downloadCancel",
// "faces.models.test", "faces.models.remove", "faces.models.select", "faces.enable", in this order.
std::vector<CommandSpec> specs();

}  // namespace zorva::engine::cmd::face_models
