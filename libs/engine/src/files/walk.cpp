#include "zorva/engine/files/walk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "walk_read.h"
#include "zorva/base/ascii.h"
#include "zorva/base/parallel.h"
#include "zorva/base/unicode.h"

namespace zorva::engine::walk {
namespace {

namespace fs = std::filesystem;
using detail::Child;
using detail::FolderRead;

struct Pending {
    std::string path;
    std::size_t depth = 0;
    bool folder = false;
    FolderRead* ahead = nullptr;
};

class Walker {
public:
    Walker(const std::optional<fs::path>& skip, std::size_t max_depth, std::size_t max_entries,
           const Listener& listener)
        : skip_(skip), max_depth_(max_depth), max_entries_(max_entries), listener_(listener) {}

    // Each file's path handed to `take`, in walk order.
    template <class Take>
    void run(const fs::path& root, Reading reading, Take&& take) {
        real_root_ = detail::real_path(root.native());
        if (real_root_) visited_.insert(*real_root_);
        std::deque<FolderRead> ahead;
        // On one processor reading ahead would only add its bookkeeping.
        if (reading == Reading::Parallel && base::concurrency() > 1 && real_root_)
            ahead = detail::read_ahead(root.native(), *real_root_, skip_, max_depth_, max_entries_,
                                       static_cast<bool>(listener_));
        stack_.push_back({root.native(), 0, true, ahead.empty() ? nullptr : &ahead.front()});
        while (!stack_.empty()) {
            Pending next = std::move(stack_.back());
            stack_.pop_back();
            if (next.folder)
                visit(next, take);
            else
                take(std::move(next.path));
        }
    }
    std::size_t entries() const { return entries_; }
    bool truncated() const { return truncated_; }
    std::vector<std::string>& links_out() { return links_out_; }

private:
    // Whether a link's folder is new to the walk; it is then taken. A link out of the root is
    // never taken: what the user chose is all a walk may read (a link to "/" or into /proc
    // would otherwise hand it the whole system, and a move import its files).
    bool claim(const FolderRead& read, const Child& link) {
        if (link.target == 0 || !real_root_) return false;
        const std::string& target = read.targets[link.target - 1];
        if (!detail::inside(target, *real_root_)) {
            links_out_.push_back(link.path);
            return false;
        }
        return visited_.insert(target).second;
    }

    template <class Take>
    void visit(const Pending& folder, Take& take) {
        FolderRead* read = folder.ahead;
        if (read ? read->skipped : skip_(folder.path)) return;
        if (folder.depth >= max_depth_) {
            truncated_ = true;
            return;
        }
        // The entries this folder may still take; one more read tells that there were more.
        const std::size_t budget = max_entries_ - entries_;
        FolderRead own;
        if (!read || !(read->whole || read->entries > budget)) {
            own = detail::read_folder(folder.path, budget == SIZE_MAX ? budget : budget + 1, static_cast<bool>(listener_));
            read = &own;
        }
        if (!read->opened) return;
        std::size_t taken = read->entries;
        bool complete = !read->failed;
        if (taken > budget) {
            taken = budget;
            truncated_ = true;
            complete = false;
        }
        entries_ += taken;
        std::vector<Child>& children = read->children;
        if (taken < read->entries) {
            read->listing.erase(read->listing.begin() + static_cast<std::ptrdiff_t>(std::min(taken, read->listing.size())),
                                read->listing.end());
            std::erase_if(children, [&](const Child& c) { return c.order >= taken; });
        }
        if (listener_) listener_(fs::path(folder.path), std::move(read->listing), complete);
        // Links are claimed in name order, so that of two links in one folder to the same
        // place the first by name is walked, whatever order the system listed them in.
        std::erase_if(children, [&](const Child& c) { return c.link && !claim(*read, c); });
        // The files before the first folder by name would be the next ones off the stack: they
        // are taken now. A photo folder is mostly files.
        const auto first_folder = std::ranges::find_if(children, &Child::folder);
        for (auto it = children.begin(); it != first_folder; ++it) take(std::move(it->path));
        for (auto it = children.rbegin(); it.base() != first_folder; ++it)
            stack_.push_back({std::move(it->path), folder.depth + 1, it->folder, it->ahead});
        // What was read ahead is let go as the walk passes.
        *read = FolderRead{};
    }

    detail::Skip skip_;
    std::size_t max_depth_;
    std::size_t max_entries_;
    const Listener& listener_;
    std::optional<std::string> real_root_;
    std::unordered_set<std::string> visited_;
    std::vector<std::string> links_out_;
    std::vector<Pending> stack_;
    std::size_t entries_ = 0;
    bool truncated_ = false;
};

}  // namespace

Walked walk(const fs::path& root, const std::optional<fs::path>& skip, std::size_t max_depth,
            std::size_t max_entries, const Listener& listener, const FileTest& test, Reading reading) {
    Walker walker(skip, max_depth, max_entries, listener);
    Walked out;
    walker.run(root, reading, [&](std::string&& path) {
        fs::path file(std::move(path));
        if (test(file)) out.files.push_back(std::move(file));
    });
    out.entries = walker.entries();
    out.truncated = walker.truncated();
    out.links_out = std::move(walker.links_out());
    return out;
}

WalkedPaths walk_paths(const fs::path& root, const std::optional<fs::path>& skip, std::size_t max_depth,
                       std::size_t max_entries, const Listener& listener, const PathTest& test, Reading reading) {
    Walker walker(skip, max_depth, max_entries, listener);
    WalkedPaths out;
    walker.run(root, reading, [&](std::string&& path) {
        if (test(path)) out.files.push_back(std::move(path));
    });
    out.entries = walker.entries();
    out.truncated = walker.truncated();
    out.links_out = std::move(walker.links_out());
    return out;
}

bool is_preset_file(const fs::path& path) {
    static constexpr std::array<std::string_view, 7> EXTENSIONS = {"xmp",      "zip",       "lmp",       "bnpreset",
                                                                   "bneffect", "mplumpack", "lrtemplate"};
    const std::string ext = path.extension().native();
    if (ext.size() < 2) return false;
    const std::string lower = base::ascii_lower(base::to_valid_utf8(ext.substr(1)));
    return std::ranges::find(EXTENSIONS, lower) != EXTENSIONS.end();
}

}  // namespace zorva::engine::walk
