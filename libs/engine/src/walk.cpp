/*
 * Walks a folder tree depth first, without recursion, and returns the files a caller's test
 * accepts. Both entry points build a Walker for one run: it pops entries from a stack, hands files
 * to a callback, and reads folders by pushing their children in reverse, so they come off in name
 * order. A set of resolved paths lets each real folder be entered through a link at most once,
 * which ends link loops. Depth and entry limits cut the walk short and set a flag. A listener, if
 * given, hears of each folder's contents before its children are visited.
 */
#include "zorva/engine/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/write_places.h"

namespace zorva::engine::walk {
namespace {

namespace fs = std::filesystem;

struct Pending {
    std::string path;
    std::size_t depth = 0;
    bool folder = false;
};

struct Child {
    std::string path;
    // Lets the sort compare names inside the full path without storing them a second time.
    std::size_t name_at = 0;  // where the name starts in `path`
    bool folder = false;
    bool link = false;  // a link to a folder, not yet claimed
};

// Closes the folder on every way out of read_folder, early returns included.
struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// All links resolved; none when the path cannot be resolved.
std::optional<std::string> real_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

// Adds a slash only where one is needed: `/a` and `b` give `/a/b`, `/` and `b` give `/b`, and an
// empty folder gives just `b`.
std::string joined(const std::string& folder, std::string_view name) {
    std::string out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    if (!folder.empty() && folder.back() != '/') out += '/';
    out += name;
    return out;
}

class Walker {
public:
    // `skip` and `listener` are kept by reference, so both must outlive the walker.
    Walker(const std::optional<fs::path>& skip, std::size_t max_depth, std::size_t max_entries,
           const Listener& listener)
        : skip_(skip), max_depth_(max_depth), max_entries_(max_entries), listener_(listener) {
        // If the skipped folder cannot be resolved, skip_real_ stays empty and only an exact path
        // match is skipped.
        if (skip_)
            if (auto resolved = real_path(skip_->native())) skip_real_ = fs::path(std::move(*resolved));
    }

    // Each file's path handed to `take`, in walk order.
    template <class Take>
    void run(const fs::path& root, Take&& take) {
        // The root counts as visited from the start, so a link inside the tree that leads back to
        // it is not followed.
        if (auto resolved = real_path(root.native())) visited_.insert(std::move(*resolved));
        // The root is taken to be a folder. If it is a file, opendir fails on it and the walk
        // yields nothing.
        stack_.push_back({root.native(), 0, true});
        while (!stack_.empty()) {
            Pending next = std::move(stack_.back());
            stack_.pop_back();
            if (!next.folder) {
                take(std::move(next.path));
            } else if (!skipped(next.path)) {
                read_folder(next);
            }
        }
    }
    std::size_t entries() const { return entries_; }
    bool truncated() const { return truncated_; }

private:
    // Tries the plain comparison first, then resolves links, so the skipped folder is recognised
    // when reached by another route, as is anything inside it. Being tested when popped, a skipped
    // folder still appears in its parent's listing.
    bool skipped(const std::string& path) const {
        if (!skip_) return false;
        if (fs::path(path) == *skip_) return true;
        if (!skip_real_) return false;
        const auto resolved = real_path(path);
        return resolved && originals::within(fs::path(*resolved), *skip_real_);
    }

    // stat follows the link, so a dangling one answers false.
    static bool leads_to_folder(const std::string& path) {
        struct stat target {};
        return ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    }
    // Whether a link's folder is new to the walk; it is then taken.
    bool claim(const std::string& path) {
        auto resolved = real_path(path);
        return resolved && visited_.insert(std::move(*resolved)).second;
    }

    void read_folder(const Pending& folder) {
        // The root has depth 0, so a limit of 1 reads the root's own entries and no subfolder.
        // Reaching a folder at the limit marks the walk truncated without looking whether it holds
        // anything.
        if (folder.depth >= max_depth_) {
            truncated_ = true;
            return;
        }
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.path.c_str()));
        // A folder that cannot be opened is passed over, and the listener is not told of it.
        if (!dir) return;
        const int fd = ::dirfd(dir.get());
        std::vector<Listed> listing;
        bool complete = true;
        // One buffer serves all folders. That works because subfolders are only pushed here, never
        // read from within this call.
        children_.clear();
        while (true) {
            // readdir returns null both at the end and on failure. Only errno tells them apart, so
            // it must be cleared before each call.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0) complete = false;  // the rest of the folder cannot be read
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            // The limit covers the whole walk. With a limit of 3, three entries pass and the
            // fourth sets the flag. Children gathered so far are still walked, but any further
            // folder stops at its first entry.
            if (entries_ >= max_entries_) {
                truncated_ = true;
                complete = false;
                break;
            }
            ++entries_;
            const bool hidden = name.front() == '.';
            // Hidden names count towards the limit and are reported to a listener, but are never
            // walked.
            if (hidden && !listener_) continue;

            std::optional<EntryKind> kind;  // none: its type could not be read
            bool link = false;
            switch (entry->d_type) {
                case DT_REG: kind = EntryKind::File; break;
                case DT_DIR: kind = EntryKind::Dir; break;
                case DT_LNK: kind = EntryKind::Other; link = true; break;
                // Some file systems do not report a type, so it is read here, without following
                // links, to match what the other cases say of a link. If that fails, the entry is
                // listed as Other and not walked.
                case DT_UNKNOWN: {
                    struct stat st {};
                    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) break;
                    link = S_ISLNK(st.st_mode);
                    kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Dir : EntryKind::Other;
                    break;
                }
                default: kind = EntryKind::Other;
            }
            if (listener_) listing.push_back({std::string(name), kind.value_or(EntryKind::Other)});
            if (hidden || !kind) continue;

            std::string path = joined(folder.path, name);
            const std::size_t name_at = path.size() - name.size();
            // A link to a file, or a dangling one, goes on as a non-folder and reaches the
            // caller's test like any file.
            const bool folder_link = link && leads_to_folder(path);
            children_.push_back({std::move(path), name_at, *kind == EntryKind::Dir || folder_link, folder_link});
        }
        // Called before the sort, so the listing is in the system's order. `complete` is false
        // after a read error or when the entry limit cut the folder short.
        if (listener_) listener_(fs::path(folder.path), std::move(listing), complete);
        // Siblings share their folder's text, so ordering by name orders by path.
        std::sort(children_.begin(), children_.end(), [](const Child& a, const Child& b) {
            return std::string_view(a.path).substr(a.name_at) < std::string_view(b.path).substr(b.name_at);
        });
        // Links are claimed in that order too, so that of two links in one folder to the same
        // place the first by name is walked, whatever order the system listed them in.
        std::erase_if(children_, [this](const Child& c) { return c.link && !claim(c.path); });
        // The stack gives back the last one pushed first, so pushing backwards makes the first
        // name come off next, with its whole subtree before its next sibling.
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
            stack_.push_back({std::move(it->path), folder.depth + 1, it->folder});
    }

    const std::optional<fs::path>& skip_;
    std::optional<fs::path> skip_real_;
    std::size_t max_depth_;
    std::size_t max_entries_;
    const Listener& listener_;
    std::unordered_set<std::string> visited_;
    std::vector<Pending> stack_;
    std::vector<Child> children_;
    std::size_t entries_ = 0;
    bool truncated_ = false;
};

}  // namespace

Walked walk(const fs::path& root, const std::optional<fs::path>& skip, std::size_t max_depth,
            std::size_t max_entries, const Listener& listener, const FileTest& test) {
    Walker walker(skip, max_depth, max_entries, listener);
    Walked out;
    walker.run(root, [&](std::string&& path) {
        fs::path file(std::move(path));
        if (test(file)) out.files.push_back(std::move(file));
    });
    out.entries = walker.entries();
    out.truncated = walker.truncated();
    return out;
}

// Same walk as above, but the test sees the plain string, so no path object is built for each
// file.
WalkedPaths walk_paths(const fs::path& root, const std::optional<fs::path>& skip, std::size_t max_depth,
                       std::size_t max_entries, const Listener& listener, const PathTest& test) {
    Walker walker(skip, max_depth, max_entries, listener);
    WalkedPaths out;
    walker.run(root, [&](std::string&& path) {
        if (test(path)) out.files.push_back(std::move(path));
    });
    out.entries = walker.entries();
    out.truncated = walker.truncated();
    return out;
}

bool is_preset_file(const fs::path& path) {
    static constexpr std::array<std::string_view, 7> EXTENSIONS = {"xmp",      "zip",       "lmp",       "bnpreset",
                                                                   "bneffect", "mplumpack", "lrtemplate"};
    const std::string ext = path.extension().native();
    // The extension includes its dot. A name without one gives an empty text and a name ending in
    // a dot gives just the dot; neither can match.
    if (ext.size() < 2) return false;
    // `Look.XMP` has the extension `.XMP`, which becomes `xmp` and is found.
    const std::string lower = base::ascii_lower(base::to_valid_utf8(ext.substr(1)));
    return std::ranges::find(EXTENSIONS, lower) != EXTENSIONS.end();
}

}  // namespace zorva::engine::walk
