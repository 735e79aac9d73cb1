/*
 * Brings a Lightroom catalog into the open library in two halves: a slow one that needs no session
 * and a short one that changes it. LightroomJob::create copies what it needs from the session,
 * prepare reads the catalog and probes the photo files, and begin_commit adds the files and starts
 * an apply that runs in batches. A token taken at creation travels through every step and is
 * compared with the session before it is changed. The index of the import is handed back as a
 * finalization, which import runs only after a persistent library has been saved.
 */
#include "zorva/engine/migrate/lightroom_job.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/import/commit.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/migrate/lightroom_apply.h"
#include "zorva/engine/migrate/lightroom_archive.h"
#include "zorva/foreign/catalog_rows.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace zorva::engine::lightroom_job {

namespace fs = std::filesystem;
namespace lc = lightroom_catalog;

namespace {

constexpr std::string_view INTEROP = "Interop";
constexpr std::string_view INDEX_NAME = "lightroom-index.json";
// The end of each stage's share of the whole, in single precision as the bar shows it.
constexpr float CATALOG_SHARE = 0.05f;
constexpr float PROBE_END = 0.90000004f;
// Together with PROBE_END this makes 1, so the bar ends full.
constexpr float LAST_SHARE = 0.09999996f;

// Shared, so that a copy of the progress sees the same count as the job that raises it.
Counter counter() { return std::make_shared<std::atomic<std::uint64_t>>(0); }

// Empty for a library that is not persistent or has no folder. Such a library gets neither an
// archive nor an index file.
std::optional<fs::path> open_folder(const Session& s) {
    const auto& storage = s.library.storage;
    if (storage && storage->persistent && !storage->folder.empty()) return storage->folder;
    return std::nullopt;
}

// Compares the text of the paths and does not ask the disk, so links and ".." are not resolved.
// "/a/./b/" equals "/a/b". The root is dropped from the parts, which is why is_absolute is
// compared too: "/a/b" and "a/b" differ.
bool same_folder(const fs::path& a, const fs::path& b) {
    auto parts = [](const fs::path& p) {
        std::vector<std::string> out;
        for (const auto& part : p)
            if (!part.empty() && part != "/" && part != ".") out.push_back(part.string());
        return std::make_pair(p.is_absolute(), out);
    };
    return parts(a) == parts(b);
}

namespace zm = catalog::model;

// The shape each photo's record is expected to take in the apply step: a new photo's from its
// probe, one that the catalog's row makes for an original not added, a virtual copy its
// master's. Photos that may match a record of the library have none.
lc::Shapes expected_shapes(const lc::CatalogImport& read, const import::Prepared& prepared,
                           const std::set<std::string, std::less<>>& unavailable) {
    // The keys and the pointers refer to items inside prepared, which must stay unchanged while
    // the map is in use.
    std::unordered_map<std::string_view, const ProbeInfo*> probes;
    for (const auto& item : prepared.items)
        if (const auto* add = std::get_if<import::AddItem>(&item)) probes.emplace(add->file.source, &add->file.probe);
    lc::Shapes shapes;
    for (const lc::CatalogPhoto& p : read.photos) {
        // Virtual copies wait for the second loop, which needs the shapes of their masters.
        if (p.master() != 0) continue;
        zm::Photo record;
        // The probes are looked up by the path as the catalog spells it, the unavailable ones
        // below by its normalised form.
        if (const auto it = probes.find(p.original_path); it != probes.end()) {
            const ProbeInfo& probe = *it->second;
            // The id 0 is a placeholder. The record is thrown away once its shape has been taken.
            record = zm::Photo::create(zm::PhotoId{0}, zm::Source::file(p.original_path), "", probe.format, probe.width,
                                       probe.height, "");
            record.kind = probe.raw ? zm::MediaKind::Raw : zm::MediaKind::Image;
            record.meta.camera = probe.meta.camera;
            record.set_preview_only(probe.preview_reason);
        } else if (unavailable.contains(lc::normalised_path(p.original_path))) {
            // Without a probe, the format and the size come from the catalog's own row.
            const std::string format(foreign::catalog_rows::text(p.image, "fileFormat"));
            record = zm::Photo::create(zm::PhotoId{0}, zm::Source::file(p.original_path), "", format,
                                       lc::catalog_size(p.image, "fileWidth"), lc::catalog_size(p.image, "fileHeight"), "");
            if (lc::catalog_raw_format(format)) record.kind = zm::MediaKind::Raw;
        } else {
            continue;
        }
        shapes.emplace(p.id_local, lc::RecordShape::of(record));
    }
    // A pass of its own, because the catalog may list a copy before its master. A copy whose
    // master has no shape gets none either.
    for (const lc::CatalogPhoto& p : read.photos)
        if (const std::int64_t master = p.master(); master != 0)
            if (const auto it = shapes.find(master); it != shapes.end()) shapes.emplace(p.id_local, it->second);
    return shapes;
}

}  // namespace

EngineError error(std::string message) { return lc::error(std::move(message)); }

// Keeps only the text of the lightroom error and wraps it as a plain message.
EngineError cancelled() { return EngineError(EngineError::Message{error(std::string(lc::CANCELLED)).message()}); }

// The stage is not stored but worked out from the counters. They are read one by one with relaxed
// order, so the values may stem from slightly different moments. That is enough for a display, but
// nothing should be decided on it.
LightroomProgress::Step LightroomProgress::step() const {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (!adding_files->load(relaxed)) return {catalog_done->load(relaxed), LightroomStage::Catalog, catalog_total->load(relaxed)};
    const std::uint64_t probed = probe_done->load(relaxed), to_probe = probe_total->load(relaxed);
    const std::uint64_t files = files_done->load(relaxed);
    // Both counts are zero between the switch to adding files and the first count of the probing.
    // Without the second test the bar would jump to AddPhotos for that moment. With 10 of 40
    // probed the stage is ReadPhotos, with 40 of 40 AddPhotos.
    if (probed < to_probe || (to_probe == 0 && files == 0)) return {probed, LightroomStage::ReadPhotos, to_probe};
    return {files, LightroomStage::AddPhotos, files_total->load(relaxed)};
}

float LightroomProgress::fraction() const {
    const Step s = step();
    // A total of zero means nothing has been counted yet and gives 0 instead of a division by
    // zero. The cap keeps a count that runs past its total inside its stage's share.
    const float f = s.total == 0 ? 0.0f : std::min(1.0f, static_cast<float>(s.done) / static_cast<float>(s.total));
    switch (s.stage) {
        case LightroomStage::Catalog: return CATALOG_SHARE * f;
        // With 20 of 40 files probed this is 0.05 + 0.85 * 0.5, or 0.475.
        case LightroomStage::ReadPhotos: return CATALOG_SHARE + 0.85f * f;
        case LightroomStage::AddPhotos: return PROBE_END + LAST_SHARE * f;
    }
    return 0.0f;
}

LightroomLibraryToken LightroomLibraryToken::of(const Session& s) { return {open_folder(s), s.library.token}; }

// The generation tells apart two libraries opened one after the other, the folder one that moved.
// Without a folder on both sides the generation alone decides.
bool LightroomLibraryToken::matches(const Session& s) const {
    if (generation != s.library.token) return false;
    const auto now = open_folder(s);
    if (folder.has_value() != now.has_value()) return false;
    return !folder || same_folder(*folder, *now);
}

void PreparedLightroom::rollback() {
    // The job's own calls are passed where there is a job, as prepare does when it is cancelled.
    if (job) prepared.rollback(job->calls);
    else prepared.rollback();
}

// Does nothing and succeeds when the path or the bytes are absent, as for a library without a
// folder.
std::expected<void, EngineError> LightroomArchiveFinalization::finish() && {
    if (!index_path || !index_bytes) return {};
    // Checked before the write, so an index that is too large leaves the file on disk as it was.
    if (index_bytes->size() > lc::INDEX_LIMIT) return std::unexpected(error("Lightroom import index exceeds 16 MiB"));
    if (auto written = fsx::replace(*index_path, *index_bytes); !written)
        return std::unexpected(error(written.error().message()));
    return {};
}

// Everything prepare needs from the session is taken here, as prepare is not given one. The import
// job is shared, because the PreparedLightroom goes on using it for the commit.
std::expected<LightroomJob, EngineError> LightroomJob::create(Session& s, fs::path catalog_path, bool update_existing) {
    auto job = import::ImportJob::create(s, import::ImportOptions{});
    if (!job) return std::unexpected(std::move(job.error()));
    LightroomJob out;
    out.catalog_path_ = std::move(catalog_path);
    out.job_ = std::make_shared<import::ImportJob>(std::move(*job));
    out.token_ = LightroomLibraryToken::of(s);
    // Left empty without a library folder, which makes prepare skip the archive and load no index
    // file.
    if (out.token_.folder) out.interop_folder_ = *out.token_.folder / INTEROP;
    const auto& counters = out.job_->counters;
    // The values go in by position and must follow the order of the members. The middle four are
    // the import job's own counters, so its work moves the bar directly.
    out.progress_ = {counter(),         counter(),         counters.to_probe, counters.probed,
                     counters.found,    counters.decided,  std::make_shared<std::atomic<bool>>(false)};
    out.update_existing_ = update_existing;
    return out;
}

// Tells three outcomes apart: an error ends the import, an empty result only adds a warning to it,
// and a path is passed on. No folder counts as success without a path.
std::expected<std::optional<fs::path>, EngineError> stage_archive(const std::optional<fs::path>& interop_folder,
                                                                  lc::CatalogImport& import) {
    if (!interop_folder) return std::optional<fs::path>();
    auto stored = lightroom_archive::store_best_effort(*interop_folder, import);
    if (!stored) return std::unexpected(lc::error(std::move(stored.error())));
    if (!*stored) import.warnings.emplace_back(ARCHIVE_SKIPPED);
    return std::move(*stored);
}

// Can run away from the session's thread, as it touches only the job's own state. A cancel is
// looked for between the long steps, and the flag is also handed into them.
std::expected<PreparedLightroom, EngineError> LightroomJob::prepare(const base::CancelFlag& cancel,
                                                                    const lc::ReadWatch& watch) {
    const auto is_cancelled = [&] { return cancel.load(std::memory_order_relaxed); };
    if (is_cancelled()) return std::unexpected(cancelled());
    auto read = lc::read_with_progress(catalog_path_, cancel, *progress_.catalog_total, *progress_.catalog_done, watch);
    // A read stopped by the flag fails as well, so the flag is asked first. Otherwise a cancel
    // would show up as an error of the catalog.
    if (!read) return std::unexpected(is_cancelled() ? cancelled() : lc::error(std::move(read.error())));
    if (auto valid = lc::validate(*read); !valid) return std::unexpected(lc::error(std::move(valid.error())));
    if (is_cancelled()) return std::unexpected(cancelled());

    std::set<std::string, std::less<>> seen, unavailable;
    std::vector<std::string> paths;
    for (const lc::CatalogPhoto& photo : read->photos) {
        if (is_cancelled()) return std::unexpected(cancelled());
        if (photo.master() != 0) continue;  // a virtual copy comes with its master
        std::string key = lc::normalised_path(photo.original_path);
        // Photos whose paths normalise to the same key are one file. The first of them decides
        // whether it is added or unavailable, and the others are passed over.
        if (!seen.insert(key).second) continue;
        std::error_code ec;
        // The original must have opened during the read and still be a regular file now. With the
        // error code, a failing lookup gives false instead of throwing, and the photo lands in
        // unavailable.
        if (photo.original_access.state == lc::OriginalAccess::State::Opened &&
            fs::is_regular_file(photo.original_path, ec))
            paths.push_back(photo.original_path);
        else
            unavailable.insert(std::move(key));
    }
    progress_.catalog_done->fetch_add(1, std::memory_order_relaxed);
    // From here step() leaves the Catalog stage.
    progress_.adding_files->store(true, std::memory_order_relaxed);
    progress_.files_total->fetch_add(paths.size(), std::memory_order_relaxed);

    import::Prepared prepared = job_->prepare_files(paths, cancel);
    // What the commit would convert on the session's thread, converted here.
    lc::Ahead ahead = is_cancelled() ? lc::Ahead{} : lc::work_ahead(*read, expected_shapes(*read, prepared, unavailable), cancel);
    // By now prepared may hold work that has to be undone, so this cancel rolls back, unlike the
    // ones above.
    if (is_cancelled()) {
        prepared.rollback(job_->calls);
        return std::unexpected(cancelled());
    }
    // Needs the import before it is moved into the result, and may add a warning to it.
    auto archive = stage_archive(interop_folder_, *read);
    if (!archive) return std::unexpected(std::move(archive.error()));
    std::optional<fs::path> index_file;
    if (interop_folder_) index_file = *interop_folder_ / INDEX_NAME;
    auto index = lc::load_index(index_file);
    if (!index) return std::unexpected(std::move(index.error()));

    PreparedLightroom out;
    out.import = std::move(*read);
    out.job = job_;
    out.prepared = std::move(prepared);
    out.import_time = job_->import_time;
    out.staged_archive = std::move(*archive);
    out.token = token_;
    out.unavailable = std::move(unavailable);
    out.index = std::move(*index);
    out.ahead = std::move(ahead);
    out.update_existing = update_existing_;
    // A cancel that arrives after the last check does not fail here. It is noted, and begin_commit
    // rolls back.
    out.cancelled = is_cancelled();
    return out;
}

// Takes the prepared import by value, so it is used up however this ends. Its job must be set.
std::expected<LightroomApply, EngineError> begin_commit(Session& s, PreparedLightroom p, std::size_t per_batch) {
    if (p.cancelled) {
        p.rollback();
        return std::unexpected(cancelled());
    }
    // Another library may have been opened while the files were prepared, and the photos must not
    // end up in that one.
    if (!p.token.matches(s)) {
        p.rollback();
        return std::unexpected(error(std::string(OTHER_LIBRARY)));
    }
    if (s.nesting_depth() != 0) s.skip_sidecar = true;
    // Taken before the files are added, so that the undo entries of that step lie above the mark.
    // With 7 entries on the stack the mark is 7.
    const std::size_t mark = s.library.stacks.undo.size();
    // The catalog may have changed since the files were checked against it.
    p.prepared.revalidate_add(s.library.catalog, p.job->calls);
    // What the probing did not use goes back, beside what the session learnt meanwhile.
    for (auto& [path, cached] : p.job->probe_cache) s.probe_cache.insert_or_assign(path, std::move(cached));
    p.job->probe_cache.clear();
    // This is the import's function, not the one of the same name below.
    auto report = import::commit_prepared(s, *p.job, p.import_time, std::move(p.prepared));
    if (!report) return std::unexpected(std::move(report.error()));

    lc::ApplyInput input;
    input.report = std::move(*report);
    input.staged_archive = std::move(p.staged_archive);
    input.index = std::move(p.index);
    input.unavailable = std::move(p.unavailable);
    input.undo_mark = mark;
    input.update_existing = p.update_existing;
    input.ahead = std::move(p.ahead);
    auto started = lc::BatchedApply::start(s, std::move(p.import), std::move(input), per_batch);
    if (!started) return std::unexpected(std::move(started.error()));
    return LightroomApply(std::move(*started), std::move(p.token));
}

// The library can change between two batches, so the token is compared for every batch and not
// only at the start.
std::expected<void, EngineError> LightroomApply::commit(Session& s, lc::ApplyBatch batch) {
    if (!token_.matches(s)) return std::unexpected(error(std::string(OTHER_LIBRARY)));
    if (s.nesting_depth() != 0) s.skip_sidecar = true;
    return apply_.commit(s, std::move(batch));
}

// Builds the report and the text of the index but writes nothing. The caller has to run the
// finalization, after saving the library.
std::expected<Committed, EngineError> LightroomApply::finish() const {
    lc::AppliedImport applied = apply_.finish();
    Committed out;
    out.report = std::move(applied.report);
    if (token_.folder) {
        auto bytes = lc::index_text(applied.index);
        if (!bytes) return std::unexpected(error(bytes.error().message()));
        out.finalization.index_path = *token_.folder / INTEROP / INDEX_NAME;
        out.finalization.index_bytes = std::move(*bytes);
    }
    return out;
}

std::expected<Committed, EngineError> commit_prepared(Session& s, PreparedLightroom p) {
    // All of it as one batch.
    const std::size_t photos = p.import.photos.size();
    // The number of photos is read beforehand because p is moved away here.
    auto apply = begin_commit(s, std::move(p), photos);
    if (!apply) return std::unexpected(std::move(apply.error()));
    auto batch = apply->next();
    if (!batch) return std::unexpected(std::move(batch.error()));
    if (auto done = apply->commit(s, std::move(*batch)); !done) return std::unexpected(std::move(done.error()));
    return apply->finish();
}

}  // namespace zorva::engine::lightroom_job
namespace zorva::engine::lightroom_catalog {

// A session with its own lightroom handler leaves the whole import to it. Otherwise all steps run
// here one after the other, and the call returns when they are done.
std::expected<nlohmann::json, EngineError> import(Session& session, const std::filesystem::path& path,
                                                  bool update_existing) {
    if (session.lightroom) return session.lightroom->import(session, path, update_existing);
    auto job = lightroom_job::LightroomJob::create(session, path, update_existing);
    if (!job) return std::unexpected(std::move(job.error()));
    // Nothing sets this flag, so the import cannot be cancelled on this path.
    const base::CancelFlag never{false};
    auto prepared = job->prepare(never);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto committed = lightroom_job::commit_prepared(session, std::move(*prepared));
    if (!committed) return std::unexpected(std::move(committed.error()));
    // The library is saved before the index is written. If saving fails, the index on disk does
    // not speak of photos that the saved library lacks.
    if (session.library.storage && session.library.storage->persistent)
        if (auto saved = LibraryFiles{session}.persist(); !saved) return std::unexpected(std::move(saved.error()));
    if (auto finished = std::move(committed->finalization).finish(); !finished)
        return std::unexpected(std::move(finished.error()));
    return std::move(committed->report.get());
}

}  // namespace zorva::engine::lightroom_catalog
