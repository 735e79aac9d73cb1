// The automatic import's listing of its folder: the regular files themselves (links not
// followed), no hidden names, named in valid UTF-8, with their sizes and times as Python's
// os.scandir sees them.

#include "zorva/engine/import/auto_import.h"
#include "zorva/json/value_dump.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <fstream>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "shared_tools.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::library::list_auto_import_folder;
using zorva::engine::library::WatchedFile;
using Listed = std::set<std::tuple<std::string, std::uint64_t, std::int64_t>>;

void write(const fs::path& path, std::size_t bytes) { std::ofstream(path, std::ios::binary) << std::string(bytes, 'x'); }

// What Python lists: regular files not reached through a link, names not starting with ".".
Listed python_listing(const fs::path& folder) {
    const std::string script =
        "import json,os,sys\n"
        "out=[]\n"
        "for e in os.scandir(sys.argv[1]):\n"
        "  if e.name.startswith(\".\") or not e.is_file(follow_symlinks=False): continue\n"
        "  st=e.stat(follow_symlinks=False)\n"
        "  out.append([os.fsencode(e.path).decode(\"utf-8\",\"replace\"), st.st_size, st.st_mtime_ns])\n"
        "print(json.dumps(out))\n";
    const auto ran = zorva_test::run("/usr/bin/python3 -c " + zorva_test::shell_quote(script) + " " +
                                     zorva_test::shell_quote(folder), zorva_test::Stderr::dropped);
    EXPECT_EQ(ran.status, 0) << ran.output;
    Listed out;
    for (const auto& entry : zorva::json::parse_text(ran.output))
        out.emplace(entry[0].get<std::string>(), entry[1].get<std::uint64_t>(), entry[2].get<std::int64_t>());
    return out;
}

TEST(AutoImportListing, TheFolderAsPythonListsIt) {
    zorva_test::require_tool("python3");
    zorva_test::TempDir dir;
    write(dir / "b.jpg", 10);
    write(dir / "a.cr3", 3);
    write(dir / ".hidden.jpg", 4);
    write(dir / ".a-hidden-name-too-long-to-live-inside-the-string.jpg", 6);  // its name on the heap
    fs::create_directory(dir / "sub");
    write(dir / "sub" / "inner.jpg", 7);  // a subfolder is not looked into
    fs::create_symlink(dir / "a.cr3", dir / "link.cr3");
    fs::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    fs::create_directory_symlink(dir.path(), dir / "self");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // never opened, never listed
    write(dir / "caf\xff.jpg", 5);
    write(dir / "empty.jpg", 0);
    // A time of its own, to the nanosecond, and one before 1970.
    const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "b.jpg").c_str(), times, 0), 0);
    const timespec early[2] = {{-86400, 5}, {-86400, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.cr3").c_str(), early, 0), 0);
    const auto listed = list_auto_import_folder(dir.path());
    ASSERT_TRUE(listed) << listed.error();
    Listed ours;
    std::set<std::pair<std::string, std::uint64_t>> sizes;
    for (const WatchedFile& f : *listed) {
        ours.emplace(f.path, f.size, f.modified);
        sizes.emplace(f.path, f.size);
    }
    EXPECT_EQ(ours.size(), listed->size());
    EXPECT_EQ(ours, python_listing(dir.path()));
    const std::string root = dir.path().string() + "/";
    EXPECT_EQ(sizes, (std::set<std::pair<std::string, std::uint64_t>>{
                         {root + "a.cr3", 3}, {root + "b.jpg", 10}, {root + "caf\xEF\xBF\xBD.jpg", 5}, {root + "empty.jpg", 0}}));
    EXPECT_TRUE(ours.contains({root + "b.jpg", 10, 1700000000123456789}));
    EXPECT_TRUE(ours.contains({root + "a.cr3", 3, -86400LL * 1000000000 + 5}));
}

// A folder that is gone (a card pulled, a share dropped) is not found; the system's other
// refusals keep their kind.
TEST(AutoImportListing, AFolderThatCannotBeReadSaysWhy) {
    using K = zorva::base::ErrorKind;
    zorva_test::TempDir dir;
    const auto missing = list_auto_import_folder(dir / "nothing-here");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              (zorva::base::ErrorCause{K::NotFound, (dir / "nothing-here").string() + ": " + std::strerror(ENOENT)}));
    write(dir / "file.jpg", 1);
    const auto not_folder = list_auto_import_folder(dir / "file.jpg");
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error(),
              (zorva::base::ErrorCause{K::NotFound, (dir / "file.jpg").string() + ": " + std::strerror(ENOTDIR)}));
    EXPECT_EQ(list_auto_import_folder(dir.path())->size(), 1u);
    if (::geteuid() != 0) {
        // Root reads any folder, so the refusal is only seen as another user.
        fs::create_directory(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::none);
        const auto closed = list_auto_import_folder(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::owner_all);
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error(),
                  (zorva::base::ErrorCause{K::Io, (dir / "closed").string() + ": " + std::strerror(EACCES)}));
    }
}

}  // namespace
