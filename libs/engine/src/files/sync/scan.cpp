// The folder scan: the request checked on the session's thread, then the tree listed once
// while the photos are made ready on a thread of their own, where they are judged beside the
// import scan of the files, and the findings sorted into what a synchronisation would do.

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <set>
#include <system_error>
#include <tuple>
#include <limits>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cmd/library/library.h"
#include "zorva/base/log.h"
#include "zorva/base/parallel.h"
#include "zorva/base/trim.h"
#include "zorva/catalog/folders/paths.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/engine/import/expand.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sidecar_naming.h"
#include "zorva/engine/files/sync.h"
#include "zorva/engine/files/sweep.h"
#include "zorva/engine/files/sync_listing.h"

namespace zorva::engine::sync {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view LOG_TARGET = "zorva_engine::sync";

EngineError sync_refusal(std::string message) { return EngineError(EngineError::Message{std::move(message)}); }

std::uint64_t sync_saturating(std::initializer_list<std::uint64_t> values) {
    std::uint64_t sum = 0;
    for (const std::uint64_t v : values) {
        if (v > std::numeric_limits<std::uint64_t>::max() - sum) return std::numeric_limits<std::uint64_t>::max();
        sum += v;
    }
    return sum;
}

bool sync_is_folder(const FileCalls& calls, const fs::path& path) {
    struct stat st {};
    return calls.stat(path, st, true) == 0 && S_ISDIR(st.st_mode);
}

// The form the photo's sidecar takes, as the owners of shared stems and the listing tell;
// the disk only for folders the listing cannot vouch for.
SidecarNaming sync_naming(const sidecar::StemOwners& owners, const catalog::model::Photo& photo,
                          SidecarNaming preferred, const Listing& listing, const FileCalls& calls, std::string& key) {
    const auto* file = photo.source.as_file();
    if (!file || preferred == SidecarNaming::Full) return preferred;
    if (owners.size() != 0) {
        sidecar::stem_key_into(file->path, key);
        if (const auto owner = owners.owner(key); owner && *owner != photo.id) return SidecarNaming::Full;
    }
    if (listing.lone_stem(file->path)) return SidecarNaming::Stem;
    return sidecar::stem_claimed_by_sibling(file->path, listed_file_test(listing, calls)) ? SidecarNaming::Full
                                                                                         : SidecarNaming::Stem;
}

// The folders the walk lists, handed over to the thread that notes them into the listing
// while the walk goes on.
class ListedFolders {
public:
    void push(const fs::path& folder, std::vector<walk::Listed> entries, bool complete) {
        const std::lock_guard hold(lock_);
        if (dropped_) return;
        queue_.push_back({folder, std::move(entries), complete});
        ready_.notify_one();
    }
    // No folder follows; `whole`: the walk ended normally. Only the first call counts.
    void finish(bool whole) {
        const std::lock_guard hold(lock_);
        if (finished_) return;
        finished_ = true;
        whole_ = whole;
        ready_.notify_one();
    }
    // The taker stopped: what comes is not kept.
    void drop() {
        const std::lock_guard hold(lock_);
        dropped_ = true;
        queue_.clear();
    }
    // Notes every folder in the order listed, until the walk finished; false when it failed.
    bool note_all_into(Listing& listing) {
        std::unique_lock hold(lock_);
        while (true) {
            ready_.wait(hold, [&] { return finished_ || !queue_.empty(); });
            if (queue_.empty()) return whole_;
            std::deque<Folder> taken = std::exchange(queue_, {});
            hold.unlock();
            for (auto& f : taken) listing.note(f.path, f.entries, f.complete);
            hold.lock();
        }
    }

private:
    struct Folder {
        fs::path path;
        std::vector<walk::Listed> entries;
        bool complete = false;
    };
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Folder> queue_;
    bool finished_ = false, whole_ = false, dropped_ = false;
};

// Each candidate into its list, in scan order (steps 10 of the scan).
void sync_sort_candidates(FolderChanges& out, std::vector<import::ImportCandidate> candidates,
                     const std::map<std::string, std::string>& moves, const catalog::Catalog& catalog) {
    std::set<std::string_view> targets;
    for (const auto& [from, to] : moves) targets.insert(to);
    for (auto& c : candidates) {
        if (targets.contains(c.path)) continue;
        if (!c.duplicate) {
            (c.error ? out.unreadable : out.fresh).push_back(std::move(c));
        } else if (*c.duplicate == "path") {
            const auto* held = c.existing ? catalog.find_photo(*c.existing) : nullptr;
            if (held && held->local && !held->deleted) {
                c.duplicate.reset();
                c.existing.reset();
                out.fresh.push_back(std::move(c));
            }
        } else {
            ++out.duplicates;
        }
    }
}

}  // namespace

json FolderPhoto::to_json() const { return json{{"id", id.value}, {"path", path}}; }

json FolderMoved::to_json() const { return json{{"from", from}, {"id", id.value}, {"to", to}}; }

json FolderChanges::to_json() const {
    const auto list = [](const auto& items) {
        json out = json::array();
        for (const auto& item : items) out.push_back(item.to_json());
        return out;
    };
    return json{{"path", path},         {"new", list(fresh)},        {"duplicates", duplicates},
                {"unreadable", list(unreadable)}, {"missing", list(missing)}, {"metadata", list(metadata)},
                {"moved", list(moved)}, {"offline", offline}};
}

std::pair<std::uint64_t, std::uint64_t> SyncProgress::counts() const {
    return {sync_saturating({scan.probed->load(), checked.load(), work_done.load()}),
            sync_saturating({scan.total->load(), to_check.load(), work_total.load()})};
}

std::expected<SyncInput, EngineError> SyncInput::create(Session& s, std::string_view path, bool disk) {
    const std::string folder(base::trim(path));
    if (folder.empty()) return std::unexpected(sync_refusal("missing `path`"));
    if (catalog::folders::is_startup_disk(folder))
        return std::unexpected(sync_refusal("choose a folder, not the whole startup disk"));
    catalog::query::Filter only_folder;
    only_folder.library_folder = folder;
    auto ids = s.library.catalog.query(only_folder, catalog::query::Sort{});
    if (ids.empty()) return std::unexpected(sync_refusal(fmt::format("{}: no photo in the library was imported from it", folder)));
    if (!disk && (catalog::folders::is_disk_root(folder) || cmd::library::covers_other_disks(s, folder, ids)))
        return std::unexpected(
            sync_refusal(fmt::format("{} is a whole disk or holds disks: pass `disk: true` to synchronize it", folder)));
    SyncInput input;
    input.folder = folder;
    input.ids = std::move(ids);
    const std::string paths[] = {folder};
    input.scan = import::ScanInput::take(s, paths);
    input.catalog = input.scan.catalog;
    input.naming = s.library.prefs.sidecar_naming;
    input.calls = s.file_calls;
    return input;
}

std::map<std::string, std::string> match_moves(const std::vector<FolderPhoto>& missing,
                                               const catalog::Catalog& catalog,
                                               const std::vector<import::ImportCandidate>& candidates,
                                               const import::ProbeCache& probes) {
    std::vector<std::pair<std::string, const catalog::model::Photo*>> gone;
    std::set<std::string_view> seen;
    for (const auto& m : missing)
        if (seen.insert(m.path).second) gone.emplace_back(m.path, catalog.find_photo(m.id));
    std::vector<const import::ImportCandidate*> eligible;
    for (const auto& c : candidates)
        if (!c.error && c.duplicate != "path") eligible.push_back(&c);

    std::map<std::string, std::string> moves;
    std::set<std::string_view> taken;  // candidates already the target of a move
    std::map<std::string, std::deque<std::string_view>, std::less<>> by_content;
    for (const auto& [path, photo] : gone)
        if (photo && photo->content_hash) by_content[std::string(hash_key(*photo->content_hash))].push_back(path);
    for (const auto* c : eligible) {
        const auto probe = probes.find(c->path);
        if (probe == probes.end() || !probe->second.info.content_hash) continue;
        const auto queue = by_content.find(hash_key(*probe->second.info.content_hash));
        if (queue == by_content.end() || queue->second.empty()) continue;
        moves.emplace(std::string(queue->second.front()), c->path);
        queue->second.pop_front();
        taken.insert(c->path);
    }

    using SizeKey = std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>;
    std::map<SizeKey, std::pair<std::vector<std::string_view>, std::vector<std::string_view>>> by_size;
    for (const auto& [path, photo] : gone)
        if (photo && !photo->content_hash && photo->file_size && photo->width && photo->height)
            by_size[{photo->file_size, photo->width, photo->height}].first.push_back(path);
    for (const auto* c : eligible)
        if (!taken.contains(c->path) && c->file_size && c->width && c->height)
            by_size[{c->file_size, c->width, c->height}].second.push_back(c->path);
    for (const auto& [key, sides] : by_size)
        if (sides.first.size() == 1 && sides.second.size() == 1)
            moves.emplace(std::string(sides.first.front()), std::string(sides.second.front()));
    return moves;
}

std::string_view hash_key(std::string_view hash) { return hash.substr(0, hash.find(':')); }

namespace {

// The library's photos under the folder, in the order of their ids.
void find_photos(FolderChanges& out, const SyncInput& input) {
    const catalog::Catalog& catalog = *input.catalog;
    out.photos.reserve(input.ids.size());
    for (const auto id : input.ids)
        if (const auto it = catalog.photos().find(id); it != catalog.photos().end()) out.photos.push_back(it->second);
}

// What the thread judging the library's photos shares with the walk of the tree: the listing
// it notes the listed folders into, its verdicts and its failure.
struct Judging {
    FolderChanges& out;
    const SyncInput& input;
    SyncProgress& progress;
    // Freed on the judging thread once the photos are judged: a large tree's listing has
    // hundreds of thousands of entries.
    std::unique_ptr<Listing> listing_held;
    Listing& listing;
    ListedFolders listed;
    std::vector<Check> verdicts;
    std::size_t folders_listed = 0;
    std::uint64_t disk_questions = 0;
    std::exception_ptr failure;
};

// The stems the photos share, worked out while the folders are noted on a thread of their
// own, as fast as the walk lists them (here, after the stems, when no thread can be had);
// none when the walk failed (its failure is thrown there).
std::optional<sidecar::StemOwners> stems_while_noting(Judging& j) {
    std::vector<catalog::model::PhotoId> kept_ids;
    kept_ids.reserve(j.out.photos.size());
    for (const auto& photo : j.out.photos) kept_ids.push_back(photo->id);
    bool whole = false;
    std::exception_ptr noting_failure;
    const auto note_all = [&] {
        try {
            whole = j.listed.note_all_into(j.listing);
        } catch (...) {
            noting_failure = std::current_exception();
            j.listed.drop();
        }
    };
    std::jthread noter;
    try {
        noter = std::jthread(note_all);
    } catch (const std::system_error&) {
    }
    auto owners = j.input.naming == SidecarNaming::Stem ? sidecar::StemOwners::among(*j.input.catalog, kept_ids)
                                                        : sidecar::StemOwners();
    if (noter.joinable())
        noter.join();
    else
        note_all();
    if (noting_failure) std::rethrow_exception(noting_failure);
    if (!whole) return std::nullopt;
    return owners;
}

// The photos paired with their sidecar naming (on the worker pool) and judged against the
// listing, which then goes.
void judge_photos(Judging& j) {
    try {
        find_photos(j.out, j.input);
        const auto owners = stems_while_noting(j);
        if (!owners) return;
        std::vector<PhotoToCheck> to_check(j.out.photos.size());
        base::par_chunks(j.out.photos.size(), 512, [&](std::size_t begin, std::size_t end) {
            std::string key;
            for (std::size_t i = begin; i < end; ++i)
                to_check[i] = {j.out.photos[i],
                               sync_naming(*owners, *j.out.photos[i], j.input.naming, j.listing, j.input.calls, key)};
        });
        j.verdicts = check_photos(to_check, *j.input.catalog, j.listing, j.progress, j.input.calls);
        j.folders_listed = j.listing.folders();
        j.disk_questions = j.listing.disk_questions.load();
        j.listing_held.reset();
    } catch (...) {
        j.failure = std::current_exception();
        j.listed.drop();
    }
}

// The tree walked once, each listed folder swept and handed to the judging thread, while
// the library's photos by path are found on a thread of their own (by the scan itself when
// no thread can be had); then the files scanned.
import::ScanOutput walk_and_scan(SyncInput& input, ListedFolders& listed, SyncProgress& progress) {
    // However this is left, the thread noting the folders learns that none follows.
    struct WalkEnd {
        ListedFolders& listed;
        ~WalkEnd() { listed.finish(false); }
    } walk_end{listed};
    std::shared_ptr<const import::HeldPaths> held;
    std::exception_ptr index_failure;
    std::jthread indexer;
    try {
        indexer = std::jthread([&] {
            try {
                held = std::make_shared<const import::HeldPaths>(import::held_paths(*input.scan.catalog));
            } catch (...) {
                index_failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
    }
    const fs::path roots[] = {fs::path(input.folder)};
    const import::Expanded expanded =
        import::expand_noting(roots, input.scan.library_folder, import::EXPAND_DEPTH, import::EXPAND_ENTRIES,
                              [&](const fs::path& at, std::vector<walk::Listed> entries, bool complete) {
                                  // What killed processes left beside the photos goes.
                                  sweep::listed(at, entries, input.calls);
                                  listed.push(at, std::move(entries), complete);
                              });
    listed.finish(true);
    if (indexer.joinable()) indexer.join();
    if (index_failure) std::rethrow_exception(index_failure);
    input.scan.held = std::move(held);
    return import::scan_files(std::move(input.scan), expanded.files, progress.scan);
}

// The verdicts, in the order of the photos, into missing files and changed metadata; then
// the missing files that moved, found among the scanned ones.
void sort_findings(FolderChanges& out, const std::vector<Check>& verdicts, import::ScanOutput scanned,
                   const catalog::Catalog& catalog) {
    for (std::size_t i = 0; i < out.photos.size() && i < verdicts.size(); ++i) {
        const auto& photo = *out.photos[i];
        const auto* file = photo.source.as_file();
        if (!file || photo.deleted || photo.local) continue;
        if (verdicts[i] == Check::Missing) out.missing.push_back({photo.id, file->path});
        if (verdicts[i] == Check::News) out.metadata.push_back({photo.id, file->path});
    }
    const auto moves = match_moves(out.missing, catalog, scanned.candidates, scanned.probes);
    sync_sort_candidates(out, std::move(scanned.candidates), moves, catalog);
    std::vector<FolderPhoto> still_missing;
    for (auto& m : out.missing) {
        if (const auto to = moves.find(m.path); to != moves.end())
            out.moved.push_back({m.id, m.path, to->second});
        else
            still_missing.push_back(std::move(m));
    }
    out.missing = std::move(still_missing);
    out.probes = std::move(scanned.probes);
}

}  // namespace

FolderChanges scan_with(SyncInput input, const std::shared_ptr<SyncProgress>& progress) {
    FolderChanges out;
    out.path = input.folder;
    const catalog::Catalog& catalog = *input.catalog;
    if (!sync_is_folder(input.calls, fs::path(input.folder))) {
        find_photos(out, input);
        out.offline = true;
        out.probes = std::move(input.scan.probe_cache);  // untouched, for the caller to give back
        return out;
    }
    // Of the files the library holds only the local photos' can become new ones (see
    // sync_sort_candidates); the others' candidates would be made only to be dropped.
    const bool one_catalog = input.scan.catalog == input.catalog;
    input.scan.describe_held = [&catalog, one_catalog](const catalog::model::Photo& photo) {
        const catalog::model::Photo* held = one_catalog ? &photo : catalog.find_photo(photo.id);
        return held && held->local && !held->deleted;
    };
    progress->to_check.store(input.ids.size());
    auto listing = std::make_unique<Listing>();
    Listing& noted = *listing;
    Judging j{.out = out, .input = input, .progress = *progress, .listing_held = std::move(listing), .listing = noted};
    import::ScanOutput scanned;
    {
        // The photos are judged on a thread of their own: the stems they share are worked out
        // while this thread walks the tree, then they are judged while it scans the files.
        std::jthread checker([&] { judge_photos(j); });
        scanned = walk_and_scan(input, j.listed, *progress);
    }
    if (j.failure) std::rethrow_exception(j.failure);
    base::log::debug(LOG_TARGET, fmt::format("synchronize: {} folders listed; the disk was asked {} times about the "
                                             "library's photos",
                                             j.folders_listed, j.disk_questions));
    sort_findings(out, j.verdicts, std::move(scanned), catalog);
    return out;
}

std::expected<FolderChanges, EngineError> scan(Session& s, std::string_view path, bool disk) {
    auto input = SyncInput::create(s, path, disk);
    if (!input) return std::unexpected(std::move(input.error()));
    auto changes = scan_with(std::move(*input), std::make_shared<SyncProgress>());
    if (changes.offline) {
        for (auto& [file, cached] : changes.probes) s.probe_cache.try_emplace(file, std::move(cached));
        return std::unexpected(sync_refusal(fmt::format(
            "{} is not there (moved, renamed, or on a disk that isn't connected)", changes.path)));
    }
    return changes;
}

}  // namespace zorva::engine::sync
