// The recheck of preview-only raws: listed and applied on the session's thread, probed
// wherever the caller likes, with a guard that drops results for photos changed meanwhile.

#include "zorva/engine/cmd/files/recheck.h"

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/import/probe.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::recheck {
namespace {

using nlohmann::json;

// Probes raws shown from their preview again and updates the catalog with the results. The work
// passes through three stages: a list taken from the catalog, a probe that needs no session, and
// an apply step that writes to the catalog. Each listed entry carries the path and preview state
// seen at the start, and the apply step compares them with the photo as it is then. The command
// runs all three in a row, but a caller can put the middle one on another thread.
json recheck_ids(const std::vector<catalog::PhotoId>& ids) {
    json out = json::array();
    for (const auto id : ids) out.push_back(id.value);
    return out;
}

}  // namespace

std::vector<Stale> stale(const catalog::Catalog& catalog, bool all) {
    const std::string_view running = catalog::model::version_stamp();
    std::vector<Stale> out;
    for (const auto& [id, photo] : catalog.photos()) {
        // Virtual copies are left out, so a file is not probed once for each copy.
        if (photo->copy_of || !photo->preview_only) continue;
        // A photo already checked under the running version stamp is skipped unless `all` is set.
        if (!all && photo->preview_checked == running) continue;
        const auto* file = photo->source.as_file();
        if (!file || photo->deleted || photo->local) continue;
        out.push_back({file->path, photo->preview_checked, photo->preview_only, id});
    }
    return out;
}

// Takes the list by value and touches no session or catalog. Results are matched to entries by
// position, so probe_with must return one result for each path, in the same order.
Probed probe(const std::shared_ptr<const files::Prober>& prober, std::vector<Stale> list) {
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const auto& one : list) paths.push_back(one.source);
    auto results = import::probe_with(prober, paths);
    Probed out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) out.emplace_back(std::move(list[i]), std::move(results[i]));
    return out;
}

json Rechecked::to_json() const { return json{{"updated", recheck_ids(updated)}, {"cleared", recheck_ids(cleared)}}; }

// Expects a list that may be out of date. Operations for all photos are gathered first and applied
// as one batch, so `updated` and `cleared` are returned only if that batch went through.
std::expected<Rechecked, EngineError> apply(Session& s, Probed probed) {
    const auto& catalog = s.library.catalog;
    std::vector<catalog::Op> ops;
    Rechecked out;
    for (const auto& [listed, result] : probed) {
        // A file that couldn't be probed keeps its old stamp, so a later recheck lists it again.
        if (!result) continue;
        const auto* photo = catalog.find_photo(listed.id);
        if (!photo || photo->deleted || photo->local) continue;
        const auto* file = photo->source.as_file();
        // A different path, preview reason or stamp means the photo was changed after listing, and
        // the probe result may describe another file or state.
        if (!file || file->path != listed.source || photo->preview_only != listed.preview_only ||
            photo->preview_checked != listed.preview_checked)
            continue;
        // reload_ops may append several ids for one photo, so the old size marks where its ids
        // begin. If `updated` held 4 ids and gains 2, positions 4 and 5 are copied to `cleared`,
        // provided the probe gave no preview reason.
        const std::size_t before = out.updated.size();
        convert::reload_ops(catalog, listed.id, *result, ops, out.updated);
        if (!result->preview_reason)
            out.cleared.insert(out.cleared.end(), out.updated.begin() + static_cast<std::ptrdiff_t>(before),
                               out.updated.end());
    }
    // Goes through apply_system and not commit, because this is upkeep and not an undo step.
    if (!ops.empty())
        if (auto done = s.apply_system(catalog::Op(catalog::ops::Batch{std::move(ops)})); !done)
            return std::unexpected(std::move(done.error()));
    // Runs after the batch is applied, so a failure leaves the held sources untouched.
    for (const auto id : out.updated) s.library.sources.forget(id);
    return out;
}

Outcome recheck(Session& s, const json& params) {
    const json* all = param(params, "all");
    // Only a JSON true widens the recheck; a string or number counts as false.
    const bool every = all && all->is_boolean() && all->get<bool>();
    if (!s.media.prober) return std::unexpected(bad("library.recheckPreviewOnly", "this session has no file access"));
    auto list = stale(s.library.catalog, every);
    // Counted before the list is moved away. It includes files that turn out to be unreadable or
    // whose results are dropped, so it can exceed the number updated.
    const std::size_t checked = list.size();
    auto done = apply(s, probe(s.media.prober, std::move(list)));
    if (!done) return std::unexpected(std::move(done.error()));
    json reply = done->to_json();
    reply["checked"] = checked;
    return reply;
}

// `all` is the one parameter the handler reads, so it is the one key listed.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "library.recheckPreviewOnly", "Recheck Preview-Only Raws", {},
         "{all?: bool} \u2014 probe again the raws shown from their embedded preview whose flag another Kelvara "
         "Zorva version set (the app does this in the background when a library opens; `all` rechecks every "
         "preview-only raw, e.g. when testing a decoder build of the same version), and bring each up to date as "
         "Reload from Disk would; not an undo step, develop settings and history are kept; files that can't be "
         "read are left for next time \u2192 {checked, updated: [ids], cleared: [ids] (develop from their raw "
         "data now)}",
         always, recheck, true, false, "all"},
    };
}

}  // namespace zorva::engine::cmd::recheck
