// "library.missing", "photo.relink" and "library.findMissing": the catalog follows files that
// were moved or renamed outside the program. Nothing on disk is touched.

#include "zorva/engine/cmd/files/missing.h"

#include <sys/stat.h>

#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/availability.h"
#include "zorva/engine/cmd/develop/convert.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/import/probe.h"
#include "zorva/engine/files/missing.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::missing {

namespace fs = std::filesystem;
namespace zm = catalog::model;
namespace zo = catalog::ops;
namespace search = engine::missing;
using nlohmann::json;

namespace {

// Finds photos whose original file is gone and points them at its new place by committing relink
// operations to the catalog. A single photo is relinked directly after its new path is checked,
// while a folder search yields a plan, made here or handed in by the caller. Both kinds of plan go
// through the same commit step, which checks every entry against the catalog as it is now. Sources
// held for the relinked photos are forgotten after the commit has succeeded, so a failed commit
// leaves them alone.
constexpr std::string_view RELINK = "photo.relink";
constexpr std::string_view FIND = "library.findMissing";

// Gives one id for a photo and its virtual copies: copy 7 of photo 3 gives 3, and so does photo 3
// itself.
zm::PhotoId master_of(const zm::Photo& photo) { return photo.copy_of.value_or(photo.id); }

// The live file photo of the id, recorded at exactly `from`.
bool still_at(const catalog::Catalog& catalog, zm::PhotoId id, const std::string& from) {
    const auto* photo = catalog.find_photo(id);
    // The live file test has to come first, because as_file() is dereferenced right after it. The
    // path is compared as exact text.
    return photo && search::is_live_file(*photo) && photo->source.as_file()->path == from;
}

Outcome list_missing(Session& s, const json&) {
    json out = json::array();
    for (const auto& [id, path] : missing(s.library.catalog)) out.push_back({{"id", id.value}, {"path", path}});
    return out;
}

}  // namespace

// The caller supplies the test for a missing path. It is asked about live file photos only, and
// the ids and paths returned are copies that don't depend on the catalog afterwards.
std::vector<std::pair<zm::PhotoId, std::string>> missing_with(const catalog::Catalog& catalog,
                                                              const std::function<bool(const std::string&)>& test) {
    std::vector<std::pair<zm::PhotoId, std::string>> out;
    for (const auto& [id, photo] : catalog.photos())
        if (search::is_live_file(*photo))
            if (const auto& path = photo->source.as_file()->path; test(path)) out.emplace_back(id, path);
    return out;
}

std::vector<std::pair<zm::PhotoId, std::string>> missing(const catalog::Catalog& catalog) {
    return missing_with(catalog, [](const std::string& path) { return !fs_exists(path); });
}

// Returns the path of every live file photo, whether or not the file exists. Virtual copies can
// repeat a path; commit_find folds repeats by putting them in a set.
std::vector<std::string> candidates(const catalog::Catalog& catalog) {
    std::vector<std::string> out;
    for (const auto& [id, photo] : catalog.photos())
        if (search::is_live_file(*photo)) out.push_back(photo->source.as_file()->path);
    return out;
}

zo::Op relink_op(zm::PhotoId id, const std::string& path) {
    const auto name = fs::path(path).filename();
    // A path ending in a slash has no file name, so the whole path stands in for it. For
    // "/p/a.raw" the name is "a.raw".
    std::string file_name = name.empty() ? path : base::to_valid_utf8(name.native());
    return zo::Op(zo::Relink{id, std::move(file_name), zm::Source::file(path), std::nullopt});
}

// The plan may be older than the catalog, so its entries are filtered before anything is
// committed. The reply describes what was kept, not what the plan asked for.
Outcome commit_find(Session& s, const search::FindPlan& plan) {
    const auto& catalog = s.library.catalog;
    std::unordered_set<std::string> in_use;
    for (auto& path : candidates(catalog)) in_use.insert(std::move(path));
    search::FindPlan kept;
    std::uint64_t taken = 0;
    for (const auto& f : plan.found) {
        // A photo relinked, removed or otherwise changed since the search drops out quietly and
        // isn't added to the missing count.
        if (!still_at(catalog, f.id, f.from)) continue;
        // A file that became some photo's original meanwhile is given to no second photo.
        if (!in_use.insert(f.to).second) {
            ++taken;
            continue;
        }
        kept.found.push_back(f);
    }
    std::uint64_t dropped = 0;
    for (const auto& a : plan.ambiguous) {
        if (still_at(catalog, a.id, a.from))
            kept.ambiguous.push_back(a);
        else
            ++dropped;
    }
    const std::uint64_t counted = plan.missing + taken;
    // With 5 missing, 1 target taken and 2 ambiguous entries dropped, the result is 5 + 1 - 2 = 4.
    // The count is unsigned and may come from the caller, so it stops at 0 instead of wrapping
    // round.
    kept.missing = counted > dropped ? counted - dropped : 0;
    // With nothing to relink there is no commit and thus no empty undo step. Otherwise all relinks
    // go into one batch and are undone together.
    if (!kept.found.empty()) {
        zo::Batch batch;
        for (const auto& f : kept.found) batch.ops.push_back(relink_op(f.id, f.to));
        if (auto done = s.commit("Find Missing Photos", zo::Op(std::move(batch))); !done)
            return std::unexpected(std::move(done.error()));
        for (const auto& f : kept.found) s.library.sources.forget(f.id);
    }
    return kept.to_json();
}

Outcome find_missing(Session& s, const json& params) {
    // An array in `found` means the search is already done; `folder` is then not read. Otherwise
    // the search runs here and the command waits for it.
    if (const auto* found = param(params, "found"); found && found->is_array())
        return commit_find(s, search::FindPlan::from_json(params));
    const auto folder = str_param(params, "folder");
    if (!folder) return std::unexpected(bad(FIND, "missing `folder`"));
    auto plan = search::plan_find_missing(search::find_candidates(s.library.catalog), fs::path(*folder));
    if (!plan) return std::unexpected(bad(FIND, std::move(plan.error())));
    return commit_find(s, *plan);
}

Outcome relink(Session& s, const json& params) {
    std::optional<zm::PhotoId> id;
    if (const auto* given = param(params, "id"))
        if (const auto n = whole_number(*given)) id = zm::PhotoId{*n};
    if (!id) id = s.active();
    if (!id) return std::unexpected(bad(RELINK, "no photo (give `id`)"));
    const auto given = str_param(params, "path");
    if (!given) return std::unexpected(bad(RELINK, "missing `path`"));
    if (given->empty()) return std::unexpected(bad(RELINK, "cannot make an empty path absolute"));
    std::error_code ec;
    // A relative path is resolved against the working directory of the process, so the catalog
    // doesn't store a path that depends on it.
    const fs::path absolute = fs::absolute(fs::path(*given), ec);
    if (ec) return std::unexpected(bad(RELINK, ec.message()));
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted while a folder is
    // refused.
    if (::stat(absolute.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(bad(RELINK, fmt::format("{}: no such file", *given)));
    const auto* photo = s.library.catalog.find_photo(*id);
    if (!photo || !photo->source.as_file()) return std::unexpected(bad(RELINK, "only photos from files can be relinked"));
    const std::string path = base::to_valid_utf8(absolute.native());

    // Two masters can't share one file; a virtual copy shares its master's.
    const auto master = master_of(*photo);
    const auto key = search::path_key(path);
    const auto name = search::name_key(path);
    for (const auto& [other_id, other] : s.library.catalog.photos()) {
        // Photos with the same master are skipped, which covers the photo itself. Copy 7 of photo
        // 3 may therefore be pointed at the file of 3, but not at that of an unrelated photo 9.
        if (!search::is_live_file(*other) || master_of(*other) == master) continue;
        const auto& other_path = other->source.as_file()->path;
        // The keys are compared first. The same-file check, which has to consult the disk, runs
        // only when the names agree, and catches two different paths that lead to one file.
        if (search::path_key(other_path) == key ||
            (search::name_key(other_path) == name && fsx::same_file(other_path, path)))
            return std::unexpected(bad(
                RELINK, fmt::format("{} is already the original of photo {}; two photos can't share one file", path,
                                    other_id.value)));
    }

    std::vector<zo::Op> ops{relink_op(*id, path)};
    // The new file may hold different content, so its probed details are updated along with the
    // path. A failed probe or a session without a prober doesn't stop the relink.
    if (s.media.prober) {
        const std::string probed[] = {path};
        const auto probes = import::probe_paths(s, probed);
        if (!probes.empty() && probes.front())
            if (const auto* now = s.library.catalog.find_photo(*id))
                if (auto content = convert::content_op(*id, *now, *probes.front())) ops.push_back(std::move(*content));
    }
    // The relink and any content change are committed as one step, so undo can't bring back just
    // one of them.
    zo::Op op = ops.size() == 1 ? std::move(ops.front()) : zo::Op(zo::Batch{std::move(ops)});
    if (auto done = s.commit("Relink Photo", std::move(op)); !done) return std::unexpected(std::move(done.error()));
    s.library.sources.forget(*id);
    return json{{"id", id->value}, {"path", path}};
}

// The listing has false where the two relinking commands have true. The last field has to name
// each parameter a handler reads, including the `found`, `missing` and `ambiguous` of a plan
// handed back by the caller.
std::vector<CommandSpec> specs() {
    return {
        {std::nullopt, "library.missing", "Missing Photos", {},
         "{} \u2192 [{id, path}] \u2014 photos whose original file isn't where the library expects it", always,
         list_missing, false, false, Keys::any()},  // reads nothing it is given
        {std::nullopt, "photo.relink", "Locate Photo", {},
         "{id?, path} \u2014 point a photo at its file's new location (undo never moves files)", always, relink, true,
         false, "id path"},
        {std::nullopt, "library.findMissing", "Find Missing Photos", {},
         "{folder} \u2014 relink every missing photo whose file is somewhere in the folder: same name and size (and "
         "content, when the library knows its hash), or \u2014 renamed \u2014 same size and content; or {found, "
         "missing, ambiguous} \u2014 relink what a search already found (the app searches on a worker thread; photos "
         "relinked meanwhile and files now in use are skipped) \u2192 {found: [{id, from, to, by: name|content}], "
         "missing, ambiguous: [{id, from, candidates}] (several same-name candidates and no hash to tell them apart: "
         "skipped)}",
         always, find_missing, true, false, "ambiguous folder found missing"},
    };
}

}  // namespace zorva::engine::cmd::missing
