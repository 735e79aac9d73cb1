// Browsing folders in place: their photo files become Local records (no file is copied or
// written), forgotten again when their files are gone or nobody touched them for a while.
// None of this is an undo step; every change goes to the journal.

#include "zorva/engine/cmd/view/browse_local.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/catalog/local/forget.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/stacks/iso_seconds.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/import/expand.h"
#include "zorva/engine/import/scan.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/library/smart.h"

namespace zorva::engine::cmd::browse {
namespace {

namespace fs = std::filesystem;
namespace zo = catalog::ops;
using catalog::model::PhotoId;
using nlohmann::json;

constexpr std::string_view BROWSE_ID = "library.browse";
constexpr std::string_view FORGET_ID = "library.forgetLocal";
constexpr std::string_view ADD_ID = "photo.addToLibrary";
constexpr std::string_view BROWSE_LOG = "zorva_engine::cmd::browse";
// A folder is stamped at most this often, however often it is browsed.
constexpr std::int64_t STAMP_EVERY = 3600;

// Tells forget_gone whether a photo whose file is gone still has a smart preview. With no smart
// preview folder set, or when the check itself fails, the answer is false.
bool smart_preview_on_disk(const Session& s, const catalog::model::Photo& photo) {
    const auto& folder = s.library.sources.smart_previews_dir;
    if (!folder) return false;
    std::error_code ec;
    return fs::exists(smart::existing_file_path(*folder, smart::sharded_file_path(*folder, photo)), ec);
}

// The folder's supported photo files, sorted; "{}: {}" when it cannot be listed.
std::expected<std::vector<std::string>, EngineError> browse_listing(Session& s, const fs::path& folder,
                                                                    std::string_view shown, bool subfolders) {
    std::vector<std::string> out;
    if (subfolders) {
        const fs::path roots[] = {folder};
        std::optional<fs::path> skip;
        // The library's own storage folder is passed as the one to skip, but only when that
        // storage is persistent.
        if (s.library.storage && s.library.storage->persistent) skip = s.library.storage->folder;
        // This branch returns no error of its own: it takes whatever files the expansion hands
        // back within its depth and entry limits. Only the flat listing below can refuse a folder.
        out = import::expand_noting(roots, skip, import::EXPAND_DEPTH, import::EXPAND_ENTRIES, {}).files;
    } else {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return std::unexpected(bad(BROWSE_ID, fmt::format("{}: {}", shown, ec.message())));
        for (const auto& entry : it) {
            const std::string name = entry.path().filename().string();
            std::error_code kind_error;
            // A file whose kind can't be read counts as not regular, so it is left out instead of
            // failing the whole listing.
            if (name.starts_with('.') || !entry.is_regular_file(kind_error) || !import::is_supported(entry.path()))
                continue;
            out.push_back(entry.path().string());
        }
    }
    // Directory iteration has no defined order, so sorting is what makes two browses of the same
    // folder list its files alike.
    std::sort(out.begin(), out.end());
    return out;
}

// setBrowsed for the listed files' folders and the folder itself, each at most once an hour.
void stamp_browsed(Session& s, std::string_view folder, std::span<const std::string> files) {
    // The set folds duplicates: 500 files in one folder give one key. Each parent goes through
    // trim_folder because browse_folder trims `folder` the same way, and two spellings would be
    // stamped twice.
    std::set<std::string> folders{std::string(folder)};
    for (const auto& file : files) folders.insert(catalog::query::trim_folder(fs::path(file).parent_path().string()));
    const std::string now = s.now();
    const auto now_seconds = catalog::stacks::iso_seconds(now);
    zo::Batch stamps;
    for (const auto& key : folders) {
        const auto last = catalog::local::last_browsed(s.library.catalog, key);
        const auto last_seconds = last ? catalog::stacks::iso_seconds(*last) : std::nullopt;
        // A stamp 3599 seconds old is skipped and one 3600 seconds old is renewed. When there is
        // no earlier stamp, or either time can't be read, the folder is stamped.
        if (last_seconds && now_seconds && *now_seconds - *last_seconds < STAMP_EVERY) continue;
        stamps.ops.push_back(zo::SetBrowsed{key, now});
    }
    // A refused stamp is no loss: the folder is stamped at the next browse.
    if (!stamps.ops.empty()) (void)s.apply_system(zo::Op(std::move(stamps)));
}

}  // namespace

// Collects the photos the session still refers to: the selection, the active and last left photo,
// a running interaction, the before map, and the photos named by undo and redo steps. Removing one
// of these records would leave such a reference pointing at nothing, so forget_gone passes them
// over.
std::unordered_set<PhotoId> held(const Session& s) {
    const auto& lib = s.library;
    std::unordered_set<PhotoId> out(lib.view.selection.begin(), lib.view.selection.end());
    if (lib.view.active) out.insert(*lib.view.active);
    if (lib.last_photo_left) out.insert(*lib.last_photo_left);
    if (lib.interaction) out.insert(lib.interaction->photo);
    for (const auto& [id, before] : lib.before_map) out.insert(id);
    for (const auto* stack : {&lib.stacks.undo, &lib.stacks.redo})
        for (const auto& step : *stack) step.inverse.photo_ids([&](PhotoId id) { out.insert(id); });
    return out;
}

// Wider than held() by the photos now visible. forget_gone uses held() alone, so being visible
// does not keep a record whose file is gone.
std::unordered_set<PhotoId> in_use(Session& s) {
    auto out = held(s);
    for (const auto id : s.visible()) out.insert(id);
    return out;
}

// Gathers Local records under `folder` whose files are missing, lets the catalog narrow them to
// the forgettable ones, then removes those in batches. Failures are logged and not returned, so
// they can't make a browse fail. The result counts only the records really removed.
std::size_t forget_gone(Session& s, std::string_view folder, bool subfolders, std::span<const std::string> listed) {
    // The views borrow the strings of `listed`, which must stay unchanged during the call. Files
    // just listed are known to be there, so they need no check on disk.
    const std::set<std::string_view> seen(listed.begin(), listed.end());
    const auto keep = held(s);
    std::vector<PhotoId> candidates;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!photo->local || photo->deleted || keep.contains(id)) continue;
        const auto* file = photo->source.as_file();
        if (!file || !catalog::query::in_folder(file->path, folder, subfolders) || seen.contains(file->path)) continue;
        std::error_code ec;
        // A missing file gives false without an error. An error means the disk could not answer,
        // for example because access was denied, and then the record is kept, since the file may
        // still exist.
        if (fs::exists(fs::path(file->path), ec) || ec) continue;
        if (smart_preview_on_disk(s, *photo)) continue;
        candidates.push_back(id);
    }
    if (candidates.empty()) return 0;
    const auto forgettable = catalog::local::forgettable_local(s.library.catalog, candidates);
    if (!forgettable) {
        base::log::warn(BROWSE_LOG, fmt::format("forget Local records of files gone from {}: {}", folder,
                                                forgettable.error().message()));
        return 0;
    }
    std::size_t forgotten = 0;
    // If FORGET_BATCH were 100, 250 records would go in batches of 100, 100 and 50; the min keeps
    // the last batch inside the list.
    for (std::size_t at = 0; at < forgettable->size(); at += catalog::local::FORGET_BATCH) {
        const std::size_t n = std::min(catalog::local::FORGET_BATCH, forgettable->size() - at);
        zo::Batch batch;
        for (std::size_t i = at; i < at + n; ++i) batch.ops.push_back(zo::RemovePhoto{(*forgettable)[i]});
        if (auto applied = s.apply_system(zo::Op(std::move(batch))); !applied) {
            base::log::warn(BROWSE_LOG, fmt::format("forget Local records of files gone from {}: {}", folder,
                                                    applied.error().message()));
            // A refused batch is left out of the count, and the loop still moves on to the next
            // one.
            continue;
        }
        forgotten += n;
    }
    if (forgotten)
        base::log::info(BROWSE_LOG,
                        fmt::format("forgot {} untouched Local record(s) of files gone from {}", forgotten, folder));
    return forgotten;
}

// The order matters: list the files, import them as Local, take the import off the history, forget
// what is gone, stamp the folders, then switch the view. A failed listing or import returns before
// the view changes, so the user stays where they were.
Outcome browse_folder(Session& s, const json& params) {
    const auto given = str_param(params, "path");
    if (!given) return std::unexpected(bad(BROWSE_ID, "missing `path`"));
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(std::string(*given)), ec);
    if (ec) return std::unexpected(bad(BROWSE_ID, ec.message()));
    // A path that can't be examined also ends here, because is_directory answers false on an
    // error.
    if (!fs::is_directory(absolute, ec)) return std::unexpected(bad(BROWSE_ID, fmt::format("{}: not a folder", *given)));
    const std::string folder = catalog::query::trim_folder(absolute.string());
    // A missing or non-boolean flag keeps the setting of the previous browse, or false if there
    // was none.
    const json* flag = param(params, "subfolders");
    const bool subfolders = flag && flag->is_boolean() ? flag->get<bool>()
                                                       : (s.library.view.browse && s.library.view.browse->subfolders);

    auto files = browse_listing(s, absolute, *given, subfolders);
    if (!files) return std::unexpected(std::move(files.error()));
    import::ImportOptions options;
    options.local = true;
    // Both values must be read before the import, so that the test after it can tell whether the
    // import added a step.
    const std::uint64_t commits = s.library.stacks.commit_count;
    const std::size_t steps = s.library.stacks.undo.size();
    auto report = import::import_with(s, *files, options);
    if (!report) return std::unexpected(std::move(report.error()));
    // Browsing is no undo step: the records stay, and the history does not hold them.
    auto& undo = s.library.stacks.undo;
    // With 7 steps before and 8 after, the eighth is the import's and is dropped. When nothing was
    // committed, the last step is the user's own and must stay. An import step left on the stack
    // would also make held() protect these photos from later forgetting.
    if (s.library.stacks.commit_count != commits && undo.size() == steps + 1) undo.pop_back();
    const std::size_t forgotten = forget_gone(s, folder, subfolders, *files);
    stamp_browsed(s, folder, *files);

    s.library.view.browse = view::Browse{folder, subfolders};
    s.library.view.source = view::LibrarySource::of(view::LibrarySource::Kind::Folder);
    // This has to follow the two assignments above, so that the count belongs to the newly browsed
    // folder.
    const std::size_t photos = s.keep_active_in_view().size();
    const json& failed = report->failed.get();
    return json{{"failed", failed.is_array() ? failed.size() : 0}, {"forgotten", forgotten},
                {"new", report->imported.size()}, {"path", folder}, {"photos", photos}, {"subfolders", subfolders}};
}

// Runs the forgetting by age through LibraryFiles. A missing or null `days` is passed on as none,
// and the reply then shows the preference's value. A `dryRun` that is not a boolean counts as
// false, so the run is real.
Outcome forget_local(Session& s, const json& params) {
    const json* dry = param(params, "dryRun");
    const bool dry_run = dry && dry->is_boolean() && dry->get<bool>();
    const json* days_value = param(params, "days");
    std::optional<std::uint32_t> days;
    if (days_value && !days_value->is_null()) {
        const auto whole = whole_number(*days_value);
        if (!whole) return std::unexpected(bad(FORGET_ID, "days must be a whole number (0 = never)"));
        // Clamped before narrowing: 5,000,000,000 becomes 4,294,967,295, where a bare cast would
        // wrap to 705,032,704.
        days = static_cast<std::uint32_t>(std::min<std::uint64_t>(*whole, 4'294'967'295ull));
    }
    auto plan = LibraryFiles{s}.forget_local(dry_run, days);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Compaction is requested only after a real run that had something to forget.
    if (!dry_run && !plan->forget.empty()) LibraryFiles{s}.compact_soon();
    return json{{"days", days.value_or(s.library.prefs.forget_local_days)},
                {"dryRun", dry_run},
                {"foldersStamped", plan->stamp.size()},
                {"forgotten", plan->forget.size()},
                {"keptInUse", plan->kept_in_use},
                {"keptRecent", plan->kept_recent},
                {"keptTouched", plan->kept_touched},
                {"local", plan->local}};
}

// Clears the Local flag on the targets. Ids without a record and photos already in the library are
// passed over, so repeating the call reports 0 and commits nothing.
Outcome add_to_library(Session& s, const json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    zo::Batch batch;
    for (const auto id : *targets)
        if (const auto* photo = s.library.catalog.find_photo(id); photo && photo->local)
            batch.ops.push_back(zo::SetLocal{id, false});
    const std::size_t added = batch.ops.size();
    if (added == 0) return json{{"added", 0}};
    if (auto done = s.commit("Add to My Photos", zo::Op(std::move(batch))); !done)
        return std::unexpected(std::move(done.error()));
    return json{{"added", added}};
}

}  // namespace zorva::engine::cmd::browse
