#pragma once
// Comparing one library folder (and the folders inside it) with the disk: the files that
// appeared, the photos whose file moved inside it or is gone, and the photos whose XMP sidecar
// another program changed. The scan reads the folder tree once, judges the photos from that
// listing on up to 8 threads beside the import scan of the files found, and changes nothing.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/error.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/cache.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/library/xmp_prefs.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::sync {

class Listing;

// A sidecar larger than this is no sidecar to the scan and is not read by the work.
inline constexpr std::uint64_t SIDECAR_LIMIT = 16ull * 1024 * 1024;

struct FolderPhoto {
    catalog::model::PhotoId id;
    std::string path;
    nlohmann::json to_json() const;
    friend bool operator==(const FolderPhoto&, const FolderPhoto&) = default;
};

struct FolderMoved {
    catalog::model::PhotoId id;
    std::string from;  // the recorded path
    std::string to;    // the file that holds the photo now
    nlohmann::json to_json() const;
    friend bool operator==(const FolderMoved&, const FolderMoved&) = default;
};

struct FolderChanges {
    std::string path;
    std::vector<import::ImportCandidate> fresh;       // "new"
    std::uint64_t duplicates = 0;                     // content the library has elsewhere
    std::vector<import::ImportCandidate> unreadable;  // each with its "error"
    std::vector<FolderPhoto> missing;
    std::vector<FolderPhoto> metadata;  // the sidecar says something the library does not
    std::vector<FolderMoved> moved;
    bool offline = false;  // the folder itself is not there

    // Not written: the records the scan judged, and its probes by path for the import.
    std::vector<catalog::PhotoPtr> photos;
    import::ProbeCache probes;

    // {path, new, duplicates, unreadable, missing, metadata, moved, offline}.
    nlohmann::json to_json() const;
};

// Shared by the scan, the work and whoever shows their progress; every counter atomic.
struct SyncProgress {
    import::ScanProgress scan;  // the cancel flag, files to probe and files probed
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> to_check{0};
    std::atomic<std::uint64_t> work_done{0};
    std::atomic<std::uint64_t> work_total{0};

    bool cancelled() const { return scan.cancel->load(std::memory_order_relaxed); }
    // (done, total) over the stages, each sum saturating instead of wrapping.
    std::pair<std::uint64_t, std::uint64_t> counts() const;
};

// A checked request: built on the session's thread, then used by the scan on any thread.
struct SyncInput {
    std::string folder;                     // trimmed
    std::vector<catalog::model::PhotoId> ids;  // the catalog's photos under the folder
    import::ScanInput scan;                 // takes the session's probe cache
    std::shared_ptr<const catalog::Catalog> catalog;
    SidecarNaming naming = SidecarNaming::Stem;
    FileCalls calls = FileCalls::system();  // the session's, for the file facts

    // "missing `path`", "choose a folder, not the whole startup disk", "{}: no photo in the
    // library was imported from it", "{} is a whole disk or holds disks: pass `disk: true` to
    // synchronize it". Nothing of the session changes on a refusal.
    static std::expected<SyncInput, EngineError> create(Session& s, std::string_view path, bool disk);
};

enum class Check : std::uint8_t { Unchanged = 0, Missing = 1, News = 2 };

// The scan proper; an offline folder is a result, never a failure.
FolderChanges scan_with(SyncInput input, const std::shared_ptr<SyncProgress>& progress);
// create, then scan_with here; an offline folder becomes "{} is not there (moved, renamed, or
// on a disk that isn't connected)".
std::expected<FolderChanges, EngineError> scan(Session& s, std::string_view path, bool disk);

struct PhotoToCheck {
    catalog::PhotoPtr photo;
    SidecarNaming naming = SidecarNaming::Stem;
};

// One verdict per photo in their order, on up to 8 workers of the shared pool; photos not
// reached before a cancel stay unchanged.
std::vector<Check> check_photos(std::span<const PhotoToCheck> photos, const catalog::Catalog& catalog,
                                const Listing& listing, SyncProgress& progress, const FileCalls& calls);
// The same on at most `threads` workers (fewer than 2: the calling thread alone).
std::vector<Check> check_photos_on(std::span<const PhotoToCheck> photos, const catalog::Catalog& catalog,
                                   const Listing& listing, SyncProgress& progress, const FileCalls& calls,
                                   std::size_t threads);
// `processors` 0: unknown.
std::size_t check_threads(std::size_t photos, unsigned processors);
Check check_photo(const catalog::model::Photo& photo, SidecarNaming naming, const catalog::Catalog& catalog,
                  const Listing& listing, const FileCalls& calls);

// Whether a regular file lies at a path, as the listing tells, else as the disk does (a
// question counted by the listing).
std::function<bool(std::string_view)> listed_file_test(const Listing& listing, const FileCalls& calls);

// The same as far as a synchronisation is concerned (regions of the metadata aside).
bool same_for_sync(const catalog::PhotoPtr& a, const catalog::PhotoPtr& b);

// The key a content hash is matched under: the text before its first ":".
std::string_view hash_key(std::string_view hash);

// Old path to new path: missing photos matched to eligible candidates, by content, then by
// (size, width, height) where exactly one of each side shares the key.
std::map<std::string, std::string> match_moves(const std::vector<FolderPhoto>& missing,
                                               const catalog::Catalog& catalog,
                                               const std::vector<import::ImportCandidate>& candidates,
                                               const import::ProbeCache& probes);

}  // namespace zorva::engine::sync

namespace zorva::engine {

// The one folder scan the session keeps for a synchronisation right after it. Use it for one
// call, `KeptScan{session}.take(folder)`; the scan lives in the session's library.
class KeptScan {
public:
    explicit KeptScan(Session& session) : session_(session) {}

    // Kept, replacing the one before.
    void keep(sync::FolderChanges changes);
    // The kept scan, taken out in every case; answered only when it was made for the folder
    // (by folder key) and the catalog's photos under it are the very photos it saw, each
    // unchanged as far as a synchronisation is concerned.
    std::optional<sync::FolderChanges> take(std::string_view folder);

private:
    Session& session_;
};

}  // namespace zorva::engine
