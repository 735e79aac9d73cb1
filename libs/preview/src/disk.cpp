/*
 * Keeps pictures as JPEG files in two-digit subfolders of one root and holds their total size near
 * a byte budget. put() writes beside the final name, renames into place under placing_->lock,
 * keeps a running tally and calls prune() once that passes the budget; get() decodes a file and
 * notes its key so that prune() spares it longer. A background clearing shares the state behind
 * `placing_` with reads and writes: while it runs, old files count as gone at once, and sweep()
 * deletes them one by one. Where clearer_lock_ and placing_->lock are both held, clearer_lock_ is
 * taken first.
 */
#include "zorva/preview/disk.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "files.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/base/background.h"
#include "zorva/base/log.h"
#include "zorva/base/thread_name.h"
#include "zorva/base/unicode.h"

namespace zorva::preview::disk {

namespace {

using files::Fd;
namespace fs = std::filesystem;

constexpr std::string_view TAG_FILE = "CACHEDIR.TAG";
// Written by take_over_old() after a run without a failed rename; needs_tidying() then answers
// false even where the tag was withheld.
constexpr std::string_view MARKER_FILE = ".zorva-thumbs";
constexpr std::string_view CURRENT = "bnthumb";
constexpr std::string_view LEGACY = "jpg";
// Tools that know the cache directory convention look for the signature at the very start of the
// file, so that line has to stay first and unchanged.
constexpr std::string_view TAG_TEXT =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This folder holds Kelvara Zorva's thumbnail cache. It is safe to delete: Kelvara Zorva renders what it needs "
    "again.\n"
    "# See https://bford.info/cachedir/\n";
// Seven days in seconds. A longer age means fewer timestamp writes but a coarser order of age in
// prune().
constexpr std::chrono::seconds RESTAMP_AGE{604'800};

bool lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_subfolder_name(std::string_view name) { return name.size() == 2 && lower_hex(name[0]) && lower_hex(name[1]); }

// Names that desktop systems leave in folders by themselves, such as "._x". They do not stop
// holds_only_the_cache() from answering true. A name that is not valid UTF-8 is not litter.
bool is_litter(std::string_view name) {
    return base::is_valid_utf8(name) &&
           (name == ".DS_Store" || name == "Thumbs.db" || name == "desktop.ini" || name.starts_with("._"));
}

// The name must have passed is_cache_file(): 32 hex digits, a dot at index 32, the extension from
// index 33. With fewer than 33 characters substr throws.
std::string_view extension_of(std::string_view name) { return name.substr(33); }

std::string file_name(const Hash128& key, std::string_view extension) {
    std::string name = key.to_hex();
    name += '.';
    name += extension;
    return name;
}

// Best effort: without an open folder nothing is written, and a failed write goes unreported
// because the cache works without these files.
void write_small_file(const Fd& dir, std::string_view name, std::string_view text) {
    if (dir) (void)fsx::replace(name, text, fsx::Sync::No, fsx::FileCalls::at(dir.get()));
}

// A file of a scan, removed through its (real) subfolder.
bool remove_file(const fs::path& root, const fs::path& path) {
    // Just the last two parts of the path are used, and the subfolder is opened anew, so a
    // subfolder that has become a link since the scan makes the removal fail instead of reaching
    // outside the root.
    const Fd sub = files::open_subfolder(files::open_root(root), path.parent_path().filename().string());
    return files::remove_at(sub, path.filename().string());
}

// Stops at the largest value instead of wrapping; a wrapped sum would look small and keep prune()
// from running. The comparison itself cannot overflow, as b is held against max - a.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// None means that `stop` asked to end. A root that cannot be listed gives an empty list instead,
// and subfolders or files that fail a check are passed over. `stop` is asked once for each entry
// of the root, not for each file.
std::optional<std::vector<CacheFile>> scan_folder(const fs::path& root_path, const std::function<bool()>& stop) {
    std::vector<CacheFile> out;
    const Fd root = files::open_root(root_path);
    const auto entries = files::list(root);
    if (!entries) return out;
    for (const std::string& sub : *entries) {
        if (stop()) return std::nullopt;
        if (!is_subfolder_name(sub)) continue;
        // stat_at does not follow links, so a link to a folder is skipped here, and below a link
        // to a file.
        const auto st = files::stat_at(root, sub);
        if (!st || !S_ISDIR(st->st_mode)) continue;
        const Fd dir = files::open_subfolder(root, sub);
        const auto names = files::list(dir);
        if (!names) continue;
        for (const std::string& name : *names) {
            if (!DiskCache::is_cache_file(sub, name)) continue;
            const auto fst = files::stat_at(dir, name);
            if (!fst || !S_ISREG(fst->st_mode)) continue;
            out.push_back({root_path / sub / name, static_cast<std::uint64_t>(fst->st_size), files::modified_time(*fst)});
        }
    }
    return out;
}

}  // namespace

// Touches no file: the folder is made by the first put() that needs it, and the tally is counted
// on first use.
DiskCache::DiskCache(fs::path root, std::uint64_t budget) : root_(std::move(root)), budget_(budget) {}

// Waits for a deletion running on the cache's own thread. One handed to runner_ is not waited for;
// it holds its own share of the state and a copy of the root.
DiskCache::~DiskCache() {
    std::lock_guard guard(clearer_lock_);
    if (clearer_.joinable()) clearer_.join();
}

// A key whose hex form starts with "ab" gives root/ab/ab….bnthumb for the current extension.
fs::path DiskCache::named(const Hash128& key, std::string_view extension) const {
    const std::string text = key.to_hex();
    return root_ / text.substr(0, 2) / file_name(key, extension);
}

// Decides which files the cache may count and delete, so it is strict: the name is 32 lower-case
// hex digits, a dot and a known extension, and its first two digits match the subfolder. In "ab",
// a name "ab….tmpX1" passes, while "ab….tmp" with nothing after it and "cd….jpg" do not.
bool DiskCache::is_cache_file(std::string_view subfolder, std::string_view name) {
    if (!is_subfolder_name(subfolder)) return false;
    if (name.size() < 34 || name[32] != '.') return false;
    if (!std::all_of(name.begin(), name.begin() + 32, lower_hex)) return false;
    if (name.substr(0, 2) != subfolder) return false;
    const std::string_view ext = extension_of(name);
    if (ext == CURRENT || ext == LEGACY) return true;
    if (!ext.starts_with("tmp") || ext.size() == 3) return false;
    return std::all_of(ext.begin() + 3, ext.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Shorter stems are padded on the left with zeros to 32 digits, so "ab" is parsed as thirty zeros
// and then "ab". An empty or longer stem gives none.
std::optional<Hash128> DiskCache::key_of(const fs::path& path) {
    const std::string stem = path.stem().string();
    if (stem.empty() || stem.size() > 32) return std::nullopt;
    return Hash128::parse(std::string(32 - stem.size(), '0') + stem);
}

// A modification time in the future gives false, and so does an age of exactly seven days. Testing
// the order first keeps the difference positive.
bool DiskCache::needs_restamp(std::chrono::system_clock::time_point modified, std::chrono::system_clock::time_point now) {
    return modified < now && now - modified > RESTAMP_AGE;
}

std::optional<std::vector<CacheFile>> DiskCache::scan_until(const std::function<bool()>& stop) const {
    return scan_folder(root_, stop);
}

// The dereference holds because scan_folder() gives none just when `stop` returns true, which this
// one never does.
std::vector<CacheFile> DiskCache::scan() const { return *scan_until([] { return false; }); }

std::optional<raster::Rgba8Image> DiskCache::get(const Hash128& key) {
    // The counters are statistics and order no other data, so relaxed increments are enough.
    auto image = read(key);
    (image ? hits_ : misses_).fetch_add(1, std::memory_order_relaxed);
    return image;
}

std::optional<raster::Rgba8Image> DiskCache::read(const Hash128& key) {
    {
        std::lock_guard guard(placing_->lock);
        // While a clearing runs, a file may still lie on disk though its picture counts as
        // deleted; only keys written since the clearing was asked for are answered. The lock is
        // let go before the slow reading and decoding.
        if (placing_->clearing && !placing_->fresh.contains(key)) return std::nullopt;
    }
    const std::string text = key.to_hex();
    const Fd dir = files::open_subfolder(files::open_root(root_), text.substr(0, 2));
    if (!dir) return std::nullopt;
    std::string name = file_name(key, CURRENT);
    auto file = files::read_at(dir, name);
    if (!file) {
        const std::string legacy = file_name(key, LEGACY);
        file = files::read_at(dir, legacy);
        if (file) {
            // If the rename fails the picture is still served, and `name` goes back to the legacy
            // name so that the removal and the touch below reach the file that exists.
            if (!files::rename_at(dir, legacy, name)) name = legacy;
        } else {
            // Another thread may have just written it.
            file = files::read_at(dir, name);
            if (!file) return std::nullopt;
        }
    }
    auto image = decode_jpeg(file->bytes);
    // Removing a file that does not decode makes later reads plain misses, and a later put() can
    // write it again.
    if (!image) {
        base::log::warn("zorva_preview", fmt::format("preview cache: dropping unreadable {}", (root_ / text.substr(0, 2) / name).string()));
        (void)files::remove_at(dir, name);
        return std::nullopt;
    }
    {
        std::lock_guard guard(touched_lock_);
        // Remembered for prune(), which deletes files read by this object after those that were
        // not.
        touched_.insert(key);
    }
    // Reading moves a file's age forward at most about once a week, which spares a metadata write
    // on each hit.
    if (needs_restamp(file->modified, std::chrono::system_clock::now())) files::touch_at(dir, name);
    return image;
}

void DiskCache::put(const Hash128& key, const raster::Rgba8Image& image, const std::function<bool()>& still_wanted) {
    // Encoding is done before any lock is taken or folder made, so a picture that cannot be
    // encoded leaves no trace on disk.
    const auto bytes = encode_jpeg(image);
    if (!bytes) return;
    const std::string text = key.to_hex();
    const std::string sub = text.substr(0, 2);
    Fd root = files::open_root(root_);
    // Noted before the folders are made. Just a root made by this call is tagged here; a folder
    // that was there before may hold other things and gets its tag from take_over_old(), after a
    // look at its content.
    const bool root_existed = static_cast<bool>(root);
    Fd dir = files::open_subfolder(root, sub);
    if (!dir) {
        std::error_code ec;
        fs::create_directories(root_ / sub, ec);
        if (ec) return;
        root = files::open_root(root_);
        dir = files::open_subfolder(root, sub);
        if (!dir) return;
    }
    if (!root_existed) write_small_file(root, TAG_FILE, TAG_TEXT);

    // Written under a temporary name beside it, relative to the subfolder found a real one, so
    // that a link put in its place meanwhile is never written through.
    const std::string name = file_name(key, CURRENT);
    const fsx::FileCalls calls = fsx::FileCalls::at(dir.get());
    auto temporary = fsx::TempFile::create(name, calls);
    if (!temporary) return;
    bool written = temporary->write(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())) &&
                   temporary->close(fsx::Sync::No);
    std::uint64_t tally = 0;
    bool placed = false;
    {
        std::lock_guard guard(placing_->lock);
        // Counted before the rename: on first use this scans the disk, and the file about to be
        // replaced must be in the sum that its length is taken from.
        tally = tally_locked();
        // Asked under the lock, right before the rename, so that the answer and the placing cannot
        // be split by wait_for_placing() or by the start of a clearing. A slow callback holds up
        // other placements and size().
        if (written && (!still_wanted || still_wanted())) {
            // A file from before a clearing that runs was no longer counted.
            const bool counted = !placing_->clearing || placing_->fresh.contains(key);
            const auto old = counted ? files::stat_at(dir, name) : std::nullopt;
            const std::uint64_t old_length = old && S_ISREG(old->st_mode) ? static_cast<std::uint64_t>(old->st_size) : 0;
            placed = std::move(*temporary).replace(fsx::Sync::No).has_value();
            if (placed) {
                if (placing_->clearing) placing_->fresh.insert(key);
                writes_.fetch_add(1, std::memory_order_relaxed);
                // With a tally of 1000, an old file of 300 and a new one of 200 bytes the result
                // is 900. If the tally is below the old length, the subtraction would wrap, so the
                // new file's size alone is taken.
                tally = tally < old_length ? bytes->size() : saturating_add(tally - old_length, bytes->size());
                placing_->size = tally;
            }
        }
    }
    // Not placed, the temporary file goes with `temporary`.
    if (!placed) return;
    // Runs after the block has released placing_->lock, because prune() takes that lock itself.
    if (tally > budget()) prune();
}

// The caller holds placing_->lock. The folder is scanned just while no size is known; after that
// put(), prune() and the clearings keep the number up to date.
std::uint64_t DiskCache::tally_locked() {
    if (!placing_->size) {
        std::uint64_t sum = 0;
        for (const auto& f : scan()) sum = saturating_add(sum, f.size);
        placing_->size = sum;
    }
    return *placing_->size;
}

std::uint64_t DiskCache::size() {
    std::lock_guard guard(placing_->lock);
    return tally_locked();
}

// Deletes on the calling thread and returns when it is through, unlike clear_in_background().
void DiskCache::clear() {
    for (const auto& f : scan()) (void)remove_file(root_, f.path);
    std::lock_guard guard(placing_->lock);
    placing_->size = 0;
}

void DiskCache::clear_in_background() {
    {
        std::lock_guard guard(placing_->lock);
        // The old files stop counting now, not when they are deleted, and keys written since an
        // earlier clearing lose their protection.
        placing_->size = 0;
        placing_->fresh.clear();
        if (placing_->clearing) {
            // The sweep already under way makes another pass, so there is never a second one
            // beside it.
            placing_->clear_again = true;
            return;
        }
        placing_->clearing = true;
    }
    {
        std::lock_guard guard(touched_lock_);
        touched_.clear();
    }
    // Captures the shared state and a copy of the root instead of `this`, because a runner may
    // call it after the cache object is gone.
    auto deletion = [placing = placing_, root = root_] { sweep(placing, root); };
    if (runner_) {
        runner_(std::move(deletion));
        return;
    }
    try {
        std::lock_guard guard(clearer_lock_);
        // The one before has finished deleting (clearing was false), so this join is short.
        if (clearer_.joinable()) clearer_.join();
        // The thread gets a copy of `deletion`, which leaves the original usable in the handler
        // below: if no thread can be started, the files are deleted on the calling thread.
        clearer_ = base::spawn_named("zorva-thumbs-clear", [deletion] {
            base::become_background_thread();
            deletion();
        });
    } catch (const std::exception&) {
        deletion();
    }
}

bool DiskCache::clearing() const {
    std::lock_guard guard(placing_->lock);
    return placing_->clearing;
}

// True means that no deletion is running and the thread has been joined; false means that one
// still runs, and nothing was waited for.
bool DiskCache::end_clearing() {
    // Under the thread's lock first: a clearing asked for after the look below waits for it,
    // so the join never waits for a deletion that has just begun.
    std::lock_guard guard(clearer_lock_);
    if (clearing()) return false;
    if (clearer_.joinable()) clearer_.join();
    return true;
}

// Taking the lock once lets a placement in progress finish. A caller that first changes what
// `still_wanted` reads knows after this that later placements will see the change.
void DiskCache::wait_for_placing() const { std::lock_guard guard(placing_->lock); }

// Deletes what a clearing found, one file at a time under the size lock, so that a write
// placed meanwhile is seen and kept; looks again when another clearing was asked for.
void DiskCache::sweep(const std::shared_ptr<Placing>& placing, const fs::path& root) {
    for (;;) {
        const auto found = scan_folder(root, [] { return false; });
        for (const CacheFile& f : found.value_or(std::vector<CacheFile>{})) {
            // A temporary file of this form is an earlier version's, which no write of ours uses.
            const bool temporary = extension_of(f.path.filename().string()).starts_with("tmp");
            const auto key = key_of(f.path);
            // Held from the look at `fresh` through the removal. Were it let go in between, a
            // put() could place a new file under the name and have it deleted. Taking it anew for
            // each file lets writes in between.
            std::lock_guard guard(placing->lock);
            if (!temporary && key && placing->fresh.contains(*key)) continue;
            (void)remove_file(root, f.path);
        }
        std::lock_guard guard(placing->lock);
        // Checked under the lock that clear_in_background() sets the flag under, so a request
        // either is seen here or finds `clearing` false and starts its own sweep. Two requests
        // during one pass cost one more pass.
        if (!placing->clear_again) {
            placing->clearing = false;
            placing->fresh.clear();
            return;
        }
        placing->clear_again = false;
    }
}

// Deletes files until the sum is at most four fifths of the budget. The gap leaves room for
// further writes before the next prune.
void DiskCache::prune() {
    auto list = scan();
    {
        // The files from before a clearing that runs are its to delete, and no longer counted.
        std::lock_guard guard(placing_->lock);
        if (placing_->clearing)
            std::erase_if(list, [&](const CacheFile& f) {
                const auto key = key_of(f.path);
                return extension_of(f.path.filename().string()) != CURRENT || !key || !placing_->fresh.contains(*key);
            });
    }
    std::uint64_t total = 0;
    for (const auto& f : list) total = saturating_add(total, f.size);
    std::unordered_set<Hash128> touched;
    {
        std::lock_guard guard(touched_lock_);
        // Copied so that sorting and deleting run without the lock and reads are not held up.
        touched = touched_;
    }
    if (list.size() >= 2) {
        const auto was_read = [&](const CacheFile& f) {
            const auto key = key_of(f.path);
            return key && touched.contains(*key);
        };
        std::stable_sort(list.begin(), list.end(), [&](const CacheFile& a, const CacheFile& b) {
            // False sorts before true, so files not read come first, oldest first, and then the
            // read ones, oldest first. An unread file from today goes before a read one from last
            // month.
            return std::pair(was_read(a), a.modified) < std::pair(was_read(b), b.modified);
        });
    }
    // Dividing first avoids overflow for very large budgets; a budget of 1003 gives 200 * 4 = 800.
    const std::uint64_t target = budget() / 5 * 4;
    std::vector<Hash128> removed;
    for (const auto& f : list) {
        if (target >= total) break;
        // A file that cannot be removed keeps its share of `total`, and the loop goes on to the
        // next one.
        if (!remove_file(root_, f.path)) continue;
        total = f.size > total ? 0 : total - f.size;
        if (const auto key = key_of(f.path)) removed.push_back(*key);
    }
    {
        std::lock_guard guard(touched_lock_);
        for (const auto& key : removed) touched_.erase(key);
    }
    std::lock_guard guard(placing_->lock);
    placing_->size = total;
}

bool DiskCache::needs_tidying() const {
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) return false;
    // symlink_status looks at the entry itself, so even a link that leads nowhere counts as
    // present. Either file is enough to answer false.
    return !fs::exists(fs::symlink_status(root_ / TAG_FILE, ec)) && !fs::exists(fs::symlink_status(root_ / MARKER_FILE, ec));
}

void DiskCache::forget_freed(std::uint64_t freed) {
    std::lock_guard guard(placing_->lock);
    // An unknown size stays unknown, as the next scan will not find the deleted files anyway. A
    // known one stops at zero.
    if (placing_->size) placing_->size = freed > *placing_->size ? 0 : *placing_->size - freed;
}

// Gives legacy files their current name and returns how many were renamed. It can be stopped
// between files and run again, since each file is settled by itself.
std::size_t DiskCache::take_over_old(const std::function<bool()>& stop,
                                     const std::function<void(std::size_t, std::size_t)>& progress) {
    const auto listed = scan_until(stop);
    if (!listed) return 0;
    std::vector<CacheFile> legacy;
    for (const auto& f : *listed) {
        if (f.path.extension() == ".jpg") legacy.push_back(f);
    }
    const std::size_t n = legacy.size();
    std::size_t renamed = 0;
    std::uint64_t freed = 0;
    bool failed = false;
    const Fd root = files::open_root(root_);
    for (std::size_t i = 0; i < n; ++i) {
        if (stop()) {
            // The tally is corrected on this way out too. No marker is written, so the folder is
            // not recorded as done.
            forget_freed(freed);
            return renamed;
        }
        progress(i, n);
        const Fd dir = files::open_subfolder(root, legacy[i].path.parent_path().filename().string());
        const std::string old_name = legacy[i].path.filename().string();
        const std::string current = legacy[i].path.stem().string() + "." + std::string(CURRENT);
        struct stat st {};
        const bool seen = dir && ::fstatat(dir.get(), current.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // errno is read straight after the fstatat that set it; `dir` being valid ensures that the
        // call was made. Just ENOENT shows that the new name is free, since renameat would replace
        // a file there.
        if (dir && !seen && errno == ENOENT) {
            if (files::rename_at(dir, old_name, current)) {
                ++renamed;
            } else {
                failed = true;
            }
        } else if (seen && S_ISREG(st.st_mode)) {
            // A current file already exists for this key, so the legacy one is a duplicate; only
            // this branch frees bytes, as a rename leaves the sum unchanged.
            if (files::remove_at(dir, old_name)) freed = saturating_add(freed, legacy[i].size);
        } else {
            // The subfolder could not be opened, the name could not be checked, or something other
            // than a regular file has it.
            failed = true;
        }
    }
    progress(n, n);
    forget_freed(freed);
    if (!failed) {
        write_small_file(root, MARKER_FILE, "");
        // The tag tells backup tools that they may skip the folder, so it is withheld if anything
        // else lives there.
        if (holds_only_the_cache()) write_small_file(root, TAG_FILE, TAG_TEXT);
    }
    return renamed;
}

// Every entry of the root is litter, the tag, the marker, or a real subfolder holding only
// litter and current or temporary cache files.
bool DiskCache::holds_only_the_cache() const {
    const Fd root = files::open_root(root_);
    const auto entries = files::list(root);
    // What cannot be listed or checked counts as foreign, because a wrong yes would tag somebody's
    // other files as disposable.
    if (!entries) return false;
    for (const std::string& entry : *entries) {
        if (is_litter(entry) || entry == TAG_FILE || entry == MARKER_FILE) continue;
        if (!is_subfolder_name(entry)) return false;
        const auto st = files::stat_at(root, entry);
        if (!st || !S_ISDIR(st->st_mode)) return false;
        const Fd dir = files::open_subfolder(root, entry);
        const auto names = files::list(dir);
        if (!names) return false;
        for (const std::string& name : *names) {
            if (is_litter(name)) continue;
            if (!is_cache_file(entry, name) || extension_of(name) == LEGACY) return false;
            const auto fst = files::stat_at(dir, name);
            // A file that vanished since the listing is no objection; a link or folder under a
            // cache name is.
            if (fst && !S_ISREG(fst->st_mode)) return false;
        }
    }
    return true;
}

}  // namespace zorva::preview::disk
