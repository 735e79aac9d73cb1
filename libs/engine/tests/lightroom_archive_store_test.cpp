// Source-row archives kept in a folder: numbered names, identical archives reused, the eight
// newest and 128 MiB kept, entries that are not archives left alone, a link in place of the
// folder refused, an oversized archive skipped; every step failing in turn with its message
// and the folder left as promised; a volume without hard links; two processes at once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/engine/migrate/lightroom_archive.h"
#include "zorva/engine/migrate/lightroom_catalog.h"

namespace lightroom_archive_store_tests {
namespace {

namespace fs = std::filesystem;
namespace la = zorva::engine::lightroom_archive;
namespace lc = zorva::engine::lightroom_catalog;
using zorva::fsx::IoKind;
using zorva_test::TempDir;

// The path is the only thing that differs between these imports, so equal names give identical
// archives and different names give different ones.
lc::CatalogImport import_of(const std::string& what) {
    lc::CatalogImport import;
    import.catalog_path = "/cat/" + what + ".lrcat";
    return import;
}

// The names in the folder, sorted.
std::set<std::string> names(const fs::path& dir) {
    // Folders, links and hidden names are listed as well, so leftovers of a store show up in the
    // comparisons.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The file starts with text that is no archive and is then stretched with zeros, which gives a
// large size without writing that much data.
void sparse_file(const fs::path& path, std::uint64_t size) {
    zorva_test::write_text(path, "old");
    fs::resize_file(path, size);
}

// A failure is recorded and an empty name returned, which then also fails the caller's comparison
// with a real name.
std::string stored(const fs::path& dir, const lc::CatalogImport& import, const la::StoreCalls& calls = la::StoreCalls::system()) {
    auto r = la::store(dir, import, calls);
    if (!r) {
        ADD_FAILURE() << r.error();
        return {};
    }
    return r->filename().string();
}

TEST(CatalogArchiveStore, NumberedReusedAndRetired) {
    TempDir tmp;
    const fs::path dir = tmp / "Interop";
    EXPECT_EQ(stored(dir, import_of("a")), "lightroom-import-0.bna");
    EXPECT_EQ(stored(dir, import_of("a")), "lightroom-import-0.bna");
    EXPECT_EQ(stored(dir, import_of("b")), "lightroom-import-1.bna");
    EXPECT_EQ(names(dir), (std::set<std::string>{"lightroom-import-0.bna", "lightroom-import-1.bna"}));
    // Numbers 2 to 7 bring the folder to exactly eight archives, with nothing retired yet.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(stored(dir, import_of(std::to_string(i))), fmt::format("lightroom-import-{}.bna", i));
    // The ninth retires the oldest; an import identical to an older one is found again.
    EXPECT_EQ(stored(dir, import_of("ninth")), "lightroom-import-8.bna");
    EXPECT_EQ(names(dir).size(), 8u);
    EXPECT_FALSE(names(dir).contains("lightroom-import-0.bna"));
    // "b" still sits under number 1, so its old name comes back, no new number is used and nothing
    // is retired.
    EXPECT_EQ(stored(dir, import_of("b")), "lightroom-import-1.bna");
    EXPECT_EQ(names(dir).size(), 8u);
}

TEST(CatalogArchiveStore, TheSizeLimitRetiresEvenBelowEight) {
    TempDir tmp;
    const fs::path dir = tmp / "Interop";
    fs::create_directories(dir);
    // The three sizes add up to 60 + 60 + 8 = 128 MiB, exactly the limit, so even a tiny new
    // archive passes it. Retiring number 3 brings the total down to 68 MiB and a little, so 4 and
    // 5 stay.
    sparse_file(dir / "lightroom-import-3.bna", 60ull << 20);
    sparse_file(dir / "lightroom-import-4.bna", 60ull << 20);
    sparse_file(dir / "lightroom-import-5.bna", 8ull << 20);
    EXPECT_EQ(stored(dir, import_of("a")), "lightroom-import-6.bna");
    EXPECT_EQ(names(dir),
              (std::set<std::string>{"lightroom-import-4.bna", "lightroom-import-5.bna", "lightroom-import-6.bna"}));
}

TEST(CatalogArchiveStore, OnlyRegularFilesWithTheNameAreArchives) {
    TempDir tmp;
    const fs::path dir = tmp / "Interop";
    fs::create_directories(dir / "lightroom-import-9.bna");  // a folder
    // If this link counted as an archive, the next number would be 13 and not 8.
    fs::create_directory_symlink(tmp.path(), dir / "lightroom-import-12.bna");
    // In turn: a letter for the number, no number, a capital letter, a number too large for 64
    // bits, and an unrelated name.
    for (const char* name : {"lightroom-import-x.bna", "lightroom-import-.bna", "Lightroom-import-1.bna",
                             "lightroom-import-99999999999999999999.bna", "notes.txt"})
        zorva_test::write_text(dir / name, "not an archive");
    // Leading zeros are read as part of the number, so this is archive 7.
    zorva_test::write_text(dir / "lightroom-import-007.bna", "old");
    // After 7 comes 8; the folder named 9 is passed over.
    EXPECT_EQ(stored(dir, import_of("a")), "lightroom-import-8.bna");
    // Number 9 is free among the archives but its name is taken by the folder, so the store moves
    // on to 10.
    EXPECT_EQ(stored(dir, import_of("b")), "lightroom-import-10.bna");
    EXPECT_TRUE(fs::is_directory(dir / "lightroom-import-9.bna"));
    // Ten entries are the folder, the link, the five odd names, 007 and the two new archives, so
    // nothing was removed.
    EXPECT_EQ(names(dir).size(), 10u);

    // Index 0 must count as found, so the truth of the result tells whether there is an index and
    // not its value. The last name holds the largest 64-bit number; one more is refused below.
    for (std::string_view name : {"lightroom-import-0.bna", "lightroom-import-007.bna", "lightroom-import-18446744073709551615.bna"})
        EXPECT_TRUE(la::managed_index(name)) << name;
    for (std::string_view name : {"lightroom-import-.bna", "lightroom-import-1.bna.tmp", "lightroom-import--1.bna",
                                  "lightroom-import-18446744073709551616.bna", "xlightroom-import-1.bna"})
        EXPECT_FALSE(la::managed_index(name)) << name;
}

TEST(CatalogArchiveStore, TooManyEntriesAndALinkInPlaceOfTheFolder) {
    TempDir tmp;
    fs::create_directories(tmp / "real");
    fs::create_directory_symlink(tmp / "real", tmp / "Interop");
    auto r = la::store(tmp / "Interop", import_of("a"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Invalid,
                                                  "archive directory is not a real directory: " + (tmp / "Interop").string()}));
    // The refusal comes before any write, so nothing has gone through the link into the real
    // folder.
    EXPECT_TRUE(fs::is_empty(tmp / "real"));

    const fs::path full = tmp / "full";
    fs::create_directories(full);
    // None of these names is an archive, so the limit counts every entry of the folder and not
    // just the archives. 1025 is the first count refused.
    for (int i = 0; i < 1025; ++i) zorva_test::write_text(full / fmt::format("f{}", i), "");
    r = la::store(full, import_of("a"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::Unsupported,
                                                  "too many entries in archive directory (limit 1024)"}));
    // With one gone there are exactly 1024 entries, which is still accepted.
    fs::remove(full / "f0");
    EXPECT_TRUE(la::store(full, import_of("a")));
}

TEST(CatalogArchiveStore, AnOversizedArchiveIsSkipped) {
    TempDir tmp;
    auto big = import_of("big");
    lc::CatalogPhoto p;
    // The settings fill the whole limit by themselves, so the JSON around them takes the text over
    // it.
    p.develop_settings = std::string(la::ARCHIVE_LIMIT, 's');
    big.photos.push_back(p);
    const auto r = la::store_best_effort(tmp / "Interop", big);
    ASSERT_TRUE(r) << r.error();
    // Success with an empty value is how the best effort reports a skipped archive.
    EXPECT_FALSE(*r);
    // The folder has been made by then, and no temporary file stays in it.
    EXPECT_TRUE(names(tmp / "Interop").empty());
    const auto strict = la::store(tmp / "Interop", big);
    ASSERT_FALSE(strict);
    // The one failure the best effort passes over, told by its kind.
    EXPECT_EQ(strict.error(), (zorva::base::ErrorCause{zorva::base::ErrorKind::TooLarge,
                                                       "could not write Lightroom archive: Lightroom archive exceeds 32 MiB"}));
}

// The system's calls, with the n-th call of one kind failing.
struct Faults {
    std::map<std::string, int> fail_at;  // kind to the call number that fails (1 = the first)
    std::map<std::string, int> calls;
    bool no_exclusive_rename = false;  // the volume places new files by hard links
    // Calls are counted from 1, and a kind missing from fail_at reads as 0, so it does not fail.
    // With fail_at["lstat"] = 2 the first lstat passes, the second fails and the third passes
    // again.
    bool fails(const std::string& kind) { return ++calls[kind] == fail_at[kind]; }
    // The kind is Other, so an injected failure differs from the Unsupported that a volume without
    // exclusive renames reports.
    static la::IoError injected(const std::string& kind) { return la::IoError::make(IoKind::Other, kind + " failed"); }

    // The functions returned hold a pointer to this object, which must outlive them. The system's
    // calls are captured by copy, so each wrapper reaches the real call and not another wrapper.
    la::StoreCalls wrap() {
        la::StoreCalls c = la::StoreCalls::system();
        const la::StoreCalls sys = la::StoreCalls::system();
        c.lstat = [this, sys](const fs::path& p) -> la::IoResult<la::EntryFacts> {
            if (fails("lstat")) return std::unexpected(injected("lstat"));
            return sys.lstat(p);
        };
        c.rename = [this, sys](const fs::path& a, const fs::path& b) -> la::IoResult<void> {
            if (fails("rename")) return std::unexpected(injected("rename"));
            return sys.rename(a, b);
        };
        c.unlink = [this, sys](const fs::path& p) -> la::IoResult<void> {
            if (fails("unlink")) return std::unexpected(injected("unlink"));
            return sys.unlink(p);
        };
        c.write = [this, sys](const fs::path& p, const zorva::catalog::store::StreamWriter& w) -> la::IoResult<std::uint64_t> {
            if (fails("write")) return std::unexpected(injected("write"));
            return sys.write(p, w);
        };
        c.place.link = [this, sys](const fs::path& a, const fs::path& b) {
            // Like the system call, this sets errno and returns -1; the comma expression does both
            // in one return.
            if (fails("link")) return errno = EIO, -1;
            return sys.place.link(a, b);
        };
        c.place.rename_no_replace = [this, sys](const fs::path& a, const fs::path& b) -> la::IoResult<void> {
            // The injected failure is checked first, so the call is counted even on a volume that
            // lacks the operation.
            if (fails("rename_no_replace")) return std::unexpected(injected("rename_no_replace"));
            if (no_exclusive_rename) return std::unexpected(la::IoError{IoKind::Unsupported, EINVAL, "unsupported"});
            return sys.place.rename_no_replace(a, b);
        };
        return c;
    }
};

// Eight archives, so that the next store retires one.
void eight_archives(const fs::path& dir) {
    // ASSERT leaves only this helper; the calling test goes on and its later checks fail too.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(la::store(dir, import_of("old" + std::to_string(i))));
}

TEST(CatalogArchiveStore, EveryStepFailingLeavesThePromisedState) {
    const std::set<std::string> before = [] {
        std::set<std::string> n;
        for (int i = 0; i < 8; ++i) n.insert(fmt::format("lightroom-import-{}.bna", i));
        return n;
    }();
    // The state after a store that placed its file: the oldest of the eight is gone and number 8
    // is there.
    const auto with_new = [&] {
        auto n = before;
        n.erase("lightroom-import-0.bna");
        n.insert("lightroom-import-8.bna");
        return n;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> at;  // kinds and the call of each that fails
        // A function of the folder, because one of the messages contains a path in the case's own
        // temporary folder.
        std::function<std::string(const fs::path& dir)> message;
        std::function<std::set<std::string>()> left;  // the names in the folder afterwards, retirement names aside
        bool retired_left = false;  // a retirement name stays
        // A hard link leaves the temporary name beside the new one, so that name needs an unlink
        // of its own, and it is the first one made. An exclusive rename moves the temporary name
        // away, so there the first unlink is the retired archive's.
        bool by_link = false;       // on a volume without exclusive renames
    };
    const auto pid = std::to_string(::getpid());
    // The lstat numbers follow from the eight archives: call 1 is the folder, calls 2 to 9 the
    // archives, call 10 the temporary name, and call 12 falls in the comparison. Another lstat in
    // the store, or another number of archives, shifts them. In the case of placing the file, the
    // names left are the old eight, so the archive already set aside must get its own name back.
    const std::vector<Case> cases{
        {"the folder's metadata", {{"lstat", 1}}, [](const fs::path&) { return "lstat failed"; }, [&] { return before; }},
        {"a listed archive's metadata", {{"lstat", 2}}, [](const fs::path&) { return "lstat failed"; }, [&] { return before; }},
        {"the temporary name", {{"lstat", 10}}, [](const fs::path&) { return "lstat failed"; }, [&] { return before; }},
        {"the write", {{"write", 1}}, [](const fs::path&) { return "could not write Lightroom archive: write failed"; },
         [&] { return before; }},
        {"comparing", {{"lstat", 12}}, [](const fs::path&) { return "lstat failed"; }, [&] { return before; }},
        {"the retirement", {{"rename", 1}}, [](const fs::path&) { return "rename failed"; }, [&] { return before; }},
        {"placing the file", {{"link", 1}, {"rename_no_replace", 1}},
         [](const fs::path&) { return "cannot atomically publish archive: rename_no_replace failed"; },
         [&] { return before; }},
        {"removing the temporary name", {{"unlink", 1}},
         [](const fs::path&) { return "archive published but temporary cleanup failed: unlink failed"; },
         with_new, true, true},
        {"removing the retired archive", {{"unlink", 1}},
         [](const fs::path& dir) {
             // The message names the archive by its old path, although what stays in the folder is
             // its retirement name.
             return "archive published but could not retire " + (dir / "lightroom-import-0.bna").string() + ": unlink failed";
         },
         with_new, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path dir = tmp / "Interop";
        // The setup uses the system's own calls, so the counts in Faults begin with the store
        // under test.
        eight_archives(dir);
        Faults faults;
        for (const auto& [kind, at] : c.at) faults.fail_at[kind] = at;
        faults.no_exclusive_rename = c.by_link;
        // This import differs from the eight stored ones, so the store cannot end early by reusing
        // one of them.
        const auto r = la::store(dir, import_of("new"), faults.wrap());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.message(dir));
        EXPECT_NE(r.error().kind, zorva::base::ErrorKind::TooLarge) << "a failure the best effort would pass over";
        std::set<std::string> got;
        bool retired = false, temporary = false;
        for (const auto& n : names(dir)) {
            // Retirement and temporary names carry the process id, which is how they are told from
            // the archives proper.
            if (n.starts_with(".lightroom-retire-" + pid)) retired = true;
            else if (n.starts_with(".lightroom-import-" + pid)) temporary = true;
            else got.insert(n);
        }
        auto want = c.left();
        // The temporary name may stay only where its own removal is what failed. The test is on
        // the label's text, so the label here and in the table must change together.
        if (std::string(c.what) == "removing the temporary name") {
            EXPECT_TRUE(temporary);
        } else {
            EXPECT_FALSE(temporary);
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(retired, c.retired_left);
    }
}

TEST(CatalogArchiveStore, AVolumeWithoutHardLinksOrExclusiveRenames) {
    TempDir tmp;
    const fs::path dir = tmp / "Interop";
    la::StoreCalls calls = la::StoreCalls::system();
    // Both ways of placing a file without replacing another are refused, so the store must find a
    // further way and still give the usual numbers.
    calls.place.link = [](const fs::path&, const fs::path&) { return errno = EPERM, -1; };
    calls.place.rename_no_replace = [](const fs::path&, const fs::path&) -> la::IoResult<void> {
        return std::unexpected(la::IoError{IoKind::Unsupported, EINVAL, "unsupported"});
    };
    EXPECT_EQ(stored(dir, import_of("a"), calls), "lightroom-import-0.bna");
    EXPECT_EQ(stored(dir, import_of("b"), calls), "lightroom-import-1.bna");
    // The full listing also shows that no temporary name is left behind.
    EXPECT_EQ(names(dir), (std::set<std::string>{"lightroom-import-0.bna", "lightroom-import-1.bna"}));
}

// In a child of the two-process test, and only there: one import stored in the folder given.
void as_storing_child() {
    // In an ordinary run neither variable is set, so the function returns and the test goes on as
    // the parent.
    const char* dir = std::getenv("ZORVA_ARCHIVE_STORE_DIR");
    const char* what = std::getenv("ZORVA_ARCHIVE_STORE_WHAT");
    if (dir == nullptr || what == nullptr) return;
    ::_exit(la::store(dir, import_of(what)) ? 0 : 1);
}

// Each child is this test program again, not a fork: a forked copy of a threaded program can
// wait for ever on a lock another thread held.
TEST(CatalogArchiveStore, TwoProcessesAtOnce) {
    // This must come first: a child that went past it would start children of its own.
    as_storing_child();
    TempDir tmp;
    const fs::path dir = tmp / "Interop";
    ASSERT_TRUE(la::store(dir, import_of("first")));
    // The inode of archive 0 is kept, to tell at the end whether the file itself was replaced
    // under the same name.
    struct stat first {};
    ASSERT_EQ(::stat((dir / "lightroom-import-0.bna").c_str(), &first), 0);
    for (int round = 0; round < 3; ++round) {
        std::vector<zorva_test::StartedChild> children;
        for (int k = 0; k < 2; ++k) {
            // The test name must match this test's, and the variables those read by
            // as_storing_child; otherwise the child would not store anything. Each child has its
            // own text, so no archive is reused.
            children.push_back(zorva_test::start_test_in_child(
                "CatalogArchiveStore.TwoProcessesAtOnce",
                {{"ZORVA_ARCHIVE_STORE_DIR", dir.string()},
                 {"ZORVA_ARCHIVE_STORE_WHAT", fmt::format("round {} process {}", round, k)}},
                2));
            ASSERT_GE(children.back().pid, 0) << "a child did not start";
        }
        // Both children are started before either is waited for, so their stores can overlap.
        for (const auto& child : children) {
            std::string said;
            char buf[512];
            // The output is read to its end before waitpid, since a child blocked on unread output
            // would not exit.
            for (ssize_t n; (n = ::read(child.out, buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
            ::close(child.out);
            int status = 0;
            ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
            // The exit status has a meaning only when the child ended by itself, so WIFEXITED is
            // asked first.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << "\n" << said;
        }
    }
    // The first archive and 3 rounds of 2 make 7, one below the limit of eight. A smaller count
    // would mean that one process overwrote the other's archive, a larger one that a temporary
    // name stayed.
    EXPECT_EQ(names(dir).size(), 7u);
    struct stat now {};
    ASSERT_EQ(::stat((dir / "lightroom-import-0.bna").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, first.st_ino);
}

}  // namespace
}  // namespace lightroom_archive_store_tests
