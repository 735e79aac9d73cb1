// The import's scan: files expanded from the sources, probed (or an unchanged earlier probe
// reused), and described as candidates against what the library holds.
#include "zorva/engine/import/scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "zorva/base/parallel.h"
#include "zorva/base/processors.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/path_text.h"
#include "zorva/engine/import/probe.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/sweep.h"

namespace zorva::engine::import {

namespace fs = std::filesystem;
using catalog::model::MediaKind;
using catalog::model::PhotoId;

namespace {

constexpr std::string_view NOT_PROBED = "not probed";

std::string kind_text(MediaKind kind) {
    switch (kind) {
        case MediaKind::Raw: return "raw";
        case MediaKind::Video: return "video";
        case MediaKind::Image: break;
    }
    return "image";
}

// The last component; the whole path when it ends in a separator.
std::string_view name_in(std::string_view path) {
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.empty() ? path : name;
}

// The last component as text.
std::string shown_name(std::string_view path) {
    const std::string_view name = name_in(path);
    return base::is_valid_utf8(name) ? std::string(name) : base::to_valid_utf8(name);
}

ImportCandidate failed_candidate(std::string_view path, std::string error) {
    ImportCandidate c;
    c.path = base::to_valid_utf8(path);
    c.name = shown_name(path);
    c.error = std::move(error);
    return c;
}

// Fills a candidate made empty. `path` is valid text (others are refused before probing),
// and so is its name.
void describe_probed(ImportCandidate& c, std::string path, const ProbeInfo& info) {
    c.path = std::move(path);
    c.name = name_in(c.path);
    c.format = info.format;
    if (info.raw) c.kind = "raw";
    c.width = info.width;
    c.height = info.height;
    c.file_size = info.file_size;
    c.captured = info.captured ? info.captured : info.file_date;
    c.preview_only = info.preview_reason;
}

// The probes of `paths` on the probe threads, and each file's facts taken just before its
// probe, in the order of the paths.
struct Probed {
    std::vector<ProbeResult> results;
    std::vector<std::optional<FileFacts>> facts;
};

Probed probe_noting_facts(const std::shared_ptr<const files::Prober>& prober, std::span<const std::string> paths,
                          const ScanProgress& progress) {
    // A prober that notes the file as it opened it (before reading it) saves a look at the
    // path, and its probes carry the facts.
    if (prober && prober->call && prober->notes_opened) {
        Probed out{probe_all(prober.get(), paths, *progress.cancel, *progress.probed), {}};
        out.facts.resize(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (out.results[i]) out.facts[i] = out.results[i]->opened;
        return out;
    }
    std::vector<std::optional<FileFacts>> facts(paths.size());
    std::unordered_map<std::string_view, std::size_t> slot;
    for (std::size_t i = 0; i < paths.size(); ++i) slot.emplace(paths[i], i);
    std::mutex facts_lock;
    std::vector<ProbeResult> results;
    if (prober && prober->call) {
        const files::Prober noting{[&](const std::string& path) {
            // Another prober's file is looked at just before it is probed.
            const std::optional<FileFacts> now = file_facts(path);
            auto probed = prober->call(path);
            {
                const std::lock_guard hold(facts_lock);
                facts[slot.at(path)] = now;
            }
            return probed;
        }};
        results = probe_all(&noting, paths, *progress.cancel, *progress.probed);
    } else {
        for (std::size_t i = 0; i < paths.size(); ++i) facts[i] = file_facts(paths[i]);
        results = probe_all(nullptr, paths, *progress.cancel, *progress.probed);
    }
    Probed out{std::move(results), std::vector<std::optional<FileFacts>>(paths.size())};
    for (std::size_t i = 0; i < paths.size(); ++i) out.facts[i] = facts[slot.at(paths[i])];
    return out;
}

FileFacts facts_of(const struct stat& st) {
    return FileFacts{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The facts of files listed folder by folder, each looked up from its folder's descriptor
// rather than along its whole path again; file_facts where a folder can't be opened.
class FolderFacts {
public:
    FolderFacts() = default;
    FolderFacts(const FolderFacts&) = delete;
    FolderFacts& operator=(const FolderFacts&) = delete;
    ~FolderFacts() {
        if (fd_ >= 0) ::close(fd_);
    }

    std::optional<FileFacts> of(const std::string& path) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == path.size()) return file_facts(path);
        const std::string_view folder(path.data(), slash);
        if (!open_ || folder != folder_) {
            if (fd_ >= 0) ::close(fd_);
            folder_.assign(folder);
            fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            open_ = true;
        }
        if (fd_ < 0) return file_facts(path);
        struct stat st {};
        if (::fstatat(fd_, path.c_str() + slash + 1, &st, 0) != 0) return std::nullopt;
        return facts_of(st);
    }

private:
    std::string folder_;
    int fd_ = -1;
    bool open_ = false;
};

// Each content met, with the library photo that has it (the first by id) and whether a file
// of this scan had it already: small slots in one array rather than a node each, since a
// scan looks up the content of every file it describes.
class ContentTable {
public:
    explicit ContentTable(std::size_t most) {
        std::size_t size = 16;
        while (size < most + most / 2) size <<= 1;
        slots_.resize(size);
    }
    static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

    // The place of `text`, entered now when `enter` and it was not there; else none.
    std::optional<std::size_t> find(std::string_view text, std::size_t hash, bool enter) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (!slot.text) {
                if (!enter) return std::nullopt;
                slot = {hash, text.data(), static_cast<std::uint32_t>(text.size())};
                return at;
            }
            if (slot.hash == hash && std::string_view(slot.text, slot.size) == text) return at;
        }
    }
    std::optional<PhotoId> photo(std::size_t at) const {
        return slots_[at].photo == 0 ? std::nullopt : std::optional(photos_[slots_[at].photo - 1]);
    }
    // Sets the photo of the content at `at` unless it has one.
    void first_photo(std::size_t at, PhotoId id) {
        if (slots_[at].photo != 0) return;
        photos_.push_back(id);
        slots_[at].photo = static_cast<std::uint32_t>(photos_.size());
    }
    // Whether a file of this scan met the content at `at` before; it has now.
    bool meet(std::size_t at) { return std::exchange(slots_[at].met, true); }

private:
    struct Slot {
        std::size_t hash = 0;
        const char* text = nullptr;  // none: a free slot
        std::uint32_t size = 0;
        std::uint32_t photo = 0;  // 1 + its place in photos_, 0 for none
        bool met = false;
    };
    std::vector<Slot> slots_;
    std::vector<PhotoId> photos_;
};

// A file the library holds, described from its record.
ImportCandidate held_candidate(const catalog::model::Photo& photo, std::string_view listed) {
    ImportCandidate c;
    c.path = photo.source.as_file()->path;
    c.name = shown_name(listed);
    c.format = photo.format;
    c.kind = kind_text(photo.kind);
    c.width = photo.width;
    c.height = photo.height;
    c.file_size = photo.file_size;
    c.captured = photo.captured;
    c.duplicate = "path";
    c.existing = photo.id;
    return c;
}

// Whether `path_lookup_key` gives the path back as it is (valid text aside): no empty
// component but a leading one, and no "." component.
bool own_lookup_key(std::string_view path) {
    if (path.empty()) return false;
    for (std::size_t at = path.front() == '/' ? 1 : 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part.empty() || part == ".") return path == "/";
        at = end + 1;
    }
    return true;
}

}  // namespace

std::optional<FileFacts> file_facts(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return facts_of(st);
}

HeldPaths held_paths(const catalog::Catalog& catalog) {
    HeldPaths out;
    out.by_key.reserve(catalog.photos().size());
    for (const auto& [id, photo] : catalog.photos()) {
        const auto* file = photo->source.as_file();
        if (!file) continue;
        std::string_view key = file->path;
        if (!own_lookup_key(key) || !base::is_valid_utf8(key)) key = out.made_keys.emplace_back(path_lookup_key(key));
        out.by_key.try_emplace(key, photo.get());
    }
    return out;
}

bool still_valid(const CachedProbe& cached, const std::optional<FileFacts>& now) {
    if (!now) return true;
    if (!cached.facts) return now->size == cached.info.file_size;
    return *now == *cached.facts;
}

Expanded expand(std::span<const fs::path> sources, const std::optional<fs::path>& skip) {
    // What killed processes left in the folders taken from goes.
    return expand_noting(sources, skip, EXPAND_DEPTH, EXPAND_ENTRIES,
                         [](const fs::path& folder, std::vector<walk::Listed> listing, bool) { sweep::listed(folder, listing); });
}

std::string path_lookup_key(std::string_view path) {
    // By hand rather than through std::filesystem::path: a scan keys every file it meets.
    std::string out;
    out.reserve(path.size());
    if (!path.empty() && path.front() == '/') out.push_back('/');
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out.push_back('/');
            out.append(part);
        }
        at = end + 1;
    }
    return base::is_valid_utf8(out) ? out : base::to_valid_utf8(out);
}

std::size_t batch_size_for(unsigned processors) {
    if (processors == 0) return 8;
    return std::max<std::size_t>(8, 2 * std::min<std::size_t>(processors, 8));
}

std::size_t batch_size() { return batch_size_for(base::usable_processors()); }

ScanInput ScanInput::take(Session& s, std::span<const std::string> paths) {
    ScanInput input;
    const auto& storage = s.library.storage;
    if (storage && storage->persistent) input.library_folder = storage->folder;
    input.catalog = std::make_shared<const catalog::Catalog>(s.library.catalog);
    input.probe_cache = std::exchange(s.probe_cache, {});
    input.prober = s.media.prober;
    input.paths.assign(paths.begin(), paths.end());
    return input;
}

namespace {

// The scan of `files`; when `movable` is the same list, a file's text is moved into its
// candidate once nothing else reads it.
using HeldByKey = std::unordered_map<std::string_view, const catalog::model::Photo*>;

// A listed scan's files and what its steps learn of each, in file order.
struct ListedFiles {
    std::span<const std::string> files;
    std::span<std::string> movable;  // the same texts, to be moved into candidates; or none
    std::vector<char> decided;       // refused before probing
    std::unordered_map<std::size_t, std::string> refused;  // the few refused, with their message
    std::vector<const catalog::model::Photo*> held_photo;  // the photo the library holds there
    // With nothing to look up (a card new to the library, say) a path's text is only checked
    // where its cached probe is looked for.
    bool text_later = false;
};

// The keys that find each path's photo. Nearly every path is its own key: only the others get
// one made. A library smaller than the scan (a card's rescan into a new library, say) is keyed
// itself; else the files' keys are, and the catalog is run through them once.
struct PathKeys {
    std::vector<std::string_view> keys;
    std::unordered_map<std::size_t, std::string> made_keys;
    HeldByKey looked_up;
    HeldPaths small_library;
    const HeldPaths* given = nullptr;
    bool key_library = false, key_files = false, look_up_now = false;

    const HeldByKey& held() const { return given ? given->by_key : key_library ? small_library.by_key : looked_up; }
    const catalog::model::Photo* held_at(std::string_view k) const {
        const auto it = held().find(k);
        return it == held().end() ? nullptr : it->second;
    }
};

// Each path's key, and its photo where the photos by path are known already. The bytes are
// looked at on the pool, and a path that is its own key is looked up there too (in a rescan of
// a large folder nearly every file is held, and each look-up waits on memory: the table, then
// the photo's path). Names that are not text are refused, so that no candidate names another file.
void key_paths(PathKeys& k, ListedFiles& l) {
    const auto files = l.files;
    enum : char { OWN_KEY, MADE_KEY, NOT_TEXT };
    std::vector<char> key_kind(files.size());
    std::atomic<bool> any_other{false};
    (void)base::par_chunks(files.size(), 512, [&](std::size_t begin, std::size_t end) {
        bool other = false;
        for (std::size_t i = begin; i < end; ++i) {
            key_kind[i] = !base::is_valid_utf8(files[i]) ? NOT_TEXT : own_lookup_key(files[i]) ? OWN_KEY : MADE_KEY;
            if (key_kind[i] != OWN_KEY) {
                other = true;
                continue;
            }
            k.keys[i] = files[i];
            if (k.look_up_now) l.held_photo[i] = k.held_at(k.keys[i]);
        }
        if (other) any_other.store(true, std::memory_order_relaxed);
    });
    // The few paths that are not text or not their own key are dealt with here.
    if (!k.key_files && !any_other.load(std::memory_order_relaxed)) return;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (key_kind[i] == NOT_TEXT) {
            l.decided[i] = 1;
            l.refused.emplace(i, catalog::path_text(files[i]).error().message());
            continue;
        }
        if (key_kind[i] == MADE_KEY) {
            k.keys[i] = k.made_keys[i] = path_lookup_key(files[i]);
            if (k.look_up_now) l.held_photo[i] = k.held_at(k.keys[i]);
        }
        if (k.key_files) k.looked_up.try_emplace(k.keys[i], nullptr);
    }
}

// With the files keyed, the catalog is run through once for their photos, then each file's
// photo is looked up on the pool.
void held_from_catalog(const ScanInput& input, PathKeys& k, ListedFiles& l) {
    std::string key;
    for (const auto& [id, photo] : input.catalog->photos()) {
        const auto* file = photo->source.as_file();
        if (!file) continue;
        std::string_view lookup = file->path;
        if (!own_lookup_key(lookup) || !base::is_valid_utf8(lookup)) lookup = key = path_lookup_key(file->path);
        if (const auto it = k.looked_up.find(lookup); it != k.looked_up.end() && !it->second) it->second = photo.get();
    }
    (void)base::par_chunks(l.files.size(), 1024, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!l.decided[i]) l.held_photo[i] = k.held_at(k.keys[i]);
    });
}

// Files decided before probing: names refused and files the library holds (their photo),
// which are described from its records, never probed.
void find_held(const ScanInput& input, ListedFiles& l) {
    const std::size_t count = l.files.size();
    l.decided.assign(count, 0);
    l.held_photo.assign(count, nullptr);
    PathKeys k;
    k.keys.resize(count);
    k.given = input.held.get();
    k.key_library = !input.held && input.catalog->photos().size() <= count;
    if (k.key_library) k.small_library = held_paths(*input.catalog);
    k.key_files = !input.held && !k.key_library;
    if (k.key_files) k.looked_up.reserve(count);
    k.look_up_now = !k.key_files && !k.held().empty();
    l.text_later = !k.key_files && !k.look_up_now;
    if (!l.text_later) key_paths(k, l);
    if (k.key_files) held_from_catalog(input, k, l);
}

constexpr std::size_t NO_CANDIDATE = SIZE_MAX;

// Each probed file's content and the content's hash, gathered for the duplicates' table,
// which then need not go back to each probe.
struct Content {
    std::string_view text;
    std::size_t hash = 0;
    bool known = false;
};

// The candidates as they are made: each file's place among them (a held file may get none),
// the files still to check, and what their probes say.
struct Placed {
    std::vector<std::size_t> place;
    std::vector<std::size_t> to_check;
    std::vector<Content> content;
};

// The held and refused files' candidates are made here, in file order; the others' places
// are kept for when their probe is known. With nothing held and nothing refused yet (a card
// new to the library) every file gets its candidate at its own place, all made at once.
Placed place_candidates(const ScanInput& input, ListedFiles& l, ScanOutput& out) {
    const auto files = l.files;
    Placed p{std::vector<std::size_t>(files.size(), NO_CANDIDATE), {}, std::vector<Content>(files.size())};
    p.to_check.reserve(files.size());
    const auto held_count = input.describe_held ? static_cast<std::size_t>(std::ranges::count_if(
                                                      l.held_photo, [](const auto* photo) { return photo != nullptr; }))
                                                : 0;
    if (l.refused.empty() && std::ranges::none_of(l.held_photo, [](const auto* photo) { return photo != nullptr; })) {
        std::iota(p.place.begin(), p.place.end(), std::size_t{0});
        p.to_check = p.place;
        out.candidates.resize(files.size());
        return p;
    }
    out.candidates.reserve(files.size() - held_count);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (const auto* photo = l.held_photo[i]) {
            if (input.describe_held && !input.describe_held(*photo)) continue;
            p.place[i] = out.candidates.size();
            out.candidates.push_back(held_candidate(*photo, files[i]));
        } else if (l.decided[i]) {
            p.place[i] = out.candidates.size();
            out.candidates.push_back(failed_candidate(files[i], std::move(l.refused.at(i))));
        } else {
            p.to_check.push_back(i);
            p.place[i] = out.candidates.size();
            out.candidates.emplace_back();
        }
    }
    return p;
}

// A file's candidate from its probe; its text is moved in only where nothing reads it after.
void describe_file(const ListedFiles& l, Placed& p, ScanOutput& out, std::size_t i, const ProbeInfo& info, bool last_use) {
    describe_probed(out.candidates[p.place[i]], last_use && !l.movable.empty() ? std::move(l.movable[i]) : l.files[i], info);
    if (info.content_hash) p.content[i] = {*info.content_hash, ContentTable::hash_of(*info.content_hash), true};
}

// The probes of a listed scan: the cached ones reused where they stay in the cache (which
// becomes the output's: a rescan of an unchanged card moves no probe from one table to
// another), the fresh ones by file, and the errors of those that failed.
struct Probes {
    std::vector<const CachedProbe*> kept;
    std::vector<std::size_t> fresh_at;  // NO_CANDIDATE: not probed now
    std::vector<CachedProbe> fresh;
    std::vector<std::optional<std::string>> errors;
    const CachedProbe* of(std::size_t i) const {
        if (kept[i]) return kept[i];
        return fresh_at[i] == NO_CANDIDATE ? nullptr : &fresh[fresh_at[i]];
    }
};

// The cached probe of each file that is still valid, with a stat each, looked up on the pool
// rather than one after another here, and its candidate made there too: a rescan of a large
// card is mostly these. Names found not to be text on the way are refused.
std::vector<const CachedProbe*> valid_cached(const ScanInput& input, ListedFiles& l, Placed& p, ScanOutput& out) {
    std::vector<const CachedProbe*> valid(p.to_check.size(), nullptr);
    (void)base::par_chunks(p.to_check.size(), 64, [&](std::size_t begin, std::size_t end) {
        FolderFacts facts;
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t i = p.to_check[k];
            if (l.text_later && !base::is_valid_utf8(l.files[i])) {
                l.decided[i] = 1;
                continue;
            }
            const auto it = input.probe_cache.find(l.files[i]);
            if (it == input.probe_cache.end() || !still_valid(it->second, facts.of(it->first))) continue;
            valid[k] = &it->second;
            describe_file(l, p, out, i, it->second.info, true);
        }
    });
    return valid;
}

// What the cache holds besides the kept probes goes: other files', and stale ones. The same
// file listed twice keeps one probe. An expansion lists each file once, so when it reused as
// many probes as the cache holds there is nothing to look for.
void drop_unkept(ScanInput& input, const ListedFiles& l, const std::vector<const CachedProbe*>& valid,
                 std::uint64_t reused) {
    if (!l.movable.empty() && reused == input.probe_cache.size()) return;
    std::vector<const CachedProbe*> kept_once(valid.begin(), valid.end());
    std::erase(kept_once, nullptr);
    std::sort(kept_once.begin(), kept_once.end(), std::less<>{});
    kept_once.erase(std::unique(kept_once.begin(), kept_once.end()), kept_once.end());
    if (kept_once.size() != input.probe_cache.size())
        std::erase_if(input.probe_cache, [&](const auto& entry) {
            return !std::binary_search(kept_once.begin(), kept_once.end(), &entry.second, std::less<>{});
        });
}

// The files to probe now, after the refused ones got their candidate and the valid cached
// probes were kept; the cache keeps only those.
std::vector<std::size_t> reuse_cached(ScanInput& input, ListedFiles& l, Placed& p, Probes& probes, ScanOutput& out,
                                      const ScanProgress& progress) {
    std::vector<const CachedProbe*> valid = valid_cached(input, l, p, out);
    std::vector<std::size_t> probe_index;
    std::uint64_t reused = 0;
    bool any_refused = false;
    for (std::size_t k = 0; k < p.to_check.size(); ++k) {
        const std::size_t i = p.to_check[k];
        if (l.decided[i]) {
            out.candidates[p.place[i]] = failed_candidate(l.files[i], catalog::path_text(l.files[i]).error().message());
            any_refused = true;
        } else if (valid[k]) {
            probes.kept[i] = valid[k];
            ++reused;
        } else {
            probe_index.push_back(i);
        }
    }
    if (any_refused) std::erase_if(p.to_check, [&](std::size_t i) { return l.decided[i] != 0; });
    progress.total->store(p.to_check.size());
    drop_unkept(input, l, valid, reused);
    progress.probed->store(reused);
    return probe_index;
}

// The other files probed, and their candidates made from the probes on the pool.
void probe_fresh(const ScanInput& input, const ListedFiles& l, Placed& p, Probes& probes,
                 const std::vector<std::size_t>& probe_index, ScanOutput& out, const ScanProgress& progress) {
    std::vector<std::string> to_probe;
    to_probe.reserve(probe_index.size());
    for (const std::size_t i : probe_index) to_probe.push_back(l.files[i]);
    auto probed = probe_noting_facts(input.prober, to_probe, progress);
    // Probes are large records: only the files probed now have a slot, found through this.
    probes.fresh.reserve(probed.results.size());
    for (std::size_t j = 0; j < probed.results.size(); ++j) {
        auto& result = probed.results[j];
        if (result) {
            probes.fresh_at[probe_index[j]] = probes.fresh.size();
            probes.fresh.emplace_back(std::move(*result), probed.facts[j]);
        } else {
            probes.errors[probe_index[j]] = std::move(result.error().message);
        }
    }
    probed = {};
    memory::release();
    (void)base::par_chunks(probe_index.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j)
            if (const std::size_t i = probe_index[j]; probes.fresh_at[i] != NO_CANDIDATE)
                describe_file(l, p, out, i, probes.fresh[probes.fresh_at[i]].info, false);
    });
}

// The table of contents the duplicates are looked for in. Of a library larger than the scan
// only the photos whose content the scan met are looked at.
void fill_contents(const ScanInput& input, const Placed& p, const std::vector<std::size_t>& probed_files,
                   std::size_t files, ContentTable& contents) {
    if (input.catalog->photos().size() <= files) {
        for (const auto& [id, photo] : input.catalog->photos()) {
            if (!photo->content_hash) continue;
            contents.first_photo(*contents.find(*photo->content_hash, ContentTable::hash_of(*photo->content_hash), true), id);
        }
        return;
    }
    bool any = false;
    for (const std::size_t i : probed_files)
        if (p.content[i].known) {
            contents.find(p.content[i].text, p.content[i].hash, true);
            any = true;
        }
    // Nothing probed, nothing to look for.
    if (!any) return;
    for (const auto& [id, photo] : input.catalog->photos()) {
        if (!photo->content_hash) continue;
        const auto at = contents.find(*photo->content_hash, ContentTable::hash_of(*photo->content_hash), false);
        if (at) contents.first_photo(*at, id);
    }
}

// The files whose probe failed get their candidate; the others, in file order, are looked at
// for duplicates by content: a later file of a content is a duplicate of the first.
void mark_duplicates(const ScanInput& input, const ListedFiles& l, const Placed& p, const Probes& probes, ScanOutput& out) {
    std::vector<std::size_t> probed_files;
    probed_files.reserve(p.to_check.size());
    for (const std::size_t i : p.to_check) {
        if (probes.of(i))
            probed_files.push_back(i);
        else
            out.candidates[p.place[i]] = failed_candidate(l.files[i], probes.errors[i] ? *probes.errors[i] : std::string(NOT_PROBED));
    }
    const std::size_t library_size = input.catalog->photos().size();
    ContentTable contents(library_size <= l.files.size() ? library_size + probed_files.size() : probed_files.size());
    fill_contents(input, p, probed_files, l.files.size(), contents);
    // Each file's content text and candidate were last touched on the pool, so they are asked
    // for a few files ahead.
    constexpr std::size_t AHEAD = 8;
    for (std::size_t n = 0; n < probed_files.size(); ++n) {
        if (n + AHEAD < probed_files.size()) {
            const std::size_t later = probed_files[n + AHEAD];
            __builtin_prefetch(p.content[later].text.data());
            __builtin_prefetch(&out.candidates[p.place[later]].duplicate, 1);
        }
        const std::size_t i = probed_files[n];
        if (!p.content[i].known) continue;
        const std::size_t at = *contents.find(p.content[i].text, p.content[i].hash, true);
        const auto photo = contents.photo(at);
        if (contents.meet(at) || photo) {
            ImportCandidate& c = out.candidates[p.place[i]];
            c.duplicate = "content";
            c.existing = photo;
        }
    }
}

ScanOutput scan_listed(ScanInput input, std::span<const std::string> files, std::span<std::string> movable,
                       const ScanProgress& progress) {
    ScanOutput out;
    ListedFiles l{.files = files, .movable = movable};
    find_held(input, l);
    Placed placed = place_candidates(input, l, out);
    Probes probes{std::vector<const CachedProbe*>(files.size(), nullptr), std::vector<std::size_t>(files.size(), NO_CANDIDATE),
                  {}, std::vector<std::optional<std::string>>(files.size())};
    const std::vector<std::size_t> probe_index = reuse_cached(input, l, placed, probes, out, progress);
    probe_fresh(input, l, placed, probes, probe_index, out, progress);
    mark_duplicates(input, l, placed, probes, out);
    out.probes = std::move(input.probe_cache);
    out.probes.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (probes.fresh_at[i] != NO_CANDIDATE) out.probes.insert_or_assign(files[i], std::move(probes.fresh[probes.fresh_at[i]]));
    return out;
}

}  // namespace

ScanOutput scan_files(ScanInput input, std::span<const std::string> files, const ScanProgress& progress) {
    return scan_listed(std::move(input), files, {}, progress);
}

ScanOutput scan_with(ScanInput input, std::span<const std::string> paths, const ScanProgress& progress) {
    const std::vector<fs::path> sources(paths.begin(), paths.end());
    auto expanded = expand(sources, input.library_folder);
    ScanOutput out = scan_listed(std::move(input), expanded.files, expanded.files, progress);
    // A link out of the chosen folder is shown as a file that can't be taken, with the reason.
    for (auto& skipped : expanded.skipped) out.candidates.push_back(failed_candidate(skipped.path, std::move(skipped.reason)));
    return out;
}

std::vector<ImportCandidate> scan_session(Session& s, std::span<const std::string> paths) {
    ScanOutput out = scan_with(ScanInput::take(s, paths), paths, ScanProgress{});
    s.probe_cache = std::move(out.probes);
    return std::move(out.candidates);
}

}  // namespace zorva::engine::import
