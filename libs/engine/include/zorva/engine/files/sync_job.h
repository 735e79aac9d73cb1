#pragma once
// Applying a folder scan: new files imported where they lie, moved photos relinked, photos
// whose file is gone sent to Recently Deleted, changed sidecars read. The file-reading half
// (`SyncWork`) runs on any thread and never touches the session; it hands `SyncStep`s to the
// applying half (`SyncCommit`) on the session's thread, which folds the undo steps into one
// "Synchronize Folder" step at the end. No file on disk is changed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/foreign/crs.h"
#include "zorva/engine/error.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/files/sidecar_read.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/library/xmp_prefs.h"

namespace zorva::engine {
class Session;
struct LibraryToken;
}

namespace zorva::engine::sync {

struct SyncOptions {
    bool import_new = true;
    bool relink_moved = true;
    bool remove_missing = false;
    bool read_metadata = false;
};

struct SidecarToRead {
    catalog::model::PhotoId id;
    std::string path;  // the photo's file
    SidecarNaming naming = SidecarNaming::Stem;
    foreign::crs::Target target;
};

struct ImportStep {
    import::Prepared prepared;
};
struct RelinkStep {
    std::vector<std::pair<catalog::model::PhotoId, std::string>> moves;  // (photo, new path)
};
struct RemoveStep {
    std::vector<catalog::model::PhotoId> ids;
};
struct SidecarRead {
    catalog::model::PhotoId id;
    std::string path;
    std::expected<sidecar::SidecarData, base::ErrorCause> data;
};
struct MetadataStep {
    std::vector<SidecarRead> reads;
};
using SyncStep = std::variant<ImportStep, RelinkStep, RemoveStep, MetadataStep>;

// The step receiver: false once nobody takes steps any more.
using Emit = std::function<bool(SyncStep)>;

struct SyncWork {
    std::string folder;  // the synchronised folder
    std::vector<FolderMoved> moved;
    std::vector<FolderPhoto> missing;
    std::vector<SidecarToRead> sidecars;
    std::optional<import::ImportJob> import;
    std::vector<std::string> import_paths;
    FileCalls calls = FileCalls::system();

    // Import batches, then relinks, removals and sidecar reads, each checked against the disk
    // as it is now. Stops before the next step once cancelled, except that the sidecars read
    // before a cancel are still emitted. A folder that cannot be listed any more relinks and
    // removes nothing: it may be a card pulled or a share dropped since the scan.
    void run(SyncProgress& progress, const Emit& emit) &&;
};

struct SyncReport {
    std::vector<std::pair<std::string, std::string>> failed;  // (path or "", message)
    std::uint64_t imported = 0, relinked = 0, removed = 0, metadata = 0;

    // {failed: [[path, message]], imported, read, relinked, removed}.
    nlohmann::json to_json() const;
};

class SyncCommit {
public:
    // Never fails: what goes wrong becomes a failure of the report.
    void apply(Session& s, SyncStep step);
    SyncReport finish(Session& s) &&;

private:
    friend struct SyncJob;
    void apply_step(Session& s, SyncStep& step);

    bool has_steps_ = false;
    std::size_t undo_length_ = 0;
    import::ImportJob commit_job_;  // the import's options and file calls
    std::string import_time_;
    SyncReport report_;
    std::shared_ptr<const LibraryToken> token_;
    std::uint64_t steps_added_ = 0;
    bool interleaved_ = false;
};

struct SyncJob {
    SyncWork work;
    SyncCommit commit;

    // "{} is not there (moved, renamed, or on a disk that isn't connected)" for an offline
    // scan, or why the import cannot be made; nothing changed then.
    static std::expected<SyncJob, EngineError> start(Session& s, FolderChanges changes, const SyncOptions& options);
};

// Start, work here, every step applied in order, finish.
std::expected<SyncReport, EngineError> synchronize(Session& s, FolderChanges changes, const SyncOptions& options);

// The photo's sidecar parsed, or why not: "no XMP sidecar" (not found), "{sidecar}: {why}"
// (the system's or the parser's kind), "{sidecar}: too large for an XMP sidecar" (too large).
std::expected<sidecar::SidecarData, base::ErrorCause> read_sidecar(const std::filesystem::path& photo,
                                                                   SidecarNaming naming, foreign::crs::Target target,
                                                                   const FileCalls& calls);

}  // namespace zorva::engine::sync
