#pragma once
// Another program's catalog file read whole, never written, into one owned record: its
// photos with their originals' paths on this machine, settings texts, XMP packets, keyword
// paths, history and snapshots, its collection rows and the warnings met on the way. Then
// checked before anything reaches the library. Errors are plain English texts; the
// migration itself is the job of lightroom_job.h.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/error.h"
#include "zorva/foreign/catalog_rows.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::lightroom_catalog {

inline constexpr std::string_view CANCELLED = "Lightroom import cancelled";
inline constexpr std::string_view CHANGED = "catalog changed during reading; close Lightroom and retry";
// Steps of a whole import: one per table read here, and the job's own pass over the photos.
inline constexpr std::uint64_t PROGRESS_TOTAL = 14;

// ---- original paths ---------------------------------------------------------

// Whether a photo's original may be opened.
struct OriginalAccess {
    enum class State : std::uint8_t { Opened, Unresolved, Refused };
    State state = State::Unresolved;
    std::string reason;  // why, when refused

    static OriginalAccess opened() { return {State::Opened, {}}; }
    static OriginalAccess unresolved() { return {State::Unresolved, {}}; }
    static OriginalAccess refused(std::string why) { return {State::Refused, std::move(why)}; }
    friend bool operator==(const OriginalAccess&, const OriginalAccess&) = default;
};

// The folder to use instead of a root's recorded absolute path, when the root was moved
// together with the catalog and only its path relative to the catalog still leads to it.
std::optional<std::filesystem::path> relocated_root(std::string_view absolute, std::string_view relative,
                                                    const std::filesystem::path& catalog);

struct OriginalPath {
    std::string path;
    OriginalAccess access;
    friend bool operator==(const OriginalPath&, const OriginalPath&) = default;
};

// One photo's original: the root, its folder and its file name joined and resolved.
OriginalPath original_path(std::string_view root, std::string_view from_root, std::string_view file_name,
                           const std::filesystem::path& catalog);
// The same against the catalog's path as the resolver anchors on it (doc_path::absolute_base),
// made once for all the photos of a read.
OriginalPath original_path_on(std::string_view root, std::string_view from_root, std::string_view file_name,
                              std::string_view catalog_base);

// The root folder rows' paths by their "id_local", with their warnings.
struct RootFolder {
    std::string path;
    bool refused = false;
    // Set when the root's own path is not text: every photo below it is refused with it.
    std::string refused_photos;
};
std::unordered_map<std::int64_t, RootFolder> resolve_roots(const std::vector<foreign::catalog_rows::CatalogRow>& rows,
                                                           const std::filesystem::path& catalog,
                                                           std::vector<std::string>& warnings);

// ---- the read ---------------------------------------------------------------

struct CatalogPhoto {
    std::string id_global;
    std::string original_path;  // never empty
    std::string develop_settings;
    std::string xmp;
    std::vector<std::string> keywords;  // "Places|France|Paris", one per assignment
    std::vector<foreign::catalog_rows::CatalogRow> history;
    std::vector<foreign::catalog_rows::CatalogRow> snapshots;
    OriginalAccess original_access;
    std::int64_t id_local = 0;
    foreign::catalog_rows::CatalogRow image;

    // The original may be opened and is an existing regular file (links followed).
    bool original_is_file() const;
    // Its image row's "masterImage"; 0 for a master.
    std::int64_t master() const;
};

struct CatalogImport {
    std::string catalog_path;
    std::vector<CatalogPhoto> photos;
    std::vector<foreign::catalog_rows::CatalogRow> collections;
    std::vector<foreign::catalog_rows::CatalogRow> collection_images;
    std::vector<foreign::catalog_rows::CatalogRow> collection_contents;
    std::vector<std::string> warnings;
};

// Where a read calls its watcher: after each file is read, before each table (with its
// name), before each keyword assignment and before each photo. Each is followed by a
// cancel check.
enum class ReadPoint : std::uint8_t { CatalogRead, LogRead, Opened, Table, Keyword, Photo };
using ReadWatch = std::function<void(ReadPoint, std::string_view table)>;

// Reads the catalog at `path` (the ".lrcat" file) and its "-wal" log. `total` becomes 14 and
// `done` grows by one per table; a set `cancel` ends the read at its next check.
std::expected<CatalogImport, base::ErrorCause> read_with_progress(const std::filesystem::path& path,
                                                             const std::atomic<bool>& cancel,
                                                             std::atomic<std::uint64_t>& total,
                                                             std::atomic<std::uint64_t>& done,
                                                             const ReadWatch& watch = {});

// What importing the catalog would bring, changing nothing: {"collections" (the user's),
// "missing" (originals that are no file), "photos", "warnings"}; the read's failure.
std::expected<nlohmann::json, base::ErrorCause> inspect(const std::filesystem::path& path, const std::atomic<bool>& cancel,
                                                   std::atomic<std::uint64_t>& total, std::atomic<std::uint64_t>& done);

std::expected<void, base::ErrorCause> ensure_read_active(const std::atomic<bool>& cancel);

// Removes the photos whose originals are of a type the import can't read, and their virtual
// copies, with a warning each.
void refuse_non_media(CatalogImport& import);

// ---- checks and identity ----------------------------------------------------

// Ids unique, virtual copies on real masters, collection parents without loops.
std::expected<void, base::ErrorCause> validate(const CatalogImport& import);

// The key a photo is known by across imports of its catalog.
std::string identity(std::string_view catalog_path, const CatalogPhoto& photo);

// A path with every backslash as a slash: how catalog paths, library paths and index keys
// are compared.
std::string normalised_path(std::string_view path);

// The catalog path with backslashes as slashes, a colon, the id.
std::string catalog_key(std::string_view catalog_path, std::int64_t id);

// The migration's refusal: invalid parameters of "library.importLightroom".
EngineError error(std::string message);
// The same refusal in the failure's words, carrying its kind.
EngineError error(base::ErrorCause cause);

// ---- the whole migration ----------------------------------------------------

// Stands in for the migration when the session holds one (tests of its callers).
class CatalogAccess {
public:
    virtual ~CatalogAccess() = default;
    // The whole migration, committed into the session's library; its report.
    virtual std::expected<nlohmann::json, EngineError> import(Session& session, const std::filesystem::path& path,
                                                              bool update_existing) const = 0;
};

// Prepares, commits, saves the library and writes the index, in a row on this thread; the
// report (lightroom_apply.h).
std::expected<nlohmann::json, EngineError> import(Session& session, const std::filesystem::path& path,
                                                  bool update_existing);

}  // namespace zorva::engine::lightroom_catalog
