// The file-reading half of a synchronisation: made from a scan on the session's thread, then
// run on any thread, looking at the disk as it is now rather than as the scan saw it.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sync_job.h"

namespace zorva::engine::sync {
namespace fs = std::filesystem;

namespace {

EngineError sync_work_error(std::string message) { return EngineError(EngineError::Message{std::move(message)}); }

// True when the stat call succeeds, whatever kind of entry is at the path, a folder included;
// nothing is opened.
bool sync_readable(const FileCalls& calls, const std::string& path) {
    struct stat st {};
    return calls.stat(path, st, true) == 0;
}

bool sync_regular_file(const FileCalls& calls, const std::string& path) {
    struct stat st {};
    return calls.stat(path, st, true) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Finds, measures, reads and parses the sidecar in that order, and the first step that fails gives
// the error. A photo with no sidecar comes back as NotFound, so the caller can tell it from one
// that could not be read.
std::expected<sidecar::SidecarData, base::ErrorCause> read_sidecar(const fs::path& photo, SidecarNaming naming,
                                                                   foreign::crs::Target target, const FileCalls& calls) {
    const auto found = sidecar::find_sidecar(photo, naming);
    if (!found) return failure(base::ErrorKind::NotFound, "no XMP sidecar");
    const std::string shown = base::to_valid_utf8(found->native());
    // The error number comes in as an argument, so it is fixed before strerror and the formatting
    // can change errno.
    const auto system_failure = [&](int err) {
        return std::unexpected(base::ErrorCause::of_errno(err, fmt::format("{}: {}", shown, std::strerror(err))));
    };
    struct stat st {};
    if (calls.stat(*found, st, true) != 0) return system_failure(errno);
    // Checked before the text is loaded, so an oversized file never fills memory; one of exactly
    // SIDECAR_LIMIT bytes still passes.
    if (static_cast<std::uint64_t>(st.st_size) > SIDECAR_LIMIT)
        return failure(base::ErrorKind::TooLarge, fmt::format("{}: too large for an XMP sidecar", shown));
    std::ifstream in(*found, std::ios::binary);
    if (!in) return system_failure(errno);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return failure(base::ErrorKind::Io, fmt::format("{}: could not be read", shown));
    auto data = sidecar::parse_sidecar(text, target);
    if (!data) return std::unexpected(prefixed(shown, std::move(data.error())));
    return std::move(*data);
}

// Goes through imports, moves, removals and sidecars in that order, handing each result to `emit`.
// A false from `emit` ends the run, later steps included.
void SyncWork::run(SyncProgress& progress, const Emit& emit) && {
    progress.work_done.store(0);
    // Import paths count only when there is an import job: 3 of them with 2 moved, 1 missing and 4
    // sidecars make 10.
    progress.work_total.store((import ? import_paths.size() : 0) + moved.size() + missing.size() + sidecars.size());
    const base::CancelFlag& cancel = *progress.scan.cancel;

    if (import) {
        const std::size_t batch = import::batch_size();
        for (std::size_t at = 0; at < import_paths.size(); at += batch) {
            if (cancel.load()) return;
            // The last batch may be short: 10 paths in batches of 4 go as 4, 4 and 2. Without the
            // min, subspan would reach past the end.
            const std::size_t n = std::min(batch, import_paths.size() - at);
            auto prepared = import->prepare_files(std::span(import_paths).subspan(at, n), cancel);
            progress.work_done.fetch_add(n);
            if (!emit(ImportStep{std::move(prepared)})) return;
        }
    }

    // A folder gone or unreadable since the scan says nothing about its photos.
    const bool listable = (!moved.empty() || !missing.empty()) && calls.list(folder).has_value();

    if (cancel.load()) return;
    RelinkStep relink;
    // A photo is relinked only if its new path is still a regular file and nothing answers at the
    // old one; if the old file came back, the photo keeps its path.
    if (listable)
        for (const auto& m : moved)
            if (sync_regular_file(calls, m.to) && !sync_readable(calls, m.from)) relink.moves.emplace_back(m.id, m.to);
    // Counts every moved file, also those left out above, so that the progress can still reach its
    // total.
    progress.work_done.fetch_add(moved.size());
    if (!relink.moves.empty() && !emit(std::move(relink))) return;

    if (cancel.load()) return;
    RemoveStep remove;
    if (listable)
        for (const auto& m : missing)
            if (!sync_readable(calls, m.path)) remove.ids.push_back(m.id);
    progress.work_done.fetch_add(missing.size());
    if (!remove.ids.empty() && !emit(std::move(remove))) return;

    MetadataStep metadata;
    for (const auto& entry : sidecars) {
        // Breaks rather than returns, so the sidecars read before a cancel are still emitted
        // below.
        if (cancel.load()) break;
        // A failed read is kept as its error beside the photo's id and does not stop the others.
        metadata.reads.push_back({entry.id, entry.path, read_sidecar(entry.path, entry.naming, entry.target, calls)});
        progress.work_done.fetch_add(1);
    }
    if (!metadata.reads.empty()) emit(std::move(metadata));
}

std::expected<SyncJob, EngineError> SyncJob::start(Session& s, FolderChanges changes, const SyncOptions& options) {
    if (changes.offline)
        return std::unexpected(sync_work_error(
            fmt::format("{} is not there (moved, renamed, or on a disk that isn't connected)", changes.path)));
    SyncJob job;
    SyncWork& work = job.work;
    work.folder = changes.path;
    work.calls = s.file_calls;
    if (options.import_new && !changes.fresh.empty()) {
        // Replaces the session's whole cache, before the import job is created from that session;
        // the other branch only adds paths the session doesn't hold yet.
        s.probe_cache = std::move(changes.probes);
        auto made = import::ImportJob::create(s, import::ImportOptions{});
        if (!made) return std::unexpected(std::move(made.error()));
        work.import = std::move(*made);
        for (const auto& c : changes.fresh) work.import_paths.push_back(c.path);
    } else {
        for (auto& [path, cached] : changes.probes) s.probe_cache.try_emplace(path, std::move(cached));
    }
    if (options.read_metadata) {
        std::vector<catalog::model::PhotoId> ids;
        for (const auto& m : changes.metadata) ids.push_back(m.id);
        // `ids`, `namings` and `changes.metadata` share one index, so a photo gone from the
        // catalog is skipped in the loop below and never taken out of `ids`.
        const auto namings = sidecar::namings_in(s.library.catalog, s.library.prefs.sidecar_naming, ids);
        for (std::size_t i = 0; i < changes.metadata.size(); ++i)
            if (const auto* photo = s.library.catalog.find_photo(ids[i]))
                work.sidecars.push_back(
                    {ids[i], changes.metadata[i].path, namings[i], foreign::crs::Target::for_photo(*photo)});
    }
    // A list whose option is off stays empty, and `run` then emits no step for it.
    if (options.relink_moved) work.moved = std::move(changes.moved);
    if (options.remove_missing) work.missing = std::move(changes.missing);

    SyncCommit& commit = job.commit;
    // With an import, the job's own time is used, so the work and the commit agree on it.
    commit.import_time_ = work.import ? work.import->import_time : s.now();
    if (work.import) {
        commit.commit_job_.options = work.import->options;
        commit.commit_job_.calls = work.import->calls;
        commit.commit_job_.import_time = commit.import_time_;
    }
    commit.token_ = s.library.token;
    return job;
}

}  // namespace zorva::engine::sync
