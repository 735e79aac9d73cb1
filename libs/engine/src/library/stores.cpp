// Installing an opened library into the session, keeping its journal fed, and closing it.

#include "zorva/engine/library/stores.h"

#include <system_error>

#include <fmt/format.h>

#include "library/log_target.h"
#include "zorva/base/log.h"
#include "zorva/catalog/local/forget.h"
#include "cmd/files/trash_record.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/import/record/record.h"
#include "zorva/engine/import/record/recovery.h"
#include "zorva/engine/library/storage.h"
#include "zorva/engine/library/presets_file.h"
#include "zorva/engine/library/settings.h"
#include "zorva/engine/cmd/library/previews.h"
#include "zorva/engine/library/thumbs_tidy.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/files/sidecars.h"
#include "zorva/engine/files/sidecar.h"
#include "zorva/preview/cache.h"
#include "zorva/engine/files/file_moves.h"

namespace zorva::engine {
namespace {


void log_error(const std::string& text) { base::log::error(LIBRARY_LOG, text); }

// The catalog is written: the imports' committed batches need no settling at a next opening.
void settle_imports(library::Storage& lib) {
    // A record that is still pending after settling stays in the list and is settled again at the
    // next call.
    for (const auto& record : lib.import_records) record->settle();
    std::erase_if(lib.import_records, [](const auto& record) { return !record->pending(); });
}

// 0 means the default of 2 GiB.
std::uint64_t thumbnail_cache_bytes(std::uint32_t mb) {
    // Both operands are widened to 64 bits before the shift: 4096 MB is 1 << 32 bytes, which 32
    // bits can't hold. 512 gives 536870912 bytes.
    return mb == 0 ? std::uint64_t{2} << 30 : std::uint64_t{mb} << 20;
}

// Does nothing for a cache without a disk part. A start that fails with std::system_error costs
// only the tidying: it is logged as a warning and the opening goes on.
void start_tidying_if_needed(const Activity& activity, const std::shared_ptr<preview::PreviewCache>& cache) {
    const auto& disk = cache->disk();
    if (!disk || !disk->needs_tidying()) return;
    try {
        library::start_thumbnail_tidying(activity, cache);
    } catch (const std::system_error& e) {
        base::log::warn(LIBRARY_LOG, fmt::format("thumbnail cache: could not be tidied: {}", e.what()));
    }
}

}  // namespace

namespace library {

// Counts the journals opened by this process. Relaxed order is enough, as each opening needs
// nothing more than a number of its own.
std::atomic<std::uint64_t> LOADS{0};

// A compaction error ends up in the log and in last_error, not with the caller. unsaved_error is
// left alone, because a failed compaction leaves the queue as it was.
void poll_compaction(Storage& library) {
    if (!library.journal) return;
    if (auto polled = library.journal->poll(); !polled) {
        const auto& error = polled.error().message();
        log_error(fmt::format("library: compaction: {}", error));
        library.last_error = fmt::format("compaction: {}", error);
    }
}

}  // namespace library

// Writes a snapshot that also covers the first count queued changes the journal could not append;
// 0 asks for a plain snapshot. The caller must have checked that storage and journal exist.
// append_failure is used just for the wording of the error.
std::expected<void, EngineError> LibraryFiles::save_unlogged(std::size_t count, std::optional<EngineError> append_failure) {
    auto& journal = *session_.library.storage->journal;
    const auto before = journal.seq();
    auto snapshot = journal.snapshot_with_unlogged(session_.library.catalog, count);
    // The journal's sequence number decides whether the changes count as saved, not the snapshot's
    // result. With seq 40 and 3 changes, 43 afterwards clears the queue and the retry state even
    // if the snapshot reports an error.
    if (count > 0 && journal.seq() == before + count) {
        base::log::info(LIBRARY_LOG, fmt::format("library: {} queued change(s) saved in the closing snapshot", count));
        session_.library.queued.clear();
        session_.library.storage->unsaved_error.reset();
        session_.library.storage->retry_at.reset();
        session_.library.storage->last_error.reset();
    }
    if (snapshot) {
        // A queue that isn't empty may hold changes the snapshot lacks, so the import records then
        // stay pending.
        if (session_.library.queued.empty()) settle_imports(*session_.library.storage);
        return {};
    }
    const auto* not_saved = append_failure ? append_failure->get_if<EngineError::NotSaved>() : nullptr;
    // Nothing was taken over, so both reasons are told: why the append failed and why the snapshot
    // failed. In other cases the snapshot's own error is returned.
    if (not_saved && journal.seq() == before) {
        return std::unexpected(
            EngineError::NotSaved{fmt::format("{}; snapshot: {}", not_saved->message, snapshot.error().message())});
    }
    return std::unexpected(std::move(snapshot.error()));
}

// Brings the open library to rest: sidecars first, then a running snapshot, then the interaction,
// then the queue. The interaction ends before the queue is tested, so that changes its end leaves
// there are written too. A failed wait is logged and doesn't stop the rest.
std::expected<void, EngineError> LibraryFiles::settle_library() {
    Sidecars{session_}.settle();
    if (!session_.library.storage || !session_.library.storage->journal) return {};
    const auto wait = [&] {
        if (auto waited = session_.library.storage->journal->wait(); !waited)
            log_error(fmt::format("library: {}", waited.error().message()));
    };
    wait();
    (void)DevelopEdits{session_}.end_interaction();
    if (session_.library.queued.empty()) return {};
    auto persisted = persist();
    // The persist may have started a snapshot; none may run while the folder is read again.
    wait();
    // A failed append isn't final: the whole queue is offered to a snapshot, and an error is
    // returned only if that fails as well.
    if (persisted) return {};
    return save_unlogged(session_.library.queued.size(), std::move(persisted.error()));
}

// Works in three stages: settle the old library, build the new one aside, then switch. An error
// can be returned only before the switch, and the session then still has its old library. The lock
// is moved from just when the storage is filled, so after an error the caller still holds it.
std::expected<void, EngineError> LibraryFiles::open_stores(library::LibraryStores stores, bool seed_demo,
                                                      std::optional<catalog::lock::LibraryLock>&& lock) {
    // The library open now keeps everything its user was told is saved or will be retried:
    // what it still holds in memory is written before anything is switched (the same folder
    // may be opened again below, and must be read with those changes).
    if (auto settled = settle_library(); !settled) return settled;

    // Built aside: nothing of the session changes until every step that can fail is done.
    auto opened = catalog::journal::Journal::open(std::move(stores.journal_store));
    if (!opened) return std::unexpected(std::move(opened.error()));
    const auto load = library::LOADS.fetch_add(1, std::memory_order_relaxed);
    // The load number fills the upper 32 bits of the op count. The first load starts at 1 << 32,
    // which is 4294967296, and the second at 8589934592, so counts of two loads stay apart as long
    // as a load makes fewer than 2^32 ops.
    opened->catalog.set_op_count((load + 1) << 32);
    // The seeding changes the catalog directly, with no queue behind it that persist could write.
    // The snapshot is what puts the demo content into the journal, and it can still fail here
    // without touching the session.
    if (seed_demo && opened->report.new_library) {
        demo::seed_catalog(opened->catalog);
        if (auto written = opened->journal.snapshot(opened->catalog); !written)
            return std::unexpected(std::move(written.error()));
    }

    // The switch. The sidecar moves of the old library's undo and redo steps stay to be
    // completed; everything else of it goes with it, in one piece.
    for (auto* steps : {&session_.library.stacks.undo, &session_.library.stacks.redo})
        for (auto& step : *steps)
            for (auto& move : step.sidecars) session_.pending_sidecars.push_back(std::move(move));
    session_.denoise.library_changed();
    session_.faces.library_changed();
    // The old library's face files save themselves now, while its lock is held.
    session_.library.face_files = {};
    LibraryState next;
    next.catalog = std::move(opened->catalog);
    // The built-in presets stay for the session's whole life; the library's own are read below.
    next.presets = std::move(session_.library.presets);
    next.sources.set_thumbnail_bytes(session_.media.thumbnail_bytes());
    // A library that isn't persistent gets no folder for smart previews, and below no disk cache
    // either.
    if (stores.persistent) next.sources.smart_previews_dir = stores.folder / "Smart Previews";
    session_.library = std::move(next);

    // Read after the switch, so that the call meets the new library's state, and before the cache
    // size is taken from the prefs. The store is passed along because the new storage isn't
    // installed yet.
    auto settings = library::read_settings(session_, *stores.settings_store, stores.persistent);

    if (stores.persistent) {
        session_.media.attach_disk_cache(stores.folder / "thumbs", thumbnail_cache_bytes(session_.library.prefs.cache_mb));
        start_tidying_if_needed(session_.activity, session_.media.preview_cache());
    }

    std::vector<std::string> warnings;
    // A lock that could not be had doesn't stop the opening; it puts a warning ahead of those from
    // the settings. With no lock given there is no warning.
    if (lock && !lock->locked()) warnings.emplace_back(library::LOCK_WARNING);
    for (auto& w : settings.warnings) warnings.push_back(std::move(w));

    // Filled completely before it enters the session. The folder and the settings store are moved
    // from here, so the steps that need them from stores have to come earlier.
    library::Storage installed;
    installed.folder = std::move(stores.folder);
    installed.settings_store = std::move(stores.settings_store);
    installed.persistent = stores.persistent;
    installed.presets_saved = std::move(settings.presets_saved);
    installed.saved_view = std::move(settings.saved_view);
    installed.warnings = std::move(warnings);
    installed.keep_unwritten = std::move(settings.keep_unwritten);
    installed.load_report = std::move(opened->report);
    installed.journal.emplace(std::move(opened->journal));
    installed.lock = std::move(lock);
    session_.library.storage = std::move(installed);
    // These steps take the whole session, so they wait until catalog and storage both belong to
    // the new library.
    FileMoves{session_}.reconcile();
    session_.library.storage->interrupted = import::recover_interrupted(session_);
    cmd::trash::finish_interrupted(session_);

    // 0 turns the forgetting off. If photos were forgotten, compact_soon writes the queue and
    // starts a snapshot; if none were, or the call failed, a plain persist writes what is queued.
    // A write error is logged, since the library is already open.
    if (session_.library.prefs.forget_local_days != 0) {
        auto forgot = forget_local(false, session_.library.prefs.forget_local_days);
        if (forgot && !forgot->forget.empty()) {
            compact_soon();
        } else if (auto persisted = persist(); !persisted) {
            log_error(fmt::format("library: {}", persisted.error().message()));
        }
        if (forgot && session_.library.storage) session_.library.storage->forgot_local = std::move(*forgot);
    }

    if (session_.library.storage->persistent)
        if (auto refresh = cmd::previews::refresh_stale_smart_previews(session_)) refresh->detach();
    return {};
}

// Appends the whole queue to the journal, then does the work that relies on it being written: move
// intents, import records, compaction, presets. A failed append returns at once and leaves the
// queue and that work for a later call. Errors after the append are logged and don't make the call
// fail. Without a journal it succeeds and the queue stays.
std::expected<void, EngineError> LibraryFiles::persist() {
    if (!session_.library.storage || !session_.library.storage->journal) return {};
    auto& lib = *session_.library.storage;
    if (!session_.library.queued.empty()) {
        if (!lib.intents.empty()) session_.file_stage("append");
        auto appended = lib.journal->append(session_.library.queued, session_.written_texts_);
        session_.written_texts_.clear();
        if (!appended) {
            auto message = appended.error().message();
            log_error(fmt::format("library: {} change(s) not written to disk: {}", session_.library.queued.size(), message));
            lib.last_error = message;
            lib.unsaved_error = message;
            // Holds back persist_if_dirty until this moment; a direct call of persist tries again
            // regardless.
            lib.retry_at = session_.instant_() + library::RETRY_AFTER;
            return std::unexpected(EngineError::NotSaved{std::move(message)});
        }
        if (lib.unsaved_error) base::log::info(LIBRARY_LOG, "library: queued changes written to disk");
        lib.unsaved_error.reset();
        lib.retry_at.reset();
        lib.last_error.reset();
        // Saved inside a command: the command's end still writes the sidecars they touched.
        if (session_.depth_ > 0) {
            // Changes from command_from_ on belong to the running command. With 5 queued and
            // command_from_ at 3, the photos of changes 3 and 4 are collected, which has to happen
            // before the queue is cleared.
            for (std::size_t i = session_.command_from_; i < session_.library.queued.size(); ++i)
                sidecar::op_photos(session_.library.queued[i], session_.stale_in_command_);
            session_.saved_in_command_ = session_.saved_in_command_ || session_.library.queued.size() > session_.command_from_;
            // The queue is about to be empty, so the command's next change will have index 0.
            session_.command_from_ = 0;
        }
        session_.library.queued.clear();
    }
    // The moves whose catalog changes are now written need no reconciling any more.
    if (std::erase_if(lib.intents, [](const rename::IntentEntry& e) { return e.done; }) > 0)
        if (auto written = rename::write_intent(lib.folder, lib.intents); !written)
            log_error(fmt::format("library: {}", written.error().message()));
    settle_imports(lib);
    library::poll_compaction(lib);
    // During an interaction no snapshot is started; a later persist asks again. A failed start
    // leaves the appended changes in the journal, so it is recorded without failing the call.
    if (lib.journal->snapshot_due() && !session_.library.interaction) {
        if (auto started = lib.journal->snapshot_in_background(session_.library.catalog); !started) {
            const auto& error = started.error().message();
            log_error(fmt::format("library: compaction: {}", error));
            lib.last_error = fmt::format("compaction: {}", error);
        }
    }
    library::save_presets(session_);
    return {};
}

// While a retry is being held back, or with nothing queued, only a running compaction is looked
// after. The result of persist can be dropped because a failed append has already logged itself
// and set the next retry time.
void LibraryFiles::persist_if_dirty() {
    if (!session_.library.storage) return;
    if ((session_.library.storage->retry_at && session_.instant_() < *session_.library.storage->retry_at) || session_.library.queued.empty()) {
        library::poll_compaction(*session_.library.storage);
        return;
    }
    (void)persist();
}

// The queue is written first, since this snapshot call, unlike snapshot_with_unlogged, is given no
// count of unlogged changes. During an interaction no snapshot is started and no error is raised.
void LibraryFiles::compact_soon() {
    if (auto persisted = persist(); !persisted) {
        log_error(fmt::format("library: {}", persisted.error().message()));
        return;
    }
    if (session_.library.interaction || !session_.library.storage || !session_.library.storage->journal) return;
    if (auto started = session_.library.storage->journal->snapshot_in_background(session_.library.catalog); !started) {
        const auto& error = started.error().message();
        log_error(fmt::format("library: compaction: {}", error));
        session_.library.storage->last_error = fmt::format("compaction: {}", error);
    }
}

// Unlike compact_soon this writes the snapshot before it returns and hands errors to the caller.
// The queue is persisted before the interaction is tested, so a refused call has still saved the
// changes.
std::expected<void, EngineError> LibraryFiles::compact_library() {
    if (auto persisted = persist(); !persisted) return persisted;
    if (session_.library.interaction) return std::unexpected(EngineError::Failed{"can't compact during an interaction"});
    if (!session_.library.storage || !session_.library.storage->journal) return {};
    if (auto written = session_.library.storage->journal->snapshot(session_.library.catalog); !written)
        return std::unexpected(std::move(written.error()));
    return {};
}

// Ends the interaction before the last append so that its changes are included, and writes a
// closing snapshot whether or not that append worked. The storage stays in the session afterwards.
std::expected<void, EngineError> LibraryFiles::close_library() {
    Sidecars{session_}.settle();
    if (!session_.library.storage || !session_.library.storage->journal) return {};
    (void)DevelopEdits{session_}.end_interaction();
    auto persisted = persist();
    // After a good append the count is 0 and the closing snapshot is a plain one. If the append
    // failed with 4 changes queued, the snapshot has to take in those 4.
    const std::size_t unlogged = persisted ? 0 : session_.library.queued.size();
    save_view();
    auto saved = save_unlogged(unlogged, persisted ? std::nullopt : std::optional(std::move(persisted.error())));
    if (!saved) return saved;
    // A failed close returns above and keeps the token, so the library still counts as the same
    // one.
    session_.library.token = std::make_shared<const LibraryToken>();
    return {};
}

std::expected<catalog::journal::LoadReport, EngineError> LibraryStatus::loaded_report() const {
    if (!session_.library.storage) return std::unexpected(EngineError::Failed{"library closed while opening"});
    return session_.library.storage->load_report;
}

// Hands out each warning once. With 3 warnings of which 2 were taken, it returns the third and
// moves the mark to 3; the list itself keeps them all.
std::vector<std::string> LibraryFiles::take_library_warnings() {
    if (!session_.library.storage) return {};
    auto& lib = *session_.library.storage;
    std::vector<std::string> out(lib.warnings.begin() + static_cast<std::ptrdiff_t>(lib.warnings_taken),
                                 lib.warnings.end());
    lib.warnings_taken = lib.warnings.size();
    return out;
}

// The count is that of the queue now, which may have grown since the append failed; the text is
// from the last failed append.
std::optional<std::pair<std::size_t, std::string>> LibraryStatus::unsaved() const {
    if (!session_.library.storage || !session_.library.storage->unsaved_error || session_.library.queued.empty()) return std::nullopt;
    return std::pair{session_.library.queued.size(), *session_.library.storage->unsaved_error};
}

}  // namespace zorva::engine
