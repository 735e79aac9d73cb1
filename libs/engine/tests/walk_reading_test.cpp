// The walk with its folders read ahead on the worker pool against the walk reading each
// folder as it comes to it: on trees with links (loops, several to one folder, at different
// depths), 32 and 33 levels, folders that cannot be opened and every entry limit, the two
// give the same files, counts, truncation and listings in the same order.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/engine/files/walk.h"

namespace walk_reading {
namespace {

namespace fs = std::filesystem;
namespace walk = zorva::engine::walk;

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    zorva_test::write_text(file, "x");
}

// Everything a walk gives, its listener's calls in their order included.
struct Seen {
    std::vector<std::string> files;
    std::size_t entries = 0;
    bool truncated = false;
    std::vector<std::string> calls;  // folder, then each entry with its kind, then whether complete
    std::vector<std::string> links_out;
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen walked(const fs::path& root, const std::optional<fs::path>& skip, std::size_t depth, std::size_t limit,
            bool listening, walk::Reading reading) {
    Seen seen;
    walk::Listener listener;
    if (listening)
        listener = [&](const fs::path& folder, std::vector<walk::Listed> listing, bool complete) {
            std::string call = folder.native() + ":";
            for (const auto& e : listing) call += " " + e.name + "=" + std::to_string(static_cast<int>(e.kind));
            seen.calls.push_back(call + (complete ? " (complete)" : " (cut)"));
        };
    const auto out = walk::walk_paths(root, skip, depth, limit, listener,
                                      [](std::string_view p) { return !p.ends_with(".txt"); }, reading);
    seen.files = out.files;
    seen.entries = out.entries;
    seen.truncated = out.truncated;
    seen.links_out = out.links_out;
    return seen;
}

// Folders below `top` whose full path is longer than the system takes: made and removed
// through their parents' descriptors. Walks cannot open them, root or not.
class TooLongChain {
public:
    TooLongChain(const fs::path& top, int levels) : top_(top) {
        const std::string name(200, 'n');
        int fd = ::open(top.c_str(), O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            const std::string folder = name + std::to_string(i);
            const int file = ::openat(fd, "p.jpg", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (file >= 0) ::close(file);
            ::mkdirat(fd, folder.c_str(), 0755);
            const int next = ::openat(fd, folder.c_str(), O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            names_.push_back(folder);
        }
        if (fd >= 0) ::close(fd);
    }
    ~TooLongChain() { remove(::open(top_.c_str(), O_DIRECTORY | O_CLOEXEC), 0); }
    TooLongChain(const TooLongChain&) = delete;
    TooLongChain& operator=(const TooLongChain&) = delete;

private:
    void remove(int fd, std::size_t level) {
        if (fd < 0) return;
        if (level < names_.size()) {
            remove(::openat(fd, names_[level].c_str(), O_DIRECTORY | O_CLOEXEC), level + 1);
            ::unlinkat(fd, names_[level].c_str(), AT_REMOVEDIR);
        }
        ::unlinkat(fd, "p.jpg", 0);
        ::close(fd);
    }
    fs::path top_;
    std::vector<std::string> names_;
};

TEST(WalkReading, AheadOnThePoolIsTheSameWalk) {
    zorva_test::TempDir tmp;
    const fs::path root = tmp / "tree";
    // Wide levels, so that the pool reads several folders at once.
    for (int f = 0; f < 6; ++f)
        for (const char* name : {"a.jpg", "b.CR3", "notes.txt", ".hidden.jpg", "sub/c.jpg", "sub/deeper/d.jpg"})
            touch(root / ("day-" + std::to_string(f)) / name);
    touch(root / ".hidden" / "h.jpg");
    // Reached only through links: a hidden folder inside the root (a link out of it is not
    // followed at all).
    const fs::path linked = root / ".linked";
    touch(linked / "o.jpg");
    touch(linked / "more" / "m.jpg");
    // Links: a loop to the root and one out to an ancestor, two in one folder to one place, and
    // two to one folder in folders at different depths, so that reading level by level meets
    // the shallow one first while the walk claims the deep one (day-0 comes before z-late).
    fs::create_directory_symlink(root, root / "day-1" / "to-root");
    fs::create_directory_symlink(tmp.path(), root / "day-2" / "sub" / "to-ancestor");
    fs::create_directory_symlink(linked, root / "day-3" / "out-a");
    fs::create_directory_symlink(linked, root / "day-3" / "out-b");
    fs::create_directory_symlink(linked / "more", root / "day-0" / "sub" / "deeper" / "more-deep");
    fs::create_directories(root / "z-late" / "inner");
    fs::create_directory_symlink(linked / "more", root / "z-late" / "inner" / "more-late");
    fs::create_symlink(tmp / "nothing", root / "day-4" / "broken.jpg");
    fs::create_symlink(root / "day-5" / "a.jpg", root / "day-5" / "file-link.jpg");
    // 33 nested folders, a photo in each.
    fs::path nested = root / "nested";
    for (int level = 1; level <= 33; ++level) {
        nested /= "n" + std::to_string(level);
        touch(nested / ("at-" + std::to_string(level) + ".jpg"));
    }
    // Folders that cannot be opened: one without permissions (which stops all but root) and
    // ones whose path is too long for the system.
    touch(root / "closed" / "inside.jpg");
    fs::permissions(root / "closed", fs::perms::none);
    fs::create_directories(root / "long");
    const TooLongChain chain(root / "long", 24);

    const Seen whole = walked(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, false, walk::Reading::Serial);
    ASSERT_TRUE(whole.truncated);  // the 33 levels
    struct Row {
        const char* name;
        std::optional<fs::path> skip;
        std::size_t depth;
    };
    const std::vector<Row> rows{
        {"everything", std::nullopt, walk::MAX_DEPTH},
        {"thirty_three_levels_allowed", std::nullopt, 33},
        {"one_level", std::nullopt, 1},
        {"no_level", std::nullopt, 0},
        {"a_folder_left_out", root / "day-2", walk::MAX_DEPTH},
        {"one_left_out_through_a_link", root / "day-3" / "out-b" / "more", walk::MAX_DEPTH},
        {"the_root_left_out", root, walk::MAX_DEPTH},
    };
    // Entry limits that stop the walk in its first folders, all over the tree, at its last
    // entry and past it.
    std::vector<std::size_t> limits;
    for (std::size_t limit = 0; limit <= whole.entries + 1; limit += limit < 12 ? 1 : 13) limits.push_back(limit);
    for (const std::size_t limit : {whole.entries - 1, whole.entries, whole.entries + 1}) limits.push_back(limit);
    for (const Row& row : rows) {
        for (const std::size_t limit : limits) {
            for (const bool listening : {false, true}) {
                SCOPED_TRACE(testing::Message() << row.name << ", limit " << limit << (listening ? ", listened" : ""));
                const Seen serial = walked(root, row.skip, row.depth, limit, listening, walk::Reading::Serial);
                const Seen ahead = walked(root, row.skip, row.depth, limit, listening, walk::Reading::Parallel);
                ASSERT_EQ(ahead, serial);
            }
        }
    }
    // The walk went where the rows mean it to: links followed once, the long chain cut.
    const auto has = [&](const std::string& tail) {
        return std::any_of(whole.files.begin(), whole.files.end(), [&](const std::string& f) { return f.ends_with(tail); });
    };
    EXPECT_TRUE(has("/day-0/sub/deeper/more-deep/m.jpg"));
    EXPECT_FALSE(has("/z-late/inner/more-late/m.jpg"));
    EXPECT_TRUE(has("/day-3/out-a/o.jpg"));
    EXPECT_FALSE(has("/day-3/out-b/o.jpg"));
    EXPECT_EQ(whole.links_out, std::vector<std::string>{(root / "day-2" / "sub" / "to-ancestor").native()});
    EXPECT_TRUE(has("/nested/" + std::string("n1/n2/n3/n4/n5/n6/n7/n8/n9/n10/n11/n12/n13/n14/n15/n16/n17/n18/n19/n20/") +
                    "n21/n22/n23/n24/n25/n26/n27/n28/n29/n30/at-30.jpg"));
    EXPECT_FALSE(has("/at-31.jpg"));
    const std::string long_folder = (root / "long").native() + "/";
    const auto long_photos = std::count_if(whole.files.begin(), whole.files.end(),
                                           [&](const std::string& f) { return f.starts_with(long_folder); });
    EXPECT_GT(long_photos, 0);
    EXPECT_LT(long_photos, 24);
}

}  // namespace
}  // namespace walk_reading
