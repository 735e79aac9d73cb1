/*
 * Runs RealFs against real files in a temporary folder and in /dev/shm, and checks that a move
 * ends either whole at its target or with the original untouched. Most tests hand RealFs a table
 * of file calls built by `scripted`, which forwards to the system table but can fail, alter or
 * record calls as a shared Script says. `run_way` joins one Way, a forced route such as hard link
 * or copy, to such a script and returns the result with the call log. Tests then compare file
 * bytes, folder listings and log positions. The last test kills a child process in mid-move
 * instead.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/fsx/sweep.h"
#include "zorva/fsx/rename.h"
#include "zorva/preview/hash.h"

namespace zorva::engine::real_fs_test {
namespace {

namespace fs = std::filesystem;
using fsx::IoKind;
using rename::RealFs;

// A file that can't be opened reads as an empty string, so comparing with non-empty content also
// catches a missing file.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary: it closes at the end of the statement, so the bytes are readable on
// the next line. A file already there is cut to nothing first.
void put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The same `n` and `seed` give the same bytes in each process and run, since the standard fixes
// the sequence of mt19937. Each character keeps the low eight bits of one draw.
std::string bytes_of(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    std::mt19937 random(seed);
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

// Lists one level only and by name, so folders and dangling links count as entries too.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// lstat looks at the name itself, not at what a link points to. 0 stands for a failed lookup.
ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A folder on another volume than the temporary folder: /dev/shm, which must be one.
class OtherVolume {
public:
    // The process id keeps test processes running side by side apart. Two objects alive in one
    // process would share the folder, and the second would empty it under the first, so hold one
    // at a time.
    OtherVolume() : path_(fs::path("/dev/shm") / ("zorva-real-fs-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~OtherVolume() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Also false when either path can't be examined, so a missing /dev/shm stops the tests that ask
// for it.
bool other_device(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

// The table of calls with a script: calls that always fail, the k-th call of one kind that
// fails once, written bytes changed, and a log of every call with the path it touched.
struct Script {
    // Checked before `once`, so a call listed here fails each time and a single failure set for it
    // has no effect, unless `across_only` lets the call through.
    std::map<std::string, int> always;  // call name → errno
    bool across_only = false;           // link and rename fail always only between folders
    std::string once;                   // call name
    int once_at = 0;                    // from 1
    int once_errno = 0;
    // Good for one write: the write that changes a byte clears it, so later writes go through as
    // they are.
    bool flip_written = false;
    // Counts attempts, including those the script makes fail. After a run without `once` it tells
    // how many positions there are to fail.
    std::map<std::string, int> counts;
    std::vector<std::string> log;
    // Descriptor → path it was opened for, so that calls given only a number can be logged by
    // path. Entries stay after a close, and the next open that gets the same number overwrites its
    // entry.
    std::map<int, fs::path> fds;

    // The errno the call must fail with, 0 to let it run.
    int failure(const std::string& call, bool across = true) {
        // The count goes up before either check, so `once_at` is the position among all calls of
        // that name. With once = "write" and once_at = 2, the first write gets 0, the second gets
        // `once_errno`, the third 0 again.
        const int n = ++counts[call];
        if (auto it = always.find(call); it != always.end() && (across || !across_only)) return it->second;
        return call == once && n == once_at ? once_errno : 0;
    }
};

// Starts from the system table and replaces the calls it scripts; the rest stay real. The lambdas
// share ownership of the script and hold their own copy of the system table, so the result may
// outlive this function. A call told to fail sets errno and returns -1 without touching the disk,
// as a failing system call would.
FileCalls scripted(const std::shared_ptr<Script>& s) {
    const auto& real = FileCalls::system();
    FileCalls c = real;
    const auto path_call = [s](const char* name, auto call) {
        return [s, name, call](const fs::path& p) {
            // Logged before the failure check, so the log holds attempts, not only calls that
            // worked.
            s->log.push_back(std::string(name) + " " + p.string());
            if (const int err = s->failure(name)) {
                errno = err;
                return -1;
            }
            const int fd = call(p);
            // unlink returns 0 for success, which is not a descriptor; without the name check it
            // would overwrite the path kept for descriptor 0.
            if (fd >= 0 && std::string_view(name) != "unlink") s->fds[fd] = p;
            return fd;
        };
    };
    c.open_read = path_call("open_read", real.open_read);
    c.create_new = path_call("create_new", real.create_new);
    c.unlink = path_call("unlink", real.unlink);
    // Counted but not logged: the order tests see reading only through the `open_read` entry
    // before it.
    c.read = [s, real](int fd, void* into, std::size_t n) -> ssize_t {
        if (const int err = s->failure("read")) return errno = err, -1;
        return real.read(fd, into, n);
    };
    c.write = [s, real](int fd, const void* from, std::size_t n) -> ssize_t {
        s->log.push_back("write " + s->fds[fd].string());
        if (const int err = s->failure("write")) return errno = err, -1;
        // An empty write has no byte to change, so it leaves the flag set for the next one.
        if (!s->flip_written || n == 0) return real.write(fd, from, n);
        std::string changed(static_cast<const char*>(from), n);
        // XOR with a non-zero mask always gives another value, 0x41 becoming 0x01 for example, so
        // the copy surely differs while its length stays the same.
        changed[0] = static_cast<char>(changed[0] ^ 0x40);
        s->flip_written = false;
        return real.write(fd, changed.data(), n);
    };
    c.fsync = [s, real](int fd) {
        s->log.push_back("fsync " + s->fds[fd].string());
        if (const int err = s->failure("fsync")) return errno = err, -1;
        return real.fsync(fd);
    };
    c.drop_pages = [s, real](int fd) {
        s->log.push_back("fadvise " + s->fds[fd].string());
        if (const int err = s->failure("fadvise")) return errno = err, -1;
        return real.drop_pages(fd);
    };
    c.link = [s, real](const fs::path& from, const fs::path& to) {
        s->log.push_back("link " + to.string());
        // Whether a link goes between folders is judged by comparing the parent paths as text.
        // With `across_only` set, a link inside one folder still runs, which lets a temporary copy
        // in the target folder take its final name.
        if (const int err = s->failure("link", from.parent_path() != to.parent_path())) return errno = err, -1;
        return real.link(from, to);
    };
    // This call reports through an IoResult rather than errno, so the injected number has to be
    // turned into an error here. EOPNOTSUPP becomes Unsupported with the fixed text for a missing
    // exclusive rename; other numbers go through `from_errno`.
    c.rename_no_replace = [s, real](const fs::path& from, const fs::path& to) -> fsx::IoResult<void> {
        s->log.push_back("rename " + to.string());
        if (const int err = s->failure("rename", from.parent_path() != to.parent_path())) {
            if (err == EOPNOTSUPP)
                return std::unexpected(fsx::IoError{IoKind::Unsupported, err, std::string(fsx::NO_EXCLUSIVE_RENAME)});
            return std::unexpected(fsx::IoError::from_errno(err, to.string()));
        }
        return real.rename_no_replace(from, to);
    };
    // Counted and able to fail like the others, but kept out of the log.
    c.stat = [s, real](const fs::path& p, struct stat& st, bool follow) {
        if (const int err = s->failure("stat")) return errno = err, -1;
        return real.stat(p, st, follow);
    };
    return c;
}

// The ways a file moves, each over its own script.
struct Way {
    const char* name;
    // Call name → errno, copied into the script by `run_way`. Blocking the earlier routes here is
    // what forces RealFs onto the one the way is named after.
    std::map<std::string, int> always;
    bool copy;          // copy_no_replace instead of rename_no_replace
    bool other_volume;  // the target on /dev/shm
    bool across_only = false;
    bool other_folder = false;  // the target in a subfolder
};

// The order matters: the flipped-byte test picks entries 2 and 3 by index. The two last columns
// are left out where the target is not in a subfolder.
const Way WAYS[] = {
    {"hard link", {}, false, false},
    {"exclusive rename", {{"link", EPERM}}, false, false},
    {"copy in place", {{"link", EPERM}, {"rename", EOPNOTSUPP}}, false, false},
    {"injected EXDEV", {{"link", EXDEV}, {"rename", EXDEV}}, false, false, true, true},
    {"across volumes", {}, false, true},
    {"copy_no_replace", {}, true, false},
};

struct Moved {
    fsx::IoResult<void> result;
    std::vector<std::string> log;
};

// Overwrites `always` and `across_only` but leaves `once` and `flip_written`, so a caller sets
// those on the script beforehand. Give each run a fresh script, or counts and log carry over from
// the run before.
Moved run_way(const Way& way, const fs::path& from, const fs::path& to, std::shared_ptr<Script> script) {
    script->always = way.always;
    script->across_only = way.across_only;
    RealFs disk(scripted(script));
    auto result = way.copy ? disk.copy_no_replace(from, to) : disk.rename_no_replace(from, to);
    // The log is copied, so the caller's script still has it and the counts afterwards.
    return {std::move(result), script->log};
}

// For each way, one run without injected single failures counts the calls; then each position of
// each call kind fails once with each of four errnos. Three writes in the counting run, for
// example, give 3 × 4 = 12 further moves for write alone.
TEST(RealFs, EveryCallFailingInTurnKeepsTheOriginalAndLeavesNothingBehind) {
    const std::string content = bytes_of(150 * 1024, 7);  // more than one copy buffer
    // Call name → a word its error message must contain. "rename" has no entry, so its messages
    // are only checked for not being empty.
    const std::map<std::string, std::string> step_words = {
        {"open_read", "open"}, {"create_new", "create"}, {"read", "read"},     {"write", "write"},
        {"fsync", "fsync"},    {"fadvise", "cached pages"}, {"link", "link"}, {"unlink", "remove"},
        {"stat", "stat"}};
    // Made when the first way needs it and kept for the rest of the test, so ways inside the
    // temporary folder run without /dev/shm.
    std::unique_ptr<OtherVolume> shm;
    for (const auto& way : WAYS) {
        zorva_test::TempDir temp;
        if (way.other_volume && !shm) shm = std::make_unique<OtherVolume>();
        const auto target_dir = way.other_volume ? shm->path() : way.other_folder ? temp / "other" : temp.path();
        fs::create_directories(target_dir);
        const auto from = temp / "IMG_0001.CR3";
        const auto to = target_dir / "renamed.cr3";
        // A clean run tells how many calls of each kind the way makes.
        put(from, content);
        auto clean_script = std::make_shared<Script>();
        const auto clean = run_way(way, from, to, clean_script);
        ASSERT_TRUE(clean.result) << way.name << ": " << clean.result.error().message();
        ASSERT_EQ(read_file(to), content) << way.name;
        ASSERT_EQ(fs::exists(from), way.copy) << way.name;
        // The target has to be free again, as a move refuses a name that is taken. The original
        // needs no such care: `put` writes it anew before each run.
        fs::remove(to);
        for (const auto& [call, count] : clean_script->counts) {
            // `always` wins over `once` in the script, so failing such a call once more would only
            // repeat the way's normal run.
            if (way.always.contains(call)) continue;
            for (int k = 1; k <= count; ++k) {
                // EIO and ENOSPC are plain failures. EEXIST and EXDEV are also answers a move can
                // act on, by trying another name or copying instead, so success is a permitted
                // outcome below.
                for (const int err : {EIO, ENOSPC, EEXIST, EXDEV}) {
                    const auto label = std::string(way.name) + ", " + call + " #" + std::to_string(k) + " fails with " +
                                       std::to_string(err);
                    put(from, content);
                    // A new script per run starts the counts at zero, which makes `k` mean the
                    // same position as in the counting run.
                    auto script = std::make_shared<Script>();
                    script->once = call;
                    script->once_at = k;
                    script->once_errno = err;
                    const auto moved = run_way(way, from, to, script);
                    if (moved.result) {
                        // A failure the move can take another road around, or one after the
                        // original went (its folder's sync), ends in a whole file at `to`.
                        EXPECT_EQ(read_file(to), content) << label;
                        EXPECT_EQ(fs::exists(from), way.copy) << label;
                    } else {
                        EXPECT_EQ(read_file(from), content) << label << ": " << moved.result.error().message();
                        // symlink_status doesn't follow links, so even a dangling link left under
                        // the new name would fail this.
                        EXPECT_FALSE(fs::exists(fs::symlink_status(to))) << label;
                        EXPECT_FALSE(moved.result.error().message().empty()) << label;
                        // A failed call names its step; one during the read-back fails the verification.
                        const auto& message = moved.result.error().message();
                        const bool verify = message.find("did not match the original") != std::string::npos ||
                                            message.find("reads back different") != std::string::npos;
                        // Failures of "stat" are exempt from naming their step, and so is a
                        // read-back failure, which is reported as a copy that doesn't match.
                        if (auto word = step_words.find(call); word != step_words.end() && call != "stat" && !verify)
                            EXPECT_NE(message.find(word->second), std::string::npos) << label << ": " << message;
                    }
                    // Everything left in both folders goes into one set. The subfolder "other"
                    // belongs to the test itself and is dropped; names in a separate target folder
                    // get the prefix "other:" so they can't be mistaken for names beside the
                    // original.
                    std::set<std::string> left = names_in(temp.path());
                    left.erase("other");
                    if (target_dir != temp.path())
                        for (const auto& name : names_in(target_dir)) left.insert("other:" + name);
                    // After a failure only the original may remain. After a rename only the new
                    // name, after `copy_no_replace` both.
                    std::set<std::string> expected{"IMG_0001.CR3"};
                    if (moved.result) {
                        if (!way.copy) expected.clear();
                        expected.insert(target_dir == temp.path() ? "renamed.cr3" : "other:renamed.cr3");
                    }
                    EXPECT_EQ(left, expected) << label << " leaves no temporary or partial file";
                    // Either name may be missing here, depending on the outcome; fs::remove just
                    // returns false then.
                    fs::remove(from);
                    fs::remove(to);
                }
            }
        }
    }
}

// One byte of the first non-empty write is changed while every call reports success, so only
// reading the copy back can reveal it.
TEST(RealFs, AByteFlippedInTheCopyIsCaughtAndTheOriginalKept) {
    const std::string content = bytes_of(40000, 3);
    struct Case {
        const Way* way;
        std::string message;
    };
    // The two routes word the mismatch differently: one writes straight to the target name, the
    // other goes through a copy between folders. Both messages carry the target path where {}
    // stands.
    const Case cases[] = {{&WAYS[2], "the copy {} reads back different (failing drive or connection?)"},
                          {&WAYS[3], "the copy at {} did not match the original; the original was kept"}};
    for (const auto& c : cases) {
        zorva_test::TempDir temp;
        put(temp / "a.jpg", content);
        const auto dir = c.way->other_folder ? temp / "other" : temp.path();
        fs::create_directories(dir);
        auto script = std::make_shared<Script>();
        script->flip_written = true;
        const auto moved = run_way(*c.way, temp / "a.jpg", dir / "b.jpg", script);
        ASSERT_FALSE(moved.result) << c.way->name;
        auto message = c.message;
        message.replace(message.find("{}"), 2, (dir / "b.jpg").string());
        EXPECT_EQ(moved.result.error().message(), message);
        EXPECT_EQ(read_file(temp / "a.jpg"), content);
        auto left = names_in(temp.path());
        if (dir != temp.path()) {
            left.erase("other");
            EXPECT_TRUE(names_in(dir).empty()) << c.way->name;
        }
        EXPECT_EQ(left, std::set<std::string>{"a.jpg"}) << c.way->name;
    }
}

// Reads the order of steps out of the log: a crash between two steps must not find the original
// gone while the new name is not yet synced.
TEST(RealFs, TheOriginalGoesOnlyAfterTheNewNameIsOnTheDisk) {
    for (const auto& way : WAYS) {
        zorva_test::TempDir temp;
        std::unique_ptr<OtherVolume> shm;
        if (way.other_volume) shm = std::make_unique<OtherVolume>();
        const auto to_dir = way.other_volume ? shm->path() : way.other_folder ? temp / "other" : temp.path();
        fs::create_directories(to_dir);
        const auto from = temp / "a.jpg";
        const auto to = to_dir / "b.jpg";
        put(from, "photo bytes");
        const auto moved = run_way(way, from, to, std::make_shared<Script>());
        ASSERT_TRUE(moved.result) << way.name;
        const auto& log = moved.log;
        // Position of the first equal entry, or -1 when there is none.
        const auto at = [&](const std::string& entry) {
            const auto it = std::find(log.begin(), log.end(), entry);
            return it == log.end() ? -1 : static_cast<int>(it - log.begin());
        };
        // Position of the last equal entry, counted from the front, or -1. In a log of five
        // entries with the match at the end, `rend - it` is 5 and the result 4.
        const auto last = [&](const std::string& entry) {
            const auto it = std::find(log.rbegin(), log.rend(), entry);
            return it == log.rend() ? -1 : static_cast<int>(log.rend() - it - 1);
        };
        // The whole log as text, printed with a failed check so the actual order can be seen.
        std::string all;
        for (const auto& entry : log) all += entry + "\n";
        const int removal = at("unlink " + from.string());
        if (way.copy) {
            // The temporary copy is what goes; `to` and its folder are on the disk before.
            const int temp_removal = [&] {
                // Finds the first removal of a temporary file of this process: `temp_owner` reads
                // the owner's process id from the file name, and 7 is the length of "unlink ".
                for (std::size_t i = 0; i < log.size(); ++i)
                    if (log[i].starts_with("unlink ") &&
                        zorva::fsx::temp_owner(fs::path(log[i].substr(7)).filename().string()) == ::getpid())
                        return static_cast<int>(i);
                return -1;
            }();
            ASSERT_GE(temp_removal, 0) << all;
            EXPECT_LT(at("fsync " + to_dir.string()), temp_removal) << all;
            continue;
        }
        // Holds for the "exclusive rename" way alone; the two ways that also block rename fall
        // through to the copy checks.
        if (way.always.contains("link") && !way.always.contains("rename")) {
            // One exclusive rename, nothing removed; both folders synced after it.
            EXPECT_LT(at("rename " + to.string()), at("fsync " + to_dir.string())) << all;
            EXPECT_EQ(removal, -1) << all;
            continue;
        }
        ASSERT_GE(removal, 0) << way.name << "\n" << all;
        // A missing entry gives -1, which would pass the order check on the next line, so its
        // presence is asked for separately.
        EXPECT_GE(at("fsync " + to_dir.string()), 0) << way.name << "\n" << all;
        EXPECT_LT(at("fsync " + to_dir.string()), removal) << way.name << ": the folder of `to` first\n" << all;
        // The last sync is taken because both names may share one folder: its first sync then
        // comes before the removal, and another has to follow it.
        EXPECT_GT(last("fsync " + temp.path().string()), removal) << way.name << ": then the folder of `from`\n" << all;
        if (way.always.contains("rename") || way.other_volume) {
            // A copy: synced, its pages dropped, then read back, then the original removed.
            const auto copy_path = way.always.contains("rename") && way.always.at("rename") == EOPNOTSUPP
                                       ? to.string()
                                       : [&] {
                                             // When the copy is not written straight to `to`, the
                                             // first file created is the temporary one, and its
                                             // path follows the 11 characters of "create_new ".
                                             for (const auto& entry : log)
                                                 if (entry.starts_with("create_new ")) return entry.substr(11);
                                             return std::string();
                                         }();
            const int synced = at("fsync " + copy_path);
            const int dropped = at("fadvise " + copy_path);
            // The last opening of `to` is the read-back. Were the cached pages not dropped before
            // it, the comparison could be answered from memory instead of the disk.
            const int compared = last("open_read " + to.string());
            ASSERT_GE(synced, 0) << way.name << "\n" << all;
            EXPECT_LT(synced, dropped) << way.name << "\n" << all;
            EXPECT_LT(dropped, compared) << way.name << ": pages dropped before the compare\n" << all;
            EXPECT_LT(compared, removal) << way.name << "\n" << all;
        }
    }
}

TEST(RealFs, RenamesOnRealFiles) {
    zorva_test::TempDir temp;
    RealFs disk;
    const auto a = temp / "a.jpg";
    put(a, "alpha");
    put(temp / "taken.jpg", "other");
    // A link to nothing still occupies its name. A check that follows links would call the name
    // free.
    fs::create_symlink(temp / "nowhere", temp / "dangling.jpg");
    // Three kinds of taken target: another file, a dangling link and the file's own name. Each
    // must be refused with nothing changed.
    for (const auto* onto : {"taken.jpg", "dangling.jpg", "a.jpg"}) {
        const auto r = disk.rename_no_replace(a, temp / onto);
        ASSERT_FALSE(r) << onto;
        EXPECT_EQ(r.error().reason(), IoKind::AlreadyExists) << onto;
        EXPECT_EQ(r.error().message(), (temp / onto).string() + " already exists");
        EXPECT_EQ(read_file(a), "alpha");
        EXPECT_EQ(read_file(temp / "taken.jpg"), "other");
        EXPECT_TRUE(fs::is_symlink(temp / "dangling.jpg"));
    }
    const auto inode = inode_of(a);
    ASSERT_TRUE(disk.rename_no_replace(a, temp / "b.jpg"));
    EXPECT_EQ(names_in(temp.path()), (std::set<std::string>{"b.jpg", "taken.jpg", "dangling.jpg"}));
    EXPECT_EQ(inode_of(temp / "b.jpg"), inode) << "one file, its name changed";
    struct stat st {};
    ASSERT_EQ(::stat((temp / "b.jpg").c_str(), &st), 0);
    // A move by hard link gives the file two names for a moment; a count of 1 shows that the old
    // one was removed.
    EXPECT_EQ(st.st_nlink, 1u) << "no second name left";

    // The length is given so that the string keeps its NUL. Passed on as a C string, the path
    // would end after "c" and name another file.
    const fs::path zero = temp / std::string("c\0d", 3);
    const auto nul = disk.rename_no_replace(temp / "b.jpg", zero);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().reason(), IoKind::InvalidInput);
    EXPECT_EQ(nul.error().message(), zero.string() + ": the path contains a NUL byte");

    // No hard links, no exclusive rename: copied in place, compared, the original removed.
    auto script = std::make_shared<Script>();
    script->always = {{"link", EPERM}, {"rename", EOPNOTSUPP}};
    RealFs card(scripted(script));
    ASSERT_TRUE(card.rename_no_replace(temp / "b.jpg", temp / "c.jpg"));
    EXPECT_EQ(read_file(temp / "c.jpg"), "alpha");
    EXPECT_FALSE(fs::exists(temp / "b.jpg"));
}

TEST(RealFs, MovesToAnotherVolumeThroughATemporaryCopy) {
    zorva_test::TempDir temp;
    OtherVolume shm;
    ASSERT_TRUE(other_device(temp.path(), shm.path()))
        << "/dev/shm must be another volume than " << temp.path() << " for this test";
    // Temporary names a crash of a process with our id left: the next one is taken.
    int taken = 1;
    std::vector<fs::path> tried;
    FileCalls calls = FileCalls::system();
    // The capture copies the system call before the assignment replaces it. `taken` and `tried`
    // are held by reference, so the test can change the one and read the other while `disk` is in
    // use.
    calls.create_new = [&, real = calls.create_new](const fs::path& p) {
        // Only temporary names are interfered with; creating any other file goes straight to the
        // system.
        if (!zorva::fsx::temp_owner(p.filename().string())) return real(p);
        tried.push_back(p);
        // With `taken` at 1, the first name gets EEXIST and the second is created, which makes the
        // two entries in `tried` checked below.
        if (taken-- > 0) return errno = EEXIST, -1;
        return real(p);
    };
    RealFs disk(calls);
    const auto content = bytes_of(300000, 11);
    put(temp / "a.nef", content);
    ASSERT_TRUE(disk.rename_no_replace(temp / "a.nef", shm.path() / "b.nef"));
    EXPECT_EQ(read_file(shm.path() / "b.nef"), content);
    EXPECT_FALSE(fs::exists(temp / "a.nef"));
    ASSERT_EQ(tried.size(), 2u);
    EXPECT_NE(tried[0], tried[1]);
    EXPECT_EQ(tried[1].parent_path(), shm.path()) << "beside the target";
    EXPECT_EQ(names_in(shm.path()), std::set<std::string>{"b.nef"}) << "the copy is gone under its new name";

    // All 1,000 names taken: nothing is written.
    taken = 1'000'000;
    // The same `disk` sees the raised `taken` through the reference. The earlier result must go,
    // or the move could be refused for its taken target instead of for want of a temporary name.
    fs::remove(shm.path() / "b.nef");
    put(temp / "a.nef", content);
    const auto full = disk.rename_no_replace(temp / "a.nef", shm.path() / "b.nef");
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "no free temporary name beside " + (shm.path() / "b.nef").string());
    EXPECT_EQ(read_file(temp / "a.nef"), content);
    EXPECT_TRUE(names_in(shm.path()).empty());
}

// A photo moved to another disk is the same file to the user: its time and mode travel.
TEST(RealFs, AMoveToAnotherVolumeKeepsTheModificationTimeAndMode) {
    zorva_test::TempDir temp;
    OtherVolume shm;
    ASSERT_TRUE(other_device(temp.path(), shm.path()))
        << "/dev/shm must be another volume than " << temp.path() << " for this test";
    // With this mask a new file gets 0666 & ~022 = 0644. The original is set to 0640, so a target
    // that merely got default permissions would fail the check. The mask belongs to the whole
    // process, so the old one is kept to be put back at the end.
    const mode_t mask = ::umask(022);
    put(temp / "a.nef", bytes_of(5000, 3));
    ASSERT_EQ(::chmod((temp / "a.nef").c_str(), 0640), 0);
    // The first entry, the access time, is left alone. The quarter second in the second entry
    // shows up a copy that keeps whole seconds only.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 250'000'000}};  // 2001-09-09
    ASSERT_EQ(::utimensat(AT_FDCWD, (temp / "a.nef").c_str(), times, 0), 0);
    RealFs disk;
    ASSERT_TRUE(disk.rename_no_replace(temp / "a.nef", shm.path() / "a.nef"));
    struct stat st {};
    ASSERT_EQ(::stat((shm.path() / "a.nef").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 250'000'000);
    ::umask(mask);
}

TEST(RealFs, TheSmallQuestions) {
    zorva_test::TempDir temp;
    RealFs disk;
    put(temp / "Photo.JPG", "x");
    put(temp / "empty.xmp", "");
    fs::create_symlink(temp / "Photo.JPG", temp / "link.jpg");
    fs::create_symlink(temp / "gone", temp / "dangling");
    fs::create_directory(temp / "folder");

    struct Exists {
        const char* name;
        bool exists, is_file;
    };
    // A dangling link exists as a name but is no file, while a link to a file counts as one:
    // `exists` looks at the name, `is_file` at what it leads to.
    for (const auto& c : {Exists{"Photo.JPG", true, true}, Exists{"link.jpg", true, true}, Exists{"dangling", true, false},
                          Exists{"folder", true, false}, Exists{"missing", false, false}}) {
        EXPECT_EQ(disk.exists(temp / c.name), c.exists) << c.name;
        EXPECT_EQ(disk.is_file(temp / c.name), c.is_file) << c.name;
    }

    EXPECT_TRUE(disk.same_file(temp / "Photo.JPG", temp / "link.jpg"));
    EXPECT_TRUE(disk.same_file(temp / "missing", temp / "missing")) << "equal paths, no disk";
    // "." in the middle makes the two texts differ, yet they name the same place; neither file is
    // on the disk to be compared by identity.
    EXPECT_TRUE(disk.same_file(temp / "missing", temp / "." / "missing"));
    EXPECT_FALSE(disk.same_file(temp / "missing", temp / "missing2"));
    EXPECT_FALSE(disk.same_file(temp / "Photo.JPG", temp / "empty.xmp"));

    EXPECT_TRUE(disk.listed(temp / "Photo.JPG"));
    EXPECT_FALSE(disk.listed(temp / "photo.jpg")) << "letter case counts";
    EXPECT_TRUE(disk.listed(temp / "nowhere" / "x")) << "an unlistable folder answers true";
    EXPECT_TRUE(disk.listed(fs::path("/")));

    const auto empty = disk.packet_version(temp / "empty.xmp");
    ASSERT_TRUE(empty);
    // An empty file has the hash of a hasher fed nothing and the size 0, so it is a valid version
    // and distinct from the NotFound of a missing file.
    EXPECT_EQ(empty->first, preview::hash::Hasher128().finish());
    EXPECT_EQ(empty->second, 0u);
    const auto some = disk.packet_version(temp / "Photo.JPG");
    ASSERT_TRUE(some);
    EXPECT_EQ(some->first, preview::hash::Hasher128().update(std::span(reinterpret_cast<const std::uint8_t*>("x"), 1)).finish());
    EXPECT_EQ(some->second, 1u);
    const auto missing = disk.packet_version(temp / "missing.xmp");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason(), IoKind::NotFound);

    put(temp / "same.jpg", "x");
    put(temp / "longer.jpg", "xy");
    EXPECT_TRUE(disk.same_content(temp / "Photo.JPG", temp / "same.jpg"));
    EXPECT_FALSE(disk.same_content(temp / "Photo.JPG", temp / "longer.jpg"));
    // `same_content` answers with a plain bool and so has no way to report an error, unlike
    // `rename::same_contents`, tested below.
    EXPECT_FALSE(disk.same_content(temp / "Photo.JPG", temp / "missing")) << "an error counts as different";

    ASSERT_TRUE(disk.remove_file(temp / "same.jpg"));
    EXPECT_EQ(disk.remove_file(temp / "same.jpg").error().reason(), IoKind::NotFound);
    EXPECT_FALSE(disk.remove_file(temp / "folder")) << "no folders";

    put(temp / "IMG_1.CR3", "raw");
    put(temp / "img_1.xmp", "sidecar");
    // The match ignores letter case and returns the name as it is spelled on the disk. It is asked
    // before IMG_1.JPG is written, while there is just one candidate for the stem.
    EXPECT_EQ(disk.stem_sibling(temp / "img_1.xmp"), "IMG_1.CR3");
    EXPECT_EQ(disk.stem_sibling(temp / "other.xmp"), std::nullopt);
    put(temp / "IMG_1.JPG", "jpeg");
    EXPECT_TRUE(disk.stem_claimed(temp / "IMG_1.JPG")) << "the raw file claims the stem";
    EXPECT_FALSE(disk.stem_claimed(temp / "IMG_1.CR3"));
}

// The comparison reads both files in pieces of at most a MiB: a difference anywhere, at the
// edges of a piece too, makes them different.
TEST(RealFs, SameContentsAtEverySizeAndEveryPlaceOfADifference) {
    constexpr std::size_t MIB = 1 << 20;
    struct Case {
        const char* name;
        std::size_t size;
        std::optional<std::size_t> flipped;  // the byte that differs in the second file
        bool same;
    };
    // Offsets count from 0: MIB - 1 is the last byte of the first piece, MIB the first of the
    // second, and 2 * MIB the first of the third.
    const Case cases[] = {
        {"both_empty", 0, std::nullopt, true},
        {"one_byte", 1, std::nullopt, true},
        {"one_byte_differs", 1, 0, false},
        {"sidecar_size", 5000, std::nullopt, true},
        {"sidecar_last_byte", 5000, 4999, false},
        {"a_piece_exactly", MIB, std::nullopt, true},
        {"a_piece_last_byte", MIB, MIB - 1, false},
        {"one_past_a_piece", MIB + 1, MIB, false},
        {"first_of_the_third_piece", 2 * MIB + 7, 2 * MIB, false},
        {"three_pieces_and_a_bit", 3 * MIB + 11, std::nullopt, true},
    };
    zorva_test::TempDir temp;
    for (const auto& c : cases) {
        const std::string a = bytes_of(c.size, 9);
        std::string b = a;
        if (c.flipped) b[*c.flipped] = static_cast<char>(b[*c.flipped] ^ 0x40);
        put(temp / "a", a);
        put(temp / "b", b);
        const auto same = rename::same_contents(temp / "a", temp / "b");
        // Two questions: this one asks whether the comparison worked, the next what it answered.
        ASSERT_TRUE(same) << c.name << ": " << same.error().message();
        EXPECT_EQ(*same, c.same) << c.name;
    }
    put(temp / "a", "abc");
    put(temp / "b", "abcd");
    EXPECT_EQ(rename::same_contents(temp / "a", temp / "b"), false) << "sizes differ";
    const auto missing = rename::same_contents(temp / "a", temp / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().reason(), IoKind::NotFound);
}

// Parent and child are separate processes that must agree on the batch, so both take the count and
// the names from here.
constexpr int MOVED_FILES = 200;
std::string moved_name(int i) { return "IMG_" + std::to_string(i) + ".CR3"; }

// In the child the killed-move test starts, and only there: the files moved from the first
// folder given to the second, the process killed at the file call given.
void as_killed_mover_child() {
    const char* from = std::getenv("ZORVA_KILLED_MOVE_FROM");
    const char* to = std::getenv("ZORVA_KILLED_MOVE_TO");
    const char* at = std::getenv("ZORVA_KILLED_MOVE_AT");
    // Without the three variables this is the parent, and the test goes on. With them the function
    // doesn't return: the process is killed or leaves through _exit.
    if (from == nullptr || to == nullptr || at == nullptr) return;
    const int kill_at = std::stoi(at);
    int calls = 0;
    const auto real = FileCalls::system();
    auto counted = real;
    // Runs after the real call, so the process dies with call number `kill_at` already carried
    // out. SIGKILL can't be caught, so no destructor or cleanup gets to tidy up.
    const auto tick = [&] {
        if (++calls == kill_at) ::raise(SIGKILL);
    };
    // Six kinds of call are counted; reads, stats, renames and dropped pages are not. Capturing
    // locals by reference works because the function ends only with the process.
    counted.unlink = [&](const fs::path& p) { const int r = real.unlink(p); tick(); return r; };
    counted.link = [&](const fs::path& a, const fs::path& b) { const int r = real.link(a, b); tick(); return r; };
    counted.write = [&](int fd, const void* b, std::size_t n) { const auto r = real.write(fd, b, n); tick(); return r; };
    counted.fsync = [&](int fd) { const int r = real.fsync(fd); tick(); return r; };
    counted.create_new = [&](const fs::path& p) { const int r = real.create_new(p); tick(); return r; };
    counted.open_read = [&](const fs::path& p) { const int r = real.open_read(p); tick(); return r; };
    RealFs disk(counted);
    // Exit code 3 tells the parent that a move failed by itself, apart from the kill.
    for (int i = 0; i < MOVED_FILES; ++i)
        if (!disk.rename_no_replace(fs::path(from) / moved_name(i), fs::path(to) / moved_name(i))) ::_exit(3);
    ::_exit(0);
}

// A child moves 200 files to another volume and is killed at the k-th file call, k drawn per
// round: whatever the moment, every file is whole at one of its two places. The child is this
// test program again, not a fork: a forked copy of a threaded program can wait for ever on a
// lock another thread held.
TEST(RealFs, KilledWhileMovingAcrossVolumesEveryFileIsWholeSomewhere) {
    // Has to come first: the child runs this same test, and without the early branch it would
    // start a child of its own.
    as_killed_mover_child();
    zorva_test::require_tool("sha256sum");
    zorva_test::TempDir temp;
    OtherVolume shm;
    ASSERT_TRUE(other_device(temp.path(), shm.path())) << "/dev/shm must be another volume for this test";
    constexpr int files = MOVED_FILES;
    const auto name = moved_name;
    // sha256sum over the photo files of a folder: name → sum.
    const auto sums_in = [](const fs::path& folder) {
        std::map<std::string, std::string> out;
        // In a folder without photos the pattern matches nothing; the complaint is discarded and
        // the map stays empty.
        const auto r = zorva_test::run("cd " + zorva_test::shell_quote(folder) + " && sha256sum IMG_* 2>/dev/null",
                                       zorva_test::Stderr::merged);
        std::istringstream lines(r.output);
        // A line is 64 hex digits, two separator characters and the name, so the name starts at
        // offset 66 and shorter lines are skipped.
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 66) out[line.substr(66)] = line.substr(0, 64);
        return out;
    };
    // A fixed seed, so the same library draws the same six kill positions in each run.
    std::mt19937 random(20261228);
    for (int round = 0; round < 6; ++round) {
        // A killed child leaves files in both folders, so each round starts by emptying them.
        for (const auto& entry : fs::directory_iterator(shm.path())) fs::remove(entry.path());
        for (const auto& entry : fs::directory_iterator(temp.path())) fs::remove(entry.path());
        // Sizes run from 1000 to 1000 + 97 * 199 = 20303 bytes. Seeds don't repeat between rounds,
        // as `i` stays below 1000, so content of an earlier round can't pass for this one's.
        for (int i = 0; i < files; ++i) put(temp / name(i), bytes_of(1000 + 97 * i, round * 1000 + i));
        const auto want = sums_in(temp.path());
        ASSERT_EQ(want.size(), std::size_t{files});
        // About 12 counted calls a file: the kill falls anywhere in the batch.
        const int kill_at = std::uniform_int_distribution<int>(1, files * 12)(random);
        // The first argument names this very test; renaming the test means changing the string
        // too.
        const auto child = zorva_test::rerun_in_child(
            "RealFs.KilledWhileMovingAcrossVolumesEveryFileIsWholeSomewhere",
            {{"ZORVA_KILLED_MOVE_FROM", temp.path().string()}, {"ZORVA_KILLED_MOVE_TO", shm.path().string()},
             {"ZORVA_KILLED_MOVE_AT", std::to_string(kill_at)}},
            2);
        ASSERT_NE(child.status, -1) << "the child did not start";
        const int status = child.status;
        // Two good endings: killed by a signal, or exit 0 when the batch was finished before the
        // drawn call number came up.
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << ": a move failed";
        const auto at_from = sums_in(temp.path());
        const auto at_to = sums_in(shm.path());
        for (int i = 0; i < files; ++i) {
            const auto& sum = want.at(name(i));
            const auto f = at_from.find(name(i));
            const auto t = at_to.find(name(i));
            // Both places at once is fine too: the kill can fall after the new name appears and
            // before the original is removed.
            EXPECT_TRUE((f != at_from.end() && f->second == sum) || (t != at_to.end() && t->second == sum))
                << "round " << round << ", " << name(i) << ", killed at call " << kill_at;
            // Being whole at the other place doesn't excuse a damaged file here; a partial copy
            // may exist only under a temporary name.
            if (t != at_to.end()) EXPECT_EQ(t->second, sum) << "a file under its new name is whole: " << name(i);
            if (f != at_from.end()) EXPECT_EQ(f->second, sum) << name(i);
        }
        for (const auto& entry : fs::directory_iterator(shm.path())) {
            const auto left = entry.path().filename().string();
            if (at_to.contains(left)) continue;
            // Asks only that the name is a temporary one. Its owner is the child, so comparing
            // with this process's id would fail.
            EXPECT_TRUE(zorva::fsx::temp_owner(left).has_value())
                << "round " << round << " left " << left;
        }
        // `at_from` holds only the summed photos, so an additional name in the folder makes the
        // counts differ.
        EXPECT_EQ(names_in(temp.path()).size(), at_from.size()) << "nothing else beside the originals";
    }
}

}  // namespace
}  // namespace zorva::engine::real_fs_test
