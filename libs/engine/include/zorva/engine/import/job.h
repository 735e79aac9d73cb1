#pragma once
// One import carried from the session's thread through its steps: what the user chose, a
// copy of the catalog and the session's probes taken out with it, the destination of copies
// and moves, and the counters another thread reads for progress. Built once from the session,
// then used on one thread at a time without touching the session again.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/base/parallel.h"
#include "zorva/engine/error.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/cache.h"
#include "zorva/engine/import/expand.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/import/record/record.h"
#include "zorva/engine/files/sidecar_naming.h"

namespace zorva::engine::import {

struct Plan;

// The highest first number of the rename sequence.
inline constexpr std::uint64_t MOST_RENAME_START = 1'000'000'000;

// Progress shared with the thread that shows it.
struct ImportCounters {
    std::shared_ptr<std::atomic<std::uint64_t>> found = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> decided = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> to_probe = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<std::uint64_t>> probed = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// A file the library holds: its photo and whether that is a local photo.
struct HeldPath {
    catalog::model::PhotoId photo;
    bool local = false;
};

struct ImportJob {
    ImportOptions options;
    std::string import_time;  // "YYYY-MM-DDTHH:MM:SS", UTC, for every photo of the job
    std::optional<std::filesystem::path> library_folder;  // the open library's, when on disk
    std::optional<std::filesystem::path> destination;     // of copies and moves
    // The catalog as it was when the job was built; the first preparation turns it into the
    // two indexes.
    std::optional<catalog::Catalog> snapshot;
    bool ignore_deleted = false;
    std::unordered_map<std::string, HeldPath> path_index;  // by path key
    // By content hash text; no photo for a file added earlier in this import.
    std::unordered_map<std::string, std::optional<catalog::model::PhotoId>> content_index;
    ProbeCache probe_cache;  // taken out of the session; reused entries leave it
    ImportCounters counters;
    std::shared_ptr<const files::Prober> prober;
    std::shared_ptr<const files::FileReader> source_hook;  // handed unchanged to the transfers
    std::uint64_t rename_counter = 1;
    SidecarNaming sidecar_naming = SidecarNaming::Stem;
    ImportMode mode = ImportMode::Add;  // as run: a copy or move without a library on disk adds
    FileCalls calls = FileCalls::system();  // the session's, for the copies and moves
    DngWriter write_dng;                    // "Copy as DNG"; set by create
    // The record of the files under way beside the library, for a copy or move into a library
    // on disk; each prepared batch shares it.
    std::shared_ptr<ImportRecord> record;

    // The job for the options, or why they can't run: "browsing a folder never moves its
    // files", "copying or moving needs a destination folder or an open library". Nothing of
    // the session changes on a refusal; otherwise its probe cache is taken.
    static std::expected<ImportJob, EngineError> create(Session& s, ImportOptions options);

    // The files of the paths, leaving out the library folder; counted as found.
    Expanded expand(std::span<const std::string> paths);

    // Decides every file of one batch: duplicates by path, then (probed) by content, local
    // photos adopted, sidecars read, and the copies and moves carried out. The indexes, the
    // rename counter and the counters carry over to the next batch. Once `cancel` is set no
    // further file is decided; what was planned still runs (and stops early itself).
    Prepared prepare_files(std::span<const std::string> files, const base::CancelFlag& cancel);
    // Runs the waiting transfers and appends the plan's items in order, each transfer's
    // result where its file was decided; the plan is left empty.
    void run_plan(Plan& plan, std::vector<PreparedItem>& into, const base::CancelFlag& cancel);
};

// The files of an import's paths a batch at a time, for a worker that prepares each batch as
// it comes: a source is read only when the files found so far don't fill the next batch, so
// the first batch is ready before the last source is looked at. Together the batches are the
// files of `ImportJob::expand` cut in order; each source's files count as found when it is
// read.
class FileBatches {
public:
    FileBatches(const ImportJob& job, std::vector<std::string> paths, std::size_t batch_files);
    // The next batch (the last may be shorter); empty once every file was given. Once `cancel`
    // is set no further source is read.
    std::vector<std::string> next(const base::CancelFlag& cancel);

private:
    std::vector<std::string> paths_;
    std::size_t next_path_ = 0;
    std::size_t batch_files_;
    SourceExpander expander_;
    std::vector<std::string> pending_;
    std::size_t given_ = 0;  // of `pending_`, those already handed out
    std::shared_ptr<std::atomic<std::uint64_t>> found_;
};

}  // namespace zorva::engine::import
