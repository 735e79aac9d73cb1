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
ScanOutput scan_listed(ScanInput input, std::span<const std::string> files, std::span<std::string> movable,
                       const ScanProgress& progress) {
    ScanOutput out;
    // Files decided before probing: names refused (few, with their message) and files the
    // library holds (their photo). Their candidates are made in file order below.
    std::vector<char> decided(files.size(), 0);  // refused
    std::unordered_map<std::size_t, std::string> refused;
    std::vector<const catalog::model::Photo*> held_photo(files.size(), nullptr);

    // Names that are not text are refused here, so that no candidate names another file.
    // Nearly every path is its own key: only the others get one made. Each key then finds
    // the photo the library holds there, the first by id, if any.
    std::vector<std::string_view> keys(files.size());
    std::unordered_map<std::size_t, std::string> made_keys;
    std::unordered_map<std::string_view, const catalog::model::Photo*> looked_up;
    // A library smaller than the scan (a card's rescan into a new library, say) is keyed
    // itself; else the files' keys are, and the catalog is run through them once.
    const std::size_t library_size = input.catalog->photos().size();
    HeldPaths small_library;
    const bool key_library = !input.held && library_size <= files.size();
    if (key_library) small_library = held_paths(*input.catalog);
    const bool key_files = !input.held && !key_library;
    const auto& held = input.held ? input.held->by_key : key_library ? small_library.by_key : looked_up;
    if (key_files) looked_up.reserve(files.size());
    const auto held_at = [&](std::string_view k) -> const catalog::model::Photo* {
        const auto it = held.find(k);
        return it == held.end() ? nullptr : it->second;
    };
    // Each path's bytes are looked at on the pool, and a path that is its own key is looked up
    // there too when the photos by path are known already (in a rescan of a large folder
    // nearly every file is held, and each look-up waits on memory: the table, then the
    // photo's path). The few paths that are not text or not their own key are dealt with here.
    enum : char { OWN_KEY, MADE_KEY, NOT_TEXT };
    std::vector<char> key_kind(files.size());
    std::atomic<bool> any_other{false};
    const bool look_up_now = !key_files && !held.empty();
    // With nothing to look up (a card new to the library, say) a path's text is only checked
    // where its cached probe is looked for, below.
    const bool text_later = !key_files && !look_up_now;
    if (!text_later)
        (void)base::par_chunks(files.size(), 512, [&](std::size_t begin, std::size_t end) {
            bool other = false;
            for (std::size_t i = begin; i < end; ++i) {
                key_kind[i] = !base::is_valid_utf8(files[i]) ? NOT_TEXT : own_lookup_key(files[i]) ? OWN_KEY : MADE_KEY;
                if (key_kind[i] != OWN_KEY) {
                    other = true;
                    continue;
                }
                keys[i] = files[i];
                if (look_up_now) held_photo[i] = held_at(keys[i]);
            }
            if (other) any_other.store(true, std::memory_order_relaxed);
        });
    if (!text_later && (key_files || any_other.load(std::memory_order_relaxed)))
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (key_kind[i] == NOT_TEXT) {
                decided[i] = 1;
                refused.emplace(i, catalog::path_text(files[i]).error().message());
                continue;
            }
            if (key_kind[i] == MADE_KEY) {
                keys[i] = made_keys[i] = path_lookup_key(files[i]);
                if (look_up_now) held_photo[i] = held_at(keys[i]);
            }
            if (key_files) looked_up.try_emplace(keys[i], nullptr);
        }
    // Files the library holds by path are described from its records, never probed.
    if (key_files) {
        std::string key;
        for (const auto& [id, photo] : input.catalog->photos()) {
            const auto* file = photo->source.as_file();
            if (!file) continue;
            std::string_view lookup = file->path;
            if (!own_lookup_key(lookup) || !base::is_valid_utf8(lookup)) lookup = key = path_lookup_key(file->path);
            if (const auto it = looked_up.find(lookup); it != looked_up.end() && !it->second) it->second = photo.get();
        }
    }
    // Otherwise the look-ups on the pool once the files' keys are in the table.
    if (key_files)
        (void)base::par_chunks(files.size(), 1024, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                if (!decided[i]) held_photo[i] = held_at(keys[i]);
        });

    // Each file's place among the candidates, in file order (a held file may get none). The
    // held and refused ones are made here; the others once their probe is known, on the pool.
    constexpr std::size_t NO_CANDIDATE = SIZE_MAX;
    std::vector<std::size_t> place(files.size(), NO_CANDIDATE);
    std::vector<std::size_t> to_check;
    to_check.reserve(files.size());
    const auto held_count = input.describe_held ? static_cast<std::size_t>(std::ranges::count_if(
                                                      held_photo, [](const auto* photo) { return photo != nullptr; }))
                                                : 0;
    // With nothing held and nothing refused yet (a card new to the library) every file gets
    // its candidate at its own place, all made at once.
    const bool all_to_check =
        refused.empty() && std::ranges::none_of(held_photo, [](const auto* photo) { return photo != nullptr; });
    if (all_to_check) {
        std::iota(place.begin(), place.end(), std::size_t{0});
        to_check = place;
        out.candidates.resize(files.size());
    } else {
        out.candidates.reserve(files.size() - held_count);
    }
    for (std::size_t i = 0; i < files.size() && !all_to_check; ++i) {
        if (const auto* photo = held_photo[i]) {
            if (input.describe_held && !input.describe_held(*photo)) continue;
            place[i] = out.candidates.size();
            out.candidates.push_back(held_candidate(*photo, files[i]));
        } else if (decided[i]) {
            place[i] = out.candidates.size();
            out.candidates.push_back(failed_candidate(files[i], std::move(refused.at(i))));
        } else {
            to_check.push_back(i);
            place[i] = out.candidates.size();
            out.candidates.emplace_back();
        }
    }
    // With each probed file's candidate its content and the content's hash, gathered for the
    // table below, which then need not go back to each probe.
    struct Content {
        std::string_view text;
        std::size_t hash = 0;
        bool known = false;
    };
    std::vector<Content> content(files.size());
    // A file's text is moved into its candidate only where nothing reads it after.
    const auto describe = [&](std::size_t i, const ProbeInfo& info, bool last_use) {
        describe_probed(out.candidates[place[i]], last_use && !movable.empty() ? std::move(movable[i]) : files[i], info);
        if (info.content_hash) content[i] = {*info.content_hash, ContentTable::hash_of(*info.content_hash), true};
    };

    // A reused probe stays where it is in the cache, which becomes the output's: a rescan of
    // an unchanged card moves no probe from one table to another.
    std::vector<const CachedProbe*> kept(files.size(), nullptr);
    std::vector<std::optional<std::string>> errors(files.size());
    std::vector<std::string> to_probe;
    std::vector<std::size_t> probe_index;
    std::uint64_t reused = 0;
    // The cached probe of each file that is still valid, with a stat each, looked up on the
    // pool rather than one after another here, and its candidate made there too: a rescan of
    // a large card is mostly these.
    std::vector<const CachedProbe*> valid(to_check.size(), nullptr);
    (void)base::par_chunks(to_check.size(), 64, [&](std::size_t begin, std::size_t end) {
        FolderFacts facts;
        for (std::size_t k = begin; k < end; ++k) {
            if (text_later && !base::is_valid_utf8(files[to_check[k]])) {
                decided[to_check[k]] = 1;
                continue;
            }
            const auto it = input.probe_cache.find(files[to_check[k]]);
            if (it == input.probe_cache.end() || !still_valid(it->second, facts.of(it->first))) continue;
            valid[k] = &it->second;
            describe(to_check[k], it->second.info, true);
        }
    });
    bool any_refused = false;
    for (std::size_t k = 0; k < to_check.size(); ++k) {
        const std::size_t i = to_check[k];
        if (decided[i]) {
            out.candidates[place[i]] = failed_candidate(files[i], catalog::path_text(files[i]).error().message());
            any_refused = true;
            continue;
        }
        if (valid[k]) {
            kept[i] = valid[k];
            ++reused;
            continue;
        }
        to_probe.push_back(files[i]);
        probe_index.push_back(i);
    }
    if (any_refused) std::erase_if(to_check, [&](std::size_t i) { return decided[i] != 0; });
    progress.total->store(to_check.size());
    // What the cache holds besides the kept probes goes: other files', and stale ones. The
    // same file listed twice keeps one probe. An expansion lists each file once, so when it
    // reused as many probes as the cache holds there is nothing to look for.
    if (movable.empty() || reused != input.probe_cache.size()) {
        std::vector<const CachedProbe*> kept_once(valid.begin(), valid.end());
        std::erase(kept_once, nullptr);
        std::sort(kept_once.begin(), kept_once.end(), std::less<>{});
        kept_once.erase(std::unique(kept_once.begin(), kept_once.end()), kept_once.end());
        if (kept_once.size() != input.probe_cache.size())
            std::erase_if(input.probe_cache, [&](const auto& entry) {
                return !std::binary_search(kept_once.begin(), kept_once.end(), &entry.second, std::less<>{});
            });
    }
    valid = {};
    progress.probed->store(reused);
    auto probes = probe_noting_facts(input.prober, to_probe, progress);
    // Probes are large records: only the files probed now have a slot, found through this.
    constexpr std::size_t NONE = SIZE_MAX;
    std::vector<std::size_t> fresh_at(files.size(), NONE);
    std::vector<CachedProbe> fresh;
    fresh.reserve(probes.results.size());
    for (std::size_t j = 0; j < probes.results.size(); ++j) {
        auto& result = probes.results[j];
        const auto& facts = probes.facts[j];
        if (result) {
            fresh_at[probe_index[j]] = fresh.size();
            fresh.emplace_back(std::move(*result), facts);
        } else {
            errors[probe_index[j]] = std::move(result.error().message);
        }
    }
    probes = {};
    memory::release();
    (void)base::par_chunks(probe_index.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t j = begin; j < end; ++j)
            if (const std::size_t i = probe_index[j]; fresh_at[i] != NONE) describe(i, fresh[fresh_at[i]].info, false);
    });
    const auto probe_of = [&](std::size_t i) -> const CachedProbe* {
        if (kept[i]) return kept[i];
        return fresh_at[i] == NONE ? nullptr : &fresh[fresh_at[i]];
    };
    // The files whose probe failed get their candidate here; the others, in file order, are
    // looked at for duplicates by content.
    std::vector<std::size_t> probed_files;
    probed_files.reserve(to_check.size());
    for (const std::size_t i : to_check) {
        if (probe_of(i))
            probed_files.push_back(i);
        else
            out.candidates[place[i]] = failed_candidate(files[i], errors[i] ? *errors[i] : std::string(NOT_PROBED));
    }

    // Views into the probes and the catalog copy, both kept until the end. Of a library
    // larger than the scan only the photos whose content the scan met are looked at.
    const bool few_photos = library_size <= files.size();
    ContentTable contents(few_photos ? library_size + probed_files.size() : probed_files.size());
    if (few_photos) {
        for (const auto& [id, photo] : input.catalog->photos()) {
            if (!photo->content_hash) continue;
            contents.first_photo(*contents.find(*photo->content_hash, ContentTable::hash_of(*photo->content_hash), true), id);
        }
    } else {
        bool any = false;
        for (const std::size_t i : probed_files)
            if (content[i].known) {
                contents.find(content[i].text, content[i].hash, true);
                any = true;
            }
        // Nothing probed, nothing to look for.
        if (any)
            for (const auto& [id, photo] : input.catalog->photos()) {
                if (!photo->content_hash) continue;
                const auto at = contents.find(*photo->content_hash, ContentTable::hash_of(*photo->content_hash), false);
                if (at) contents.first_photo(*at, id);
            }
    }
    // Duplicates by content, in file order: a later file of a content is a duplicate of the
    // first. Each file's content text and candidate were last touched on the pool, so they are
    // asked for a few files ahead.
    constexpr std::size_t AHEAD = 8;
    for (std::size_t n = 0; n < probed_files.size(); ++n) {
        if (n + AHEAD < probed_files.size()) {
            const std::size_t later = probed_files[n + AHEAD];
            __builtin_prefetch(content[later].text.data());
            __builtin_prefetch(&out.candidates[place[later]].duplicate, 1);
        }
        const std::size_t i = probed_files[n];
        if (!content[i].known) continue;
        const std::size_t at = *contents.find(content[i].text, content[i].hash, true);
        const auto photo = contents.photo(at);
        if (contents.meet(at) || photo) {
            ImportCandidate& c = out.candidates[place[i]];
            c.duplicate = "content";
            c.existing = photo;
        }
    }
    out.probes = std::move(input.probe_cache);
    out.probes.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (fresh_at[i] != NONE) out.probes.insert_or_assign(files[i], std::move(fresh[fresh_at[i]]));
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
