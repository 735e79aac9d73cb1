/*
 * Lists folders through the POSIX directory calls and turns their entries into children sorted by
 * name, with links to folders resolved. One routine reads a single folder, either on request or
 * for read_ahead, which goes down the tree a level at a time and hangs each result on the parent's
 * child. Reads of one level may run in parallel and share only the count of entries spent.
 * Choosing the next level and claiming link targets happens between levels, on the calling thread.
 */
#include "walk_read.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "zorva/base/parallel.h"
#include "zorva/engine/files/write_places.h"

namespace zorva::engine::walk::detail {
namespace {

namespace fs = std::filesystem;

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Adds a separator only where one is missing: "/" and "a" give "/a", "/x" and "a" give "/x/a".
std::string joined(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (!folder.empty() && folder.back() != '/') out += '/';
    out += name;
    return out;
}

// Follows the link, so one that points at nothing gives false and is then treated like a file.
bool leads_to_folder(const std::string& path) {
    struct stat target {};
    return ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
}

// Entries read by all the folders read ahead, told in steps so that the threads seldom meet.
class Spent {
public:
    explicit Spent(std::size_t limit) : limit_(limit) {}
    // Relaxed order is enough, because the count guards no other data and a slightly late answer
    // only means a few more entries read.
    bool over() const { return total_.load(std::memory_order_relaxed) > limit_; }
    void add(std::size_t n) { total_.fetch_add(n, std::memory_order_relaxed); }

private:
    std::size_t limit_;
    std::atomic<std::size_t> total_{0};
};

// A running read can hold back up to this many entries from the shared total.
constexpr std::size_t SPENT_STEP = 64;

FolderRead read(const std::string& path, std::size_t most, bool listed, Spent* spent) {
    FolderRead out;
    if (spent && spent->over()) {
        // Not whole and with no entries, which makes the walk read this folder itself when it gets
        // there.
        out.whole = false;  // not read at all
        return out;
    }
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    // Here `whole` stays true, so the walk takes the folder as unopenable and doesn't try again.
    if (!dir) return out;
    out.opened = true;
    const int fd = ::dirfd(dir.get());
    std::size_t unspent = 0;
    while (true) {
        if (spent && unspent == SPENT_STEP) {
            spent->add(std::exchange(unspent, 0));
            if (spent->over()) {
                out.whole = false;
                break;
            }
        }
        // Tested before the next readdir, so a folder with exactly `most` entries is also marked
        // not whole: its end was never seen.
        if (out.entries >= most) {
            out.whole = false;
            break;
        }
        // readdir returns null both at the end and on an error; only errno, cleared just before
        // the call, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            out.failed = errno != 0;  // the rest of the folder cannot be read
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // Hidden entries count too, so `order` matches the place in the listing and the walk can
        // cut both at the same entry.
        const std::size_t order = out.entries++;
        ++unspent;
        const bool hidden = name.front() == '.';
        if (hidden && !listed) continue;

        std::optional<EntryKind> kind;  // none: its type could not be read
        bool link = false;
        switch (entry->d_type) {
            case DT_REG: kind = EntryKind::File; break;
            case DT_DIR: kind = EntryKind::Dir; break;
            case DT_LNK: kind = EntryKind::Other; link = true; break;
            // Some file systems don't report a type. The entry is then looked up relative to the
            // open folder without following links; if that fails, it is listed as Other but gives
            // no child.
            case DT_UNKNOWN: {
                struct stat st {};
                if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
                link = S_ISLNK(st.st_mode);
                kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Dir : EntryKind::Other;
                break;
            }
            default: kind = EntryKind::Other;
        }
        if (listed) out.listing.push_back({std::string(name), kind.value_or(EntryKind::Other)});
        if (hidden || !kind) continue;

        Child child{joined(path, name), order};
        // For "/a/b.jpg" this is 8 - 5 = 3.
        child.name_at = static_cast<std::uint32_t>(child.path.size() - name.size());
        const bool folder_link = link && leads_to_folder(child.path);
        child.folder = *kind == EntryKind::Dir || folder_link;
        child.link = folder_link;
        if (folder_link)
            if (auto target = real_path(child.path)) {
                out.targets.push_back(std::move(*target));
                // Taken after the push, so the first target gets 1 and 0 stays free for "none".
                child.target = static_cast<std::uint32_t>(out.targets.size());
            }
        out.children.push_back(std::move(child));
    }
    if (spent) spent->add(unspent);
    // Siblings share their folder's text, so ordering by name orders by path.
    std::sort(out.children.begin(), out.children.end(), [](const Child& a, const Child& b) {
        return std::string_view(a.path).substr(a.name_at) < std::string_view(b.path).substr(b.name_at);
    });
    return out;
}

}  // namespace

// Given a null buffer, realpath allocates the result itself, hence the free.
std::optional<std::string> real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// A folder that can't be resolved leaves `real_` empty, and only the path as written is then
// compared. `skip_` is a reference, so the caller's optional must outlive this object.
Skip::Skip(const std::optional<fs::path>& skip) : skip_(skip) {
    if (skip_)
        if (auto resolved = real_path(skip_->native())) real_ = fs::path(std::move(*resolved));
}

bool Skip::operator()(const std::string& path) const {
    if (!skip_) return false;
    // The plain comparison goes first because it spares resolving the path.
    if (fs::path(path) == *skip_) return true;
    if (!real_) return false;
    const auto resolved = real_path(path);
    return resolved && originals::within(fs::path(*resolved), *real_);
}

FolderRead read_folder(const std::string& path, std::size_t most, bool listed) {
    return read(path, most, listed, nullptr);
}

bool inside(std::string_view path, std::string_view root) {
    if (!path.starts_with(root)) return false;
    // The character after the root must be a separator: "/a/bc" starts with "/a/b" but isn't
    // inside it. A root of "/" already ends in one.
    return path.size() == root.size() || root.ends_with('/') || path[root.size()] == '/';
}

std::deque<FolderRead> read_ahead(const std::string& root, const std::string& real_root, const Skip& skip,
                                  std::size_t max_depth, std::size_t max_entries, bool listed) {
    // A deque, because growing it at the end leaves earlier elements in place, and Child::ahead
    // and `level` hold pointers to them.
    std::deque<FolderRead> reads;
    if (max_depth == 0) return reads;
    // A walk takes at most this many entries in all, so none reads more of one folder, and
    // what the walk reads beyond the budget it reads itself.
    const std::size_t most = max_entries == SIZE_MAX ? SIZE_MAX : max_entries + 1;
    Spent spent(most);
    // The root counts as claimed from the start, so a link back to it isn't read again.
    std::unordered_set<std::string> claimed{real_root};

    reads.emplace_back();
    std::vector<std::pair<const std::string*, FolderRead*>> level{{&root, &reads.back()}}, next;
    // May run on several threads at once: each call writes only to its own FolderRead.
    const auto read_one = [&](const std::pair<const std::string*, FolderRead*>& folder) {
        if (skip(*folder.first)) {
            folder.second->skipped = true;
            return;
        }
        *folder.second = read(*folder.first, most, listed, &spent);
    };
    for (std::size_t depth = 0; !level.empty(); ++depth) {
        if (level.size() == 1)
            read_one(level.front());
        else
            (void)base::par_for(level.size(), [&](std::size_t i) { read_one(level[i]); });
        // With a max_depth of 2, the root and its direct subfolders are read and nothing deeper.
        if (depth + 1 >= max_depth) break;
        next.clear();
        for (const auto& [path, folder] : level) {
            for (Child& child : folder->children) {
                // Children passed over here keep a null `ahead`, and the walk reads them itself.
                if (spent.over()) break;
                if (!child.folder) continue;
                // Of several links to one folder one is read: the walk, which claims in its own
                // order, reads any other itself.
                if (child.link) {
                    if (!child.target) continue;
                    const std::string& target = folder->targets[child.target - 1];
                    if (!inside(target, real_root) || !claimed.insert(target).second) continue;
                }
                reads.emplace_back();
                child.ahead = &reads.back();
                next.emplace_back(&child.path, &reads.back());
            }
        }
        std::swap(level, next);
    }
    return reads;
}

}  // namespace zorva::engine::walk::detail
