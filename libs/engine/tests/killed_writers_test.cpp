// Writers killed at random moments, 20 times each: sidecar writes, a slideshow export and
// moves of photos between two file systems. Whatever the moment, no file is lost or cut
// short, and once the library has been opened again no temporary file is left.
//
// Every session runs in a child process, this test program run again for the work it is given;
// this process only starts, kills and reads files, and its mounts (a tmpfs in a namespace of its
// own) are the children's.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "import_samples.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "slideshow_export_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/slideshow/export/run.h"
#include "zorva/fsx/sweep.h"

namespace killed_writers {
namespace {

namespace fs = std::filesystem;
using zorva::engine::Session;

constexpr int ROUNDS = 20;

// The descriptor a child tells on that its first step of the work went through.
constexpr int READY_FD = 3;

// The environment that names a child's work ("import", "open", "sidecars", "slideshow" or
// "moves") and the folders it works in.
struct Work {
    const char* what;
    fs::path lib, shoot, away;
};

zorva_test::ChildEnvironment environment_of(const Work& work) {
    return {{"ZORVA_KILLED_WRITER", work.what},
            {"ZORVA_KILLED_WRITER_LIB", work.lib.string()},
            {"ZORVA_KILLED_WRITER_SHOOT", work.shoot.string()},
            {"ZORVA_KILLED_WRITER_AWAY", work.away.string()}};
}

// The test under way, as the children run it again.
std::string this_test() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Runs the work in a child and waits for it; its exit status.
int in_child(const Work& work) {
    const auto child = zorva_test::rerun_in_child(this_test(), environment_of(work), 2);
    if (child.status == -1) return -1;
    if (!WIFEXITED(child.status)) return 128 + WTERMSIG(child.status);
    if (WEXITSTATUS(child.status) != 0) std::fprintf(stderr, "%s", child.text.c_str());
    return WEXITSTATUS(child.status);
}

// Runs the work in a child, which writes "r" to READY_FD once its first step went through (or
// "f" when it failed), and kills it at a random moment up to `most` after that. False when it
// never got ready.
bool killed_at_random(const Work& work, std::mt19937& random, std::chrono::microseconds most) {
    const auto child = zorva_test::start_test_in_child(this_test(), environment_of(work), READY_FD);
    if (child.pid < 0) return false;
    char byte = 0;
    const bool ready = ::read(child.out, &byte, 1) == 1 && byte == 'r';
    ::close(child.out);
    std::uniform_int_distribution<long> wait(0, most.count());
    if (ready) std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    return ready;
}

void say_ready(bool ok = true) { (void)!::write(READY_FD, ok ? "r" : "f", 1); }

// The temporary files of this program below the folders.
std::vector<std::string> temporaries_below(std::initializer_list<fs::path> folders) {
    std::vector<std::string> out;
    for (const auto& folder : folders)
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (zorva::fsx::temp_owner(e.path().filename().string())) out.push_back(e.path().string());
    return out;
}

std::string bytes_of(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random());
    return out;
}

constexpr std::size_t PHOTOS = 3;

// The ids of the library's photos, in a session just opened.
std::vector<std::uint64_t> ids_of(const Session& s) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, photo] : s.library.catalog.photos()) ids.push_back(id.value);
    return ids;
}

// In a child a test of this file starts, and only there: the work its environment names
// (environment_of); the writers loop until they are killed.
void as_writer_child() {
    const char* what = std::getenv("ZORVA_KILLED_WRITER");
    if (what == nullptr) return;
    const std::string_view work = what;
    const fs::path lib = std::getenv("ZORVA_KILLED_WRITER_LIB"), shoot = std::getenv("ZORVA_KILLED_WRITER_SHOOT"),
                   away = std::getenv("ZORVA_KILLED_WRITER_AWAY");
    if (work == "import") {
        Session s;
        s.media.prober = import_samples::fake_prober(std::make_shared<import_samples::FakeProbes>());
        if (!zorva::engine::LibraryFiles{s}.open_library(lib, false)) ::_exit(2);
        ::_exit(s.execute("library.import", {{"paths", {shoot.string()}}}) ? 0 : 3);
    }
    if (work == "open") {
        // The library opened, given its time to sweep.
        Session s;
        if (!zorva::engine::LibraryFiles{s}.open_library(lib, false) || !s.library.storage) ::_exit(2);
        ::_exit(s.library.storage->sweeping.done.wait_for(std::chrono::seconds(60)) == std::future_status::ready ? 0 : 4);
    }
    if (work == "sidecars") {
        Session s;
        if (!zorva::engine::LibraryFiles{s}.open_library(lib, false)) ::_exit(3);
        s.library.prefs.auto_xmp = true;
        const auto ids = ids_of(s);
        // The first rating writes its sidecar, or the loop would show nothing.
        const auto first = s.execute("photo.rate", {{"ids", {ids.front()}}, {"rating", 1}});
        say_ready(first && ids.size() == PHOTOS);
        for (int rating = 0;; rating = (rating + 1) % 6)
            for (const auto id : ids) (void)s.execute("photo.rate", {{"ids", {id}}, {"rating", rating}});
    }
    if (work == "slideshow") {
        say_ready();
        for (;;) {
            std::atomic<bool> cancel{false};
            (void)slideshow_export_samples::solid_plan(zorva::engine::slideshow_export::Format::Pdf,
                                                       (shoot / "Show.pdf").string(), 24, 320, 180)
                .run([](std::uint64_t, std::uint64_t, std::string_view) {}, cancel);
        }
    }
    if (work == "moves") {
        Session s;
        if (!zorva::engine::LibraryFiles{s}.open_library(lib, false)) ::_exit(3);
        const auto ids = ids_of(s);
        // A photo there and back first, or the loop would show nothing.
        const auto move = [&](const fs::path& folder, std::uint64_t id) {
            auto r = s.execute("photo.moveToFolder", {{"folder", folder.string()}, {"ids", {id}}});
            if (!r) std::fprintf(stderr, "the first move failed: %s\n", r.error().message().c_str());
            return r.has_value();
        };
        say_ready(ids.size() == PHOTOS && move(away, ids.front()) && move(shoot, ids.front()));
        for (bool there = true;; there = !there)
            for (const auto id : ids)
                (void)s.execute("photo.moveToFolder", {{"folder", (there ? away : shoot).string()}, {"ids", {id}}});
    }
    ::_exit(5);
}

// A library with three photos added where they are, opened in each child.
class KilledWriters : public ::testing::Test {
protected:
    // Before any fixture is made, so that a child makes no folders of its own.
    static void SetUpTestSuite() { as_writer_child(); }

    void SetUp() override {
        ::setenv("ZORVA_CONFIG_DIR", settings.path().c_str(), 1);
        for (std::size_t i = 1; i <= PHOTOS; ++i) {
            const auto name = fmt::format("IMG_{}.jpg", i);
            photos[name] = bytes_of(std::size_t{1} << 20, static_cast<unsigned>(i));
            import_samples::write_at(shoot / name, photos[name]);
        }
        ASSERT_EQ(in_child(work("import")), 0);
        seed = std::random_device{}();
    }
    void TearDown() override { ::unsetenv("ZORVA_CONFIG_DIR"); }

    Work work(const char* what, const fs::path& away = {}) const { return {what, lib, shoot, away}; }
    // The library opened in a child, given its time to sweep; its exit status.
    int open_again() const { return in_child(work("open")); }

    zorva_test::TempDir tmp, settings;
    fs::path lib = tmp / "lib", shoot = tmp / "shoot";
    std::map<std::string, std::string> photos;
    unsigned seed = 0;
};

TEST_F(KilledWriters, SidecarWrites) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 random(seed);
    int left_midway = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        ASSERT_TRUE(killed_at_random(work("sidecars"), random, std::chrono::milliseconds(40)));
        for (const auto& [name, bytes] : photos) {
            EXPECT_EQ(zorva_test::read_text(shoot / name), bytes) << name;
            const auto sidecar = shoot / fs::path(name).replace_extension("xmp");
            if (!fs::exists(sidecar)) continue;  // not written yet
            const auto text = zorva_test::read_text(sidecar);
            EXPECT_NE(text.find("<x:xmpmeta"), std::string::npos) << sidecar;
            EXPECT_NE(text.find("</x:xmpmeta>"), std::string::npos) << sidecar << " is cut short:\n" << text;
        }
        left_midway += !temporaries_below({shoot, lib}).empty();
        ASSERT_EQ(open_again(), 0);
        EXPECT_EQ(temporaries_below({shoot, lib}), std::vector<std::string>{});
    }
    RecordProperty("rounds_killed_midway", left_midway);
}

TEST_F(KilledWriters, SlideshowExport) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 random(seed);
    // Beside the photos, so that the library's opening passes the folder; and another
    // program's file under the name ".part" added to the output's.
    const fs::path out = shoot / "Show.pdf", theirs = shoot / "Show.pdf.part";
    zorva_test::write_text(theirs, "another program's download, half done");
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        ASSERT_TRUE(killed_at_random(work("slideshow"), random, std::chrono::milliseconds(60)));
        if (fs::exists(out)) {
            const auto pdf = zorva_test::read_text(out);
            EXPECT_TRUE(pdf.starts_with("%PDF-")) << out;
            EXPECT_TRUE(pdf.ends_with("%%EOF\n")) << out << " is cut short";
        }
        EXPECT_EQ(zorva_test::read_text(theirs), "another program's download, half done");
        ASSERT_EQ(open_again(), 0);
        EXPECT_EQ(temporaries_below({shoot, lib}), std::vector<std::string>{});
    }
}

// A tmpfs mounted on a folder of the test's own, in a mount namespace of this process alone
// (gone with it); unmounted again when done. `why_not` says why there is none.
struct OtherFileSystem {
    zorva_test::TempDir mounted;
    bool there = false;
    std::string why_not;

    OtherFileSystem() {
        if (::unshare(CLONE_NEWNS) != 0) {
            why_not = fmt::format("a mount namespace of its own: {}", std::strerror(errno));
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_not = fmt::format("keeping its mounts private: {}", std::strerror(errno));
        } else if (::mount("zorva-test", mounted.path().c_str(), "tmpfs", 0, "size=64m,mode=0700") != 0) {
            why_not = fmt::format("a tmpfs: {}", std::strerror(errno));
        } else {
            there = true;
        }
    }
    ~OtherFileSystem() {
        if (there) ::umount2(mounted.path().c_str(), MNT_DETACH);
    }
};

dev_t device_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_dev;
}

TEST_F(KilledWriters, MovesBetweenTwoFileSystems) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    const OtherFileSystem other;
    if (!other.there) GTEST_SKIP() << "moves between two file systems need a tmpfs, which this test could not mount ("
                                   << other.why_not << "); it runs as root";
    ASSERT_NE(device_of(other.mounted.path()), device_of(shoot));
    const fs::path away = other.mounted / "away";
    fs::create_directories(away);
    std::mt19937 random(seed);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        ASSERT_TRUE(killed_at_random(work("moves", away), random, std::chrono::milliseconds(40)));
        const auto whole_somewhere = [&](const std::string& name, const std::string& bytes) {
            bool found = false;
            for (const auto& folder : {shoot, away})
                if (fs::exists(folder / name)) {
                    EXPECT_EQ(zorva_test::read_text(folder / name), bytes) << folder / name << " is not the photo whole";
                    found = true;
                }
            return found;
        };
        for (const auto& [name, bytes] : photos) EXPECT_TRUE(whole_somewhere(name, bytes)) << name << " is lost";
        ASSERT_EQ(open_again(), 0);
        for (const auto& [name, bytes] : photos) EXPECT_TRUE(whole_somewhere(name, bytes)) << name << " is lost";
        EXPECT_EQ(temporaries_below({shoot, away, lib}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace killed_writers
