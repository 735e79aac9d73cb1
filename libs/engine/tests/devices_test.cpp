/*
 * Checks how cards, meaning volumes with a DCIM folder, are found under the root folders and how a
 * change of them reaches a listener. Roots points the scan at temporary folders through an
 * environment variable, and card builds the entry expected for a volume. Most DeviceWatch tests
 * use a Probe in place of the real scan and clock, so a scan can be held, made to fail or made due
 * without sleeping. In the MountWatch tests a table change runs a callback that scans and stores,
 * and the store tells the listener if the list differs. Scans and mount watches have their own
 * threads, so the tests wait for a state.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include "shared_tools.h"
#include "thread_names.h"
#include "wait_until.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/session.h"

namespace zorva::engine::devices_test {
namespace {

namespace fs = std::filesystem;
using devices::Device;
using devices::DeviceWatch;

// ZORVA_DEVICE_ROOTS for one test, put back as it was afterwards.
class Roots {
public:
    explicit Roots(const std::optional<std::string>& value) {
        // Copied into a string before the variable is changed, as setenv may invalidate the
        // pointer from getenv. When the variable was unset, old_ stays empty and the destructor
        // unsets it again.
        if (const char* old = std::getenv("ZORVA_DEVICE_ROOTS")) old_ = old;
        set(value);
    }
    ~Roots() { set(old_); }
    // Static, so a test can change the value midway while its Roots object still restores the
    // first one. An empty string sets the variable to empty, which is not the same as unsetting
    // it.
    static void set(const std::optional<std::string>& value) {
        if (value) ::setenv("ZORVA_DEVICE_ROOTS", value->c_str(), 1);
        else ::unsetenv("ZORVA_DEVICE_ROOTS");
    }

private:
    std::optional<std::string> old_;
};

// For the volume /m/EOS and the folder DCIM this gives the name EOS, the path /m/EOS/DCIM and the
// root /m/EOS. The caller passes the folder name in the letter case it has on disk.
Device card(const fs::path& volume, const std::string& dcim) {
    return {volume.filename().string(), (volume / dcim).string(), volume.string()};
}

TEST(DeviceRoots, WithoutTheVariableTheUsersMountFolders) {
    Roots roots(std::nullopt);
    const std::string user = ::getpwuid(::getuid())->pw_name;
    EXPECT_EQ(devices::mount_parents(), (std::vector<fs::path>{fs::path("/run/media") / user, fs::path("/media") / user}));
    // Two colons in a row give an empty entry, which mount_parents keeps in its place; the scan
    // test below shows that an empty name finds no card.
    Roots::set("/a::/b");
    EXPECT_EQ(devices::mount_parents(), (std::vector<fs::path>{"/a", "", "/b"}));
}

TEST(DeviceScan, EdgeCasesOverTemporaryRoots) {
    zorva_test::TempDir temp;
    const auto mounts = temp / "mounts";
    const auto other = temp / "other";
    fs::create_directories(mounts / "EOS" / "DCIM");
    fs::create_directories(mounts / "Sony" / "Dcim");
    fs::create_directories(mounts / "Plain");
    std::ofstream(mounts / "Plain" / "DCIM") << "a file, not a folder";
    fs::create_directories(other / "Lumix" / "dcim");
    fs::create_directories(temp / "elsewhere" / "Linked" / "DCIM");
    // Scans leave the link out, but devices_holding further down accepts it as a volume.
    fs::create_directory_symlink(temp / "elsewhere" / "Linked", mounts / "Linked");

    const auto eos = card(mounts / "EOS", "DCIM");
    const auto sony = card(mounts / "Sony", "Dcim");
    const auto lumix = card(other / "Lumix", "dcim");
    const auto linked = card(mounts / "Linked", "DCIM");
    struct Case {
        const char* name;
        std::optional<std::string> roots;
        std::vector<Device> scanned;
    };
    // The lists are compared in order: cards follow the order of the roots, and within a root the
    // order of their paths. With other:mounts:other Lumix comes first and is not listed again at
    // the end.
    const Case cases[] = {
        {"a DCIM file is no card, Dcim is, the link is left out", mounts.string(), {eos, sony}},
        {"a root named twice lists its cards once, first", other.string() + ":" + mounts.string() + ":" + other.string(),
         {lumix, eos, sony}},
        {"an empty variable names no folder", "", {}},
        {"an unlistable root is passed over", (temp / "missing").string() + ":" + other.string(), {lumix}},
    };
    for (const auto& c : cases) {
        Roots roots(c.roots);
        // devices_now looks afresh and scan may answer from the mount cache, so both are asked and
        // must agree.
        EXPECT_EQ(devices::devices_now(), c.scanned) << c.name;
        EXPECT_EQ(devices::scan(), c.scanned) << c.name << ", through the mount cache";
    }

    Roots roots(mounts.string());
    // The files and subfolders named here need not exist, as 100CANON was never made. Two paths on
    // the linked volume still give one device.
    EXPECT_EQ(devices::devices_holding({mounts / "Linked" / "DCIM" / "100CANON" / "a.cr3", mounts / "Linked" / "x",
                                        mounts / "Plain" / "y", mounts, temp / "elsewhere" / "Linked"}),
              std::vector<Device>{linked})
        << "a link is a volume here; a root itself, a volume without DCIM and a path elsewhere hold nothing";
    // The answer follows the order of the paths given, Sony before EOS, and not the sorted order
    // of a scan.
    EXPECT_EQ(devices::devices_holding({mounts / "Sony", mounts / "EOS" / "a.jpg"}), (std::vector<Device>{sony, eos}));
    EXPECT_TRUE(devices::devices_holding({mounts}).empty());
}

TEST(DeviceScan, MountCacheProbesAVolumeOncePerMount) {
    zorva_test::TempDir temp;
    const auto mounts = temp / "mounts";
    fs::create_directories(mounts / "Card");
    Roots roots(mounts.string());

    // This look finds no DCIM folder and leaves that answer in the mount cache for the scan that
    // follows.
    EXPECT_TRUE(devices::devices_now().empty());
    fs::create_directory(mounts / "Card" / "DCIM");
    EXPECT_TRUE(devices::scan().empty()) << "a mounted volume's answer is kept, also none";
    EXPECT_EQ(devices::devices_now(), std::vector<Device>{card(mounts / "Card", "DCIM")}) << "devices_now clears it";

    fs::remove_all(mounts / "Card");
    // The scan has to run while the card is gone. It is what drops the volume's entry, so that a
    // card put back is probed again.
    EXPECT_TRUE(devices::scan().empty());
    {
        auto& cache = devices::mount_cache();
        // The cache is shared, so it is read under its lock; the block gives the lock back before
        // the next scan.
        std::lock_guard lock(cache.lock);
        EXPECT_FALSE(cache.dcim.contains(mounts / "Card")) << "a card that went away is forgotten";
    }
    // Lower case this time, so the old answer with DCIM could not pass for a new probe.
    fs::create_directories(mounts / "Card" / "dcim");
    EXPECT_EQ(devices::scan(), std::vector<Device>{card(mounts / "Card", "dcim")}) << "reinserted, probed again";
}

// The watcher's scan, clock and listener, shared with its scan thread (which may outlive a
// test's locals by a moment).
struct Probe {
    // Guards result and hold. The tests write to those two without it at moments when no scan is
    // running.
    std::mutex lock;
    std::vector<Device> result;
    // scans is raised when a scan begins, before any wait, so scans == 1 tells that a scan has
    // started and not that it is done.
    std::atomic<int> scans = 0, heard = 0;
    std::atomic<bool> throws = false;
    // A shared future, so each scan can wait on the same one; once it is released, later scans
    // pass straight through.
    std::optional<std::shared_future<void>> hold;  // a scan waits on it when set
    // Kept as a plain tick count of steady_clock, which an atomic can hold. It moves only through
    // tick.
    std::atomic<std::chrono::steady_clock::rep> now = 0;
};

// The three lambdas each hold the shared pointer, so the probe stays alive as long as the watch or
// a running scan needs it.
std::shared_ptr<DeviceWatch> watched(const std::shared_ptr<Probe>& probe) {
    auto scan = [probe] {
        ++probe->scans;
        std::optional<std::shared_future<void>> hold;
        {
            std::lock_guard lock(probe->lock);
            // Copied under the lock but waited on outside it, so a held scan does not keep the
            // lock from the test.
            hold = probe->hold;
        }
        if (hold) hold->wait();
        if (probe->throws) throw std::runtime_error("scan failed");
        std::lock_guard lock(probe->lock);
        return probe->result;
    };
    auto clock = [probe] { return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(probe->now)); };
    auto watch = std::make_shared<DeviceWatch>(scan, std::chrono::seconds(2), clock);
    watch->on_change([probe] { ++probe->heard; });
    return watch;
}

using zorva_test::threads_named;

// Waits until no scan is running. After that the scan thread no longer changes the stored list,
// and the test can compare it.
bool settled(DeviceWatch& watch) {
    return zorva_test::wait_until([&] { return !watch.state().running; });
}

void tick(Probe& probe, std::chrono::steady_clock::duration by) { probe.now += by.count(); }

TEST(DeviceWatch, ScansArePulledOneAtATimeAndNotWithinThePeriod) {
    auto probe = std::make_shared<Probe>();
    probe->result = {{"EOS", "/m/EOS/DCIM", "/m/EOS"}};
    std::promise<void> release;
    probe->hold = release.get_future().share();
    auto watch = watched(probe);

    EXPECT_TRUE(watch->get().empty()) << "the first read sees the empty list and starts a scan";
    ASSERT_TRUE(zorva_test::wait_until([&] { return probe->scans == 1; }));
    EXPECT_TRUE(watch->state().running);
    EXPECT_EQ(threads_named("zorva-devices"), 1) << "the scan runs on its own named thread";
    // Far beyond the two seconds of the period, so it is the running scan alone that keeps the
    // reads below from starting another.
    tick(*probe, std::chrono::seconds(10));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(watch->get().empty());
        // get answers an empty list before the first scan is stored, while get_scanned tells that
        // case apart with nullopt.
        EXPECT_EQ(watch->get_scanned(), std::nullopt) << "no scan stored yet";
    }
    release.set_value();
    ASSERT_TRUE(settled(*watch));
    EXPECT_EQ(probe->scans, 1) << "no second thread while one runs";
    EXPECT_EQ(watch->get(), probe->result);
    EXPECT_EQ(watch->get_scanned(), probe->result);
    EXPECT_EQ(probe->heard, 1);

    // The clock stood at 10 s when the scan was released, and the period counts from its end, not
    // its start. At 11.999 s the stored list is still answered; at 12 s a read starts the second
    // scan.
    tick(*probe, std::chrono::milliseconds(1999));
    for (int i = 0; i < 5; ++i) watch->get();
    EXPECT_EQ(probe->scans, 1) << "within the period the stored list is answered";
    tick(*probe, std::chrono::milliseconds(1));
    watch->get();
    ASSERT_TRUE(zorva_test::wait_until([&] { return probe->scans == 2; }));
    ASSERT_TRUE(settled(*watch));
    EXPECT_EQ(probe->heard, 1) << "the same list again tells nobody";
}

// A scan holds a token of the gate it was started under until it has stored its list; once the
// gate closes no scan starts.
TEST(DeviceWatch, AScanHoldsQuitUntilItHasStoredItsList) {
    auto probe = std::make_shared<Probe>();
    probe->result = {{"EOS", "/m/EOS/DCIM", "/m/EOS"}};
    std::promise<void> release;
    probe->hold = release.get_future().share();
    auto watch = watched(probe);
    const zorva::base::ShutdownGate gate;
    (void)watch->get(gate);
    ASSERT_TRUE(zorva_test::wait_until([&] { return probe->scans == 1; }));
    EXPECT_EQ(gate.held(), 1u);
    gate.close();
    // The scan is still held on the promise and has its token, so the gate cannot become idle
    // within this short wait.
    EXPECT_FALSE(gate.wait_idle(std::chrono::milliseconds(1)));
    release.set_value();
    ASSERT_TRUE(gate.wait_idle(std::chrono::seconds(60)));
    // Read straight after the gate became idle and without another wait, so it fails if the token
    // was given back before the list was stored.
    EXPECT_EQ(watch->state().devices, probe->result) << "the token went back before the list was stored";
    EXPECT_FALSE(watch->state().running);

    // Makes a new scan due, so that nothing but the closed gate can be the reason why none starts.
    tick(*probe, std::chrono::seconds(10));
    EXPECT_EQ(watch->get(gate), probe->result);
    EXPECT_FALSE(watch->state().running) << "a closed gate starts no scan";
    EXPECT_EQ(probe->scans, 1);
}

TEST(DeviceWatch, ListenerHearsEveryDifferenceOnce) {
    auto probe = std::make_shared<Probe>();
    auto watch = watched(probe);
    const Device a{"A", "/m/A/DCIM", "/m/A"}, b{"B", "/m/B/DCIM", "/m/B"};
    struct Step {
        const char* name;
        std::vector<Device> stored;
        int heard;
    };
    // The steps build on each other: each list is compared with the one stored by the step before.
    // Any difference in name, path, root or order counts, and a repeated list does not.
    const Step steps[] = {
        {"an empty list over the empty start", {}, 0},
        {"a card appears", {a}, 1},
        {"the same again", {a}, 0},
        {"a second card", {a, b}, 1},
        {"the order turns", {b, a}, 1},
        {"a name changes", {{"B2", b.path, b.root}, a}, 1},
        {"a DCIM path changes", {{"B2", "/m/B/dcim", b.root}, a}, 1},
        {"a root changes", {{"B2", "/m/B/dcim", "/n/B"}, a}, 1},
        {"all gone", {}, 1},
    };
    for (const auto& step : steps) {
        // heard grows over the whole table, so each step looks at the difference it made itself.
        const int before = probe->heard;
        watch->store(step.stored);
        EXPECT_EQ(probe->heard - before, step.heard) << step.name;
        EXPECT_EQ(watch->state().devices, step.stored) << step.name;
    }
    EXPECT_EQ(probe->scans, 0);
}

TEST(DeviceWatch, AThrowingScanClearsRunningAndStoresNothing) {
    auto probe = std::make_shared<Probe>();
    probe->throws = true;
    auto watch = watched(probe);
    watch->get();
    ASSERT_TRUE(zorva_test::wait_until([&] { return probe->scans == 1; }));
    ASSERT_TRUE(settled(*watch));
    // This read also starts the second scan, which the next line waits for. The probe's clock
    // never moves in this test, so a failed scan does not make the watcher wait out the period.
    EXPECT_EQ(watch->get_scanned(), std::nullopt);
    ASSERT_TRUE(zorva_test::wait_until([&] { return probe->scans == 2; })) << "the next read tries again";
    ASSERT_TRUE(settled(*watch));
    probe->throws = false;
    probe->result = {{"A", "/m/A/DCIM", "/m/A"}};
    // Both failed scans are over, so this read starts a third one, which now finds a card.
    watch->get();
    ASSERT_TRUE(zorva_test::wait_until([&] { return watch->get_scanned().has_value(); }));
    EXPECT_EQ(watch->get(), probe->result);
    EXPECT_EQ(probe->heard, 1);
}

TEST(DeviceWatch, DevicesNowStoresIntoTheGlobalWatcherAndTellsItsListener) {
    zorva_test::TempDir temp;
    fs::create_directories(temp / "m" / "Card" / "DCIM");
    Roots roots((temp / "m").string());
    std::atomic<int> heard = 0;
    devices::on_change([&heard] { ++heard; });
    const std::vector<Device> found{card(temp / "m" / "Card", "DCIM")};
    EXPECT_EQ(devices::devices_now(), found);
    EXPECT_EQ(devices::devices(), found);
    EXPECT_EQ(devices::devices_scanned(), found);
    // A lower bound, because the global watcher is shared by the whole program and may tell its
    // listener more than once.
    EXPECT_GE(heard, 1);
    fs::remove_all(temp / "m" / "Card");
    EXPECT_TRUE(devices::devices_now().empty());
    ASSERT_TRUE(settled(*devices::global()));
    // The listener refers to a local variable, so it is taken off the global watcher before the
    // test returns.
    devices::on_change({});
    EXPECT_GE(heard, 2);
}

TEST(DeviceCommand, ListsTheCardsMountedNow) {
    zorva_test::TempDir temp;
    fs::create_directories(temp / "m" / "NIKON" / "DCIM");
    // A volume without a DCIM folder, so the first listing must leave it out. It gets one later,
    // in lower case.
    fs::create_directories(temp / "m" / "Stick");
    Roots roots((temp / "m").string());
    Session s;
    const auto listed = s.execute("library.devices", nlohmann::json::object());
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(*listed, (nlohmann::json::array({{{"name", "NIKON"},
                                                {"path", (temp / "m" / "NIKON" / "DCIM").string()},
                                                {"root", (temp / "m" / "NIKON").string()}}})));
    fs::create_directory(temp / "m" / "Stick" / "dcim");
    const auto again = s.execute("library.devices", nlohmann::json::object());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->size(), 2u) << "a fresh look, not the mount cache's answer";
    // Listing cards leaves nothing in the session's command journal, not even after two runs.
    EXPECT_TRUE(s.command_journal().empty());
}

TEST(DeviceCandidates, MountedVolumesInPathOrderThenTheExtraRoots) {
    zorva_test::TempDir temp;
    const auto first = temp / "first", second = temp / "second";
    for (const auto& v : {first / "b", first / "A", first / "a", second / "card"}) fs::create_directories(v);
    std::ofstream(first / "loose-file") << "a file is a candidate too; its DCIM test fails later";
    fs::create_directory_symlink(second / "card", first / "link-to-card");
    Roots roots(first.string() + ":" + (temp / "missing").string() + ":" + second.string());
    const std::vector<fs::path> extra{temp / "not-there", temp / "first" / "a"};
    // The flag is true for volumes found under a mount folder and false for extra roots. Upper
    // case A sorts before a, and the link and the missing mount folder are left out. Extra roots
    // are taken as given: not-there is listed though it does not exist, and first/a comes a second
    // time with the other flag.
    const std::vector<devices::Candidate> expected{
        {first / "A", true},  {first / "a", true},     {first / "b", true}, {first / "loose-file", true},
        {second / "card", true}, {temp / "not-there", false}, {first / "a", false},
    };
    EXPECT_EQ(devices::candidates(devices::mount_parents(), extra), expected);
    EXPECT_EQ(devices::candidates({}, {}), std::vector<devices::Candidate>{});
}

TEST(DeviceWatch, ASecondListenerReplacesTheFirst) {
    auto probe = std::make_shared<Probe>();
    auto watch = watched(probe);
    std::atomic<int> second = 0;
    watch->on_change([&second] { ++second; });
    watch->store({{"A", "/m/A/DCIM", "/m/A"}});
    EXPECT_EQ(probe->heard, 0) << "the first listener was let go";
    EXPECT_EQ(second, 1);
    watch->on_change({});
    // An empty list over a list of one card is a difference, so a listener still in place would
    // have been called.
    watch->store({});
    EXPECT_EQ(second, 1) << "an empty listener calls nothing";
}

// A pipe stands in for the mount table: a byte written is a change of it.
struct FakeMountTable {
    int fds[2] = {-1, -1};
    FakeMountTable() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~FakeMountTable() {
        if (fds[1] >= 0) ::close(fds[1]);
    }
    // Hands the read end to the caller and leaves -1 behind, so this object no longer owns it and
    // its destructor closes the write end alone.
    int take_reader() { return std::exchange(fds[0], -1); }
    void signal() const { ASSERT_EQ(::write(fds[1], "m", 1), 1); }
};

TEST(MountWatch, AMountTableChangeScansAtOnceAndTellsTheListenerOnce) {
    zorva_test::TempDir temp;
    fs::create_directories(temp / "media" / "CARD");
    auto watch = std::make_shared<DeviceWatch>([&] { return devices::devices_from({temp / "media"}, {}); });
    std::atomic<int> heard = 0, scans = 0;
    watch->on_change([&heard] { ++heard; });
    watch->store(watch->scan_now());  // nothing mounted yet: the stored list stays empty
    ASSERT_EQ(heard, 0);

    // Declared outside the block, so the write end stays open for as long as the watch polls the
    // pipe; closing it earlier would wake the poll with a hang-up.
    FakeMountTable table;
    // Another test may have left a mount watch running, so threads are counted relative to this
    // number.
    const int before = threads_named("zorva-mounts");
    {
        // A pipe with a byte in it reports POLLIN, whereas the kernel's mount table reports
        // POLLPRI, as in the next test.
        devices::MountWatch mounts(table.take_reader(), POLLIN, [&] {
            watch->store(watch->scan_now());
            // Raised after the store, so waiting for scans also waits for the listener, and heard
            // can then be checked without a wait of its own.
            ++scans;
        });
        ASSERT_TRUE(mounts.running());
        EXPECT_TRUE(zorva_test::wait_until([&] { return threads_named("zorva-mounts") == before + 1; }));

        // The folder is made before the signal, since the scan may run as soon as the byte is
        // written.
        fs::create_directory(temp / "media" / "CARD" / "DCIM");
        table.signal();
        ASSERT_TRUE(zorva_test::wait_until([&] { return scans == 1; }));
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(watch->state().devices, std::vector<Device>{card(temp / "media" / "CARD", "DCIM")});

        // Another change of the table that leaves the cards as they were tells nobody.
        table.signal();
        ASSERT_TRUE(zorva_test::wait_until([&] { return scans == 2; }));
        EXPECT_EQ(heard, 1);

        fs::remove_all(temp / "media" / "CARD");
        table.signal();
        ASSERT_TRUE(zorva_test::wait_until([&] { return scans == 3; }));
        EXPECT_EQ(heard, 2);
    }
    // Gone with its owner; the listener hears nothing without a signal.
    EXPECT_TRUE(zorva_test::wait_until([&] { return threads_named("zorva-mounts") == before; }));
    // Ending the watch must not run the callback once more.
    EXPECT_EQ(scans, 3);
}

// The kernel's own signal: a card bind-mounted and unmounted in a private mount namespace
// (this test program run again under unshare, so the machine's mounts are not touched).
TEST(MountWatch, ARealMountIsSeenAtOnce) {
    // The variable tells the two runs apart: without it the test starts itself under unshare and
    // judges the output, with it the test does the mounting.
    if (!std::getenv("ZORVA_TEST_MOUNT_CHILD")) {
        zorva_test::require_tool("unshare");
        const auto r = zorva_test::run("ZORVA_TEST_MOUNT_CHILD=1 unshare -m --propagation private " +
                                       zorva_test::shell_quote(fs::read_symlink("/proc/self/exe")) +
                                       " --gtest_filter=MountWatch.ARealMountIsSeenAtOnce");
        EXPECT_EQ(r.status, 0) << "the run in its own mount namespace (needs root):\n" << r.output;
        // The exit status is not enough, because gtest also ends with 0 when the filter matches no
        // test.
        EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
        return;
    }
    zorva_test::TempDir temp;
    fs::create_directories(temp / "media" / "CARD");
    fs::create_directories(temp / "card-image" / "DCIM");
    auto watch = std::make_shared<DeviceWatch>([&] { return devices::devices_from({temp / "media"}, {}); });
    std::atomic<int> heard = 0;
    watch->on_change([&heard] { ++heard; });
    watch->store(watch->scan_now());
    // Opened before the mount below. The kernel marks an open mountinfo file with a priority event
    // when the table changes afterwards, hence POLLPRI for the watch.
    const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(table, 0);
    devices::MountWatch mounts(table, POLLPRI, [&] { watch->store(watch->scan_now()); });
    ASSERT_TRUE(mounts.running());

    const auto volume = (temp / "media" / "CARD").string();
    // CARD itself is an empty folder. The bind mount lays card-image over it, so its DCIM folder
    // appears there without any real device.
    ASSERT_EQ(::mount((temp / "card-image").c_str(), volume.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_TRUE(zorva_test::wait_until([&] { return heard == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(watch->state().devices, std::vector<Device>{card(temp / "media" / "CARD", "DCIM")});
    ASSERT_EQ(::umount(volume.c_str()), 0) << std::strerror(errno);
    ASSERT_TRUE(zorva_test::wait_until([&] { return heard == 2; }, std::chrono::seconds(5)));
    // Unmounting uncovers the empty folder again. The volume is still there but has no DCIM, so it
    // is no longer a card.
    EXPECT_TRUE(watch->state().devices.empty());
}

TEST(MountWatch, ThisProcesssMountTableCanBeWatched) {
    // Whether a mount happens here cannot be arranged; the watch starts, once.
    EXPECT_TRUE(devices::watch_mounts());
    // A second call must report success as well, though the watch is already running.
    EXPECT_TRUE(devices::watch_mounts());
    EXPECT_TRUE(zorva_test::wait_until([] { return threads_named("zorva-mounts") >= 1; }));
}

}  // namespace
}  // namespace zorva::engine::devices_test
