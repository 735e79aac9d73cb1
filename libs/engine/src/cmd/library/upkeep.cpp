// "library.info" reports the open library and the session's caches; "library.compact" writes
// a snapshot now; "library.clearPreviews" empties the previews and decoded sources, the
// thumbnail files on disk with them, and tells the bytes freed on disk.

#include <nlohmann/json.hpp>

#include "upkeep.h"
#include "zorva/catalog/json_codecs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/write.h"
#include "zorva/preview/cache.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;

// Reports on the open library and its caches, and does the upkeep that can be asked for by hand.
// `info` gathers counts and cache figures for any session and adds the journal, load and error
// details only when the library is stored in a folder. Values that may be absent become JSON null,
// so the keys stay in place. `compact` and `clear_previews` pass the work on to the library files
// and the two caches.
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Rendered previews and decoded sources are separate caches and are reported apart; the source
// figures add up thumbnails, previews and full images.
Json cache_report(const Session& s) {
    const auto& previews = s.media.preview_cache();
    const auto [rendered, rendered_bytes] = previews->mem_usage();
    const auto sources = s.library.sources.usage();
    Json disk = nullptr;
    // The previews may have no disk cache behind them; `disk` then stays null.
    if (const auto& thumbs = previews->disk())
        disk = {{"path", thumbs->root().string()},
                {"bytes", thumbs->size()},
                {"hits", thumbs->hits()},
                {"misses", thumbs->misses()},
                {"writes", thumbs->writes()}};
    return {{"renderedInMemory", rendered},
            {"renderedBytes", rendered_bytes},
            {"sourcesInMemory", sources.thumbnails.count + sources.previews.count + sources.fulls.count},
            {"sourceBytes", sources.thumbnails.bytes + sources.previews.bytes + sources.fulls.bytes},
            {"disk", std::move(disk)}};
}

// Null means that there is no plan at all, which differs from a plan that forgot zero photos.
Json forgot_report(const std::optional<catalog::local::ForgetPlan>& plan) {
    if (!plan) return nullptr;
    return {{"forgotten", plan->forget.size()},
            {"local", plan->local},
            {"keptRecent", plan->kept_recent},
            {"keptTouched", plan->kept_touched},
            {"keptInUse", plan->kept_in_use}};
}

// The keys only a library folder has.
void add_storage(const Session& s, const engine::library::Storage& storage, Json& out) {
    // May be empty even for a stored library, so each figure below falls back to 0 or to default
    // statistics.
    const auto& journal = storage.journal;
    const auto& load = storage.load_report;
    // Holds a count and an error text together: either both are reported, or the count is 0 and
    // the error null.
    const auto unsaved = LibraryStatus{s}.unsaved();
    out["path"] = storage.folder.string();
    out["seq"] = journal ? journal->seq() : 0;
    out["snapshotSeq"] = journal ? journal->snapshot_seq() : 0;
    out["logRecords"] = journal ? journal->log_records() : 0;
    out["logBytes"] = journal ? journal->log_bytes() : 0;
    out["persistence"] = json::to_value(journal ? journal->stats() : catalog::journal::PersistStats{});
    out["lastError"] = or_null(storage.last_error);
    out["settingsWarnings"] = storage.warnings;
    out["unsavedOps"] = unsaved ? unsaved->first : 0;
    out["unsavedError"] = unsaved ? Json(unsaved->second) : Json(nullptr);
    out["forgotLocal"] = forgot_report(storage.forgot_local);
    out["load"] = Json{{"created", load.new_library},
                   {"replayed", load.replayed},
                   {"tornBytes", load.torn_bytes},
                   {"damaged", or_null(load.damaged_copy)}};
}

}  // namespace

Outcome info(Session& s, const Json&) {
    const auto& storage = s.library.storage;
    // Also guards the dereference further down: it can be true only when `storage` holds a value.
    const bool persistent = storage && storage->persistent;
    Json out = {{"persistent", persistent},
                {"photos", s.library.catalog.photos().size()},
                {"albums", s.library.catalog.albums().size()},
                {"cache", cache_report(s)}};
    if (persistent) add_storage(s, *storage, out);
    return out;
}

// Success has nothing to report and answers null; a failure passes on the error.
Outcome compact(Session& s, const Json&) {
    if (auto done = LibraryFiles{s}.compact_library(); !done) return std::unexpected(std::move(done.error()));
    return nullptr;
}

Outcome clear_previews(Session& s, const Json&) {
    const auto& previews = s.media.preview_cache();
    // Read before the clear, because afterwards the files no longer count and the size would be
    // lost. Memory freed is not included, and without a disk cache the answer is 0.
    const std::uint64_t freed = previews->disk() ? previews->disk()->size() : 0;
    // The files go in the background; from now on they are neither found nor counted.
    previews->clear();
    // The decoded sources belong to the library and not to the preview cache, so clearing the
    // previews does not reach them.
    s.library.sources.clear_sources();
    return Json{{"freed", freed}};
}

}  // namespace zorva::engine::cmd::library
