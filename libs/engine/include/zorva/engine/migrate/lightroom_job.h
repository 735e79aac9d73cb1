#pragma once
// One migration of the other program's catalog into the open library, in three steps: the
// preparation on any thread (the catalog read and checked, its originals probed by the photo
// import, the photos' develop settings and XMP packets converted ahead for the records they
// are expected to get, the source rows archived, the previous index loaded), the commit on the session's
// thread (the same library still open, the photos added, the catalog applied, one undo step),
// and the index written afterwards on any thread. Progress and cancel are shared atomics.
// The commit may also run in steps (`begin_commit`): the catalog's changes worked out in
// batches on any thread, each committed on the session's thread as it comes.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "zorva/base/parallel.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/migrate/lightroom_ahead.h"
#include "zorva/engine/migrate/lightroom_apply.h"
#include "zorva/engine/migrate/lightroom_catalog.h"
#include "zorva/engine/migrate/lightroom_index.h"
#include "zorva/json/boxed.h"

namespace zorva::engine {
class Session;
struct LibraryToken;
namespace import {
struct ImportJob;
}
}  // namespace zorva::engine

namespace zorva::engine::lightroom_job {

inline constexpr std::string_view OTHER_LIBRARY = "Lightroom import belongs to a different open library";
inline constexpr std::string_view ARCHIVE_SKIPPED = "Lightroom source archive exceeded 32 MiB; archive skipped";

enum class LightroomStage : std::uint8_t { Catalog, ReadPhotos, AddPhotos };

using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;

// Copies observe the same counters.
struct LightroomProgress {
    Counter catalog_total, catalog_done;
    Counter probe_total, probe_done;  // the photo import's own
    Counter files_total, files_done;
    std::shared_ptr<std::atomic<bool>> adding_files;

    struct Step {
        std::uint64_t done = 0;
        LightroomStage stage = LightroomStage::Catalog;
        std::uint64_t total = 0;
        friend bool operator==(const Step&, const Step&) = default;
    };
    Step step() const;
    float fraction() const;
};

// The library a job was made for: its folder and the session's token of that opening.
struct LightroomLibraryToken {
    std::optional<std::filesystem::path> folder;
    std::shared_ptr<const LibraryToken> generation;

    static LightroomLibraryToken of(const Session& s);
    bool matches(const Session& s) const;
};

struct PreparedLightroom {
    lightroom_catalog::CatalogImport import;
    std::shared_ptr<import::ImportJob> job;  // the photo import that probed the originals
    import::Prepared prepared;
    std::string import_time;
    std::optional<std::filesystem::path> staged_archive;
    LightroomLibraryToken token;
    std::set<std::string, std::less<>> unavailable;  // originals not handed to the photo import
    lightroom_catalog::ImportIndex index;
    lightroom_catalog::Ahead ahead;  // what the apply step need not work out on its thread
    bool update_existing = false;
    bool cancelled = false;

    // Takes back what the photo import placed (nothing in its add mode).
    void rollback();
};

// The new index, to be written once the commit is saved; both absent for a library in memory.
struct LightroomArchiveFinalization {
    std::optional<std::filesystem::path> index_path;
    std::optional<std::string> index_bytes;

    std::expected<void, EngineError> finish() &&;
};

class LightroomJob {
public:
    // Reads nothing yet; the photo import's creation error as it is.
    static std::expected<LightroomJob, EngineError> create(Session& s, std::filesystem::path catalog_path,
                                                           bool update_existing);

    LightroomProgress progress() const { return progress_; }
    const std::filesystem::path& catalog_path() const { return catalog_path_; }

    // Once, on any thread; a set `cancel` ends it at its next check. `watch` sees the
    // catalog read's steps.
    std::expected<PreparedLightroom, EngineError> prepare(const base::CancelFlag& cancel,
                                                          const lightroom_catalog::ReadWatch& watch = {});

private:
    LightroomJob() = default;

    std::filesystem::path catalog_path_;
    std::shared_ptr<import::ImportJob> job_;
    LightroomLibraryToken token_;
    std::optional<std::filesystem::path> interop_folder_;
    LightroomProgress progress_;
    bool update_existing_ = false;
};

struct Committed {
    LightroomArchiveFinalization finalization;
    json::Boxed report;
};

// On the session's thread; consumes the preparation, rolling it back when it is refused.
std::expected<Committed, EngineError> commit_prepared(Session& s, PreparedLightroom prepared);

// Catalog photos per batch of a commit in steps: one batch's commit stays short.
inline constexpr std::size_t APPLY_BATCH_PHOTOS = 1000;

// A commit in steps, once the photos are added: `next` on any thread, `commit` on the session's
// thread, one at a time. A batch for a library other than the one the job was made for is
// refused (the rest is dropped). Stopped at any point, `finish` gives the report and the index
// of the batches committed.
class LightroomApply {
public:
    std::expected<lightroom_catalog::ApplyBatch, EngineError> next() { return apply_.next(); }
    bool worked_out() const { return apply_.worked_out(); }
    std::expected<void, EngineError> commit(Session& s, lightroom_catalog::ApplyBatch batch);
    std::size_t total() const { return apply_.total(); }
    std::size_t committed() const { return apply_.committed(); }
    std::expected<Committed, EngineError> finish() const;

private:
    friend std::expected<LightroomApply, EngineError> begin_commit(Session& s, PreparedLightroom prepared,
                                                                   std::size_t per_batch);
    LightroomApply(lightroom_catalog::BatchedApply apply, LightroomLibraryToken token)
        : apply_(std::move(apply)), token_(std::move(token)) {}

    lightroom_catalog::BatchedApply apply_;
    LightroomLibraryToken token_;
};

// The checks and the photo import's commit of `commit_prepared`, then the application started,
// `per_batch` catalog photos at a time.
std::expected<LightroomApply, EngineError> begin_commit(Session& s, PreparedLightroom prepared,
                                                        std::size_t per_batch = APPLY_BATCH_PHOTOS);

// The archive's path in the interop folder; none without a folder or when it was too large
// (then with a warning on the import).
std::expected<std::optional<std::filesystem::path>, EngineError> stage_archive(
    const std::optional<std::filesystem::path>& interop_folder, lightroom_catalog::CatalogImport& import);

// The refusal of "library.importLightroom" with the message, and its cancelled form.
EngineError error(std::string message);
EngineError cancelled();

}  // namespace zorva::engine::lightroom_job
