/*
 * Drives photo moves through CountingFs and stops them at one chosen point per run, then checks
 * disk and catalog against the state recorded before. Injected failures happen inside the test
 * process, where the same session then repairs its sidecars and undoes back to the start. Kills
 * need a second process: the test binary spawns itself with its orders in environment variables,
 * and the parent then reopens the library the child left behind. Each run builds a fresh library,
 * split between a temporary folder and /dev/shm, so no run inherits another's damage.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_move_scenarios.h"
#include "shared_tools.h"
#include "zorva/engine/files/rename/intent.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/file_moves.h"

extern char** environ;

namespace file_move_scenarios {
namespace {

using zorva::engine::SidecarRepairs;

// A scratch folder on /dev/shm, removed again.
class ShmDir {
public:
    ShmDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string; path_ is taken from it only after success.
        std::string pattern = "/dev/shm/zorva-moves-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder on /dev/shm");
        path_ = pattern;
    }
    ~ShmDir() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The scenario's steps before the phase, made without failures.
void before_phase(Session& s, const Places& at, const std::string& scenario, const std::string& phase) {
    if (phase == "do") return;
    // An undo needs the scenario done first, a redo needs it done and undone. A failed ASSERT here
    // leaves only this helper, so a caller that must stop has to ask HasFatalFailure itself.
    ASSERT_EQ(run_scenario(s, at, scenario), std::nullopt);
    if (phase == "redo") ASSERT_EQ(run_step(s, "edit.undo"), std::nullopt);
}

std::optional<std::string> run_phase(Session& s, const Places& at, const std::string& scenario,
                                     const std::string& phase) {
    if (phase == "do") return run_scenario(s, at, scenario);
    return run_step(s, phase == "undo" ? "edit.undo" : "edit.redo");
}

// Tries k = 0, 1, 2 and so on until the phase reports success. A phase of four changes that
// reports every failure fails for k = 0 to 3 and passes at k = 4, where change number 4 is never
// reached; that last run goes through the same checks.
TEST(FileMovesEveryStep, FailingAtEachChangeLosesNothingAndRepairsToTheStart) {
    for (const std::string scenario : {"rename", "move", "folder", "folder-fallback"}) {
        // The fallback is the folder scenario on a disk whose rename_dir answers Unsupported. That
        // answer comes before the counter, so it uses up no k.
        const auto base = scenario == "folder-fallback" ? std::string("folder") : scenario;
        for (const std::string phase : PHASES) {
            for (int k = 0;; ++k) {
                const auto where = scenario + " " + phase + " failing at change " + std::to_string(k);
                zorva_test::TempDir temp;
                ShmDir shm;
                const Places at{temp.path(), shm.path()};
                make_library(at);
                const auto start = disk_state(at);
                Session s;
                ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(at.lib(), false)) << where;
                auto counting = std::make_unique<CountingFs>();
                // The session takes ownership below; this plain pointer stays usable as long as
                // s.files is not replaced.
                auto* disk = counting.get();
                disk->unsupported_dir_rename = scenario == "folder-fallback";
                s.files = std::move(counting);
                before_phase(s, at, base, phase);
                ASSERT_FALSE(testing::Test::HasFatalFailure()) << where;
                // The preparing steps have already counted changes, so the counter restarts and k
                // = 0 means the first change of the phase itself.
                disk->changes = 0;
                disk->fail_at = k;
                const auto failed = run_phase(s, at, base, phase);
                check_state(s, at, start, true, where);

                // Must come before the repair: after a phase with fewer than k + 1 changes the
                // counter could still reach k during the repair or the undos.
                disk->fail_at = -1;
                ASSERT_TRUE(SidecarRepairs{s}.repair_sidecars_with(*disk)) << where;
                // A failed undo or redo is run again and has to succeed now. A failed first step
                // is not repeated, as the undo loop below only has to lead back to the start.
                if (failed && phase != "do") ASSERT_EQ(run_phase(s, at, base, phase), std::nullopt) << where;
                while (!s.library.stacks.undo.empty()) ASSERT_EQ(run_step(s, "edit.undo"), std::nullopt) << where;
                // Compares paths only; the contents were compared by check_state.
                EXPECT_EQ(names_of(disk_state(at)), names_of(start)) << where << ": every name back";
                if (!failed) break;
            }
        }
    }
}

TEST(FileMovesEveryStep, AFileAppearingAtTheTargetIsNeverReplaced) {
    for (const std::string scenario : {"rename", "move", "folder"}) {
        zorva_test::TempDir temp;
        ShmDir shm;
        const Places at{temp.path(), shm.path()};
        make_library(at);
        Session s;
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(at.lib(), false));
        auto counting = std::make_unique<CountingFs>();
        std::vector<fs::path> made;
        counting->before_change = [&](const fs::path& target) {
            // Acts once, at the first target that is not a dot name, so hidden temporary names
            // pass undisturbed.
            if (!made.empty() || target.filename().string().starts_with(".")) return;
            std::error_code ec;
            // A folder target gets a folder with a file inside, so there is content whose survival
            // can be checked.
            if (target.extension().empty() || scenario == "folder")
                fs::create_directories(target, ec), std::ofstream(target / "theirs.txt") << "another program's";
            else
                std::ofstream(target, std::ios::binary) << "another program's";
            made.push_back(target);
        };
        s.files = std::move(counting);
        const auto before = disk_state(at);
        const auto failed = run_scenario(s, at, scenario);
        ASSERT_TRUE(failed) << scenario;
        // Shows that the hook really ran, so the failure was met with the foreign file in place.
        ASSERT_EQ(made.size(), 1u) << scenario;
        const auto theirs = fs::is_directory(made[0]) ? made[0] / "theirs.txt" : made[0];
        EXPECT_EQ(file_bytes(theirs), "another program's") << scenario;
        // With the foreign file taken out, paths and bytes must equal the earlier state, so the
        // failed step has to put back whatever it had already moved, without a separate repair.
        auto now = disk_state(at);
        now.erase(theirs.string());
        EXPECT_EQ(now, before) << scenario << ": " << *failed;
    }
}

// ---- crashes: a child process runs the step and kills itself ----

std::string crash_env(const char* name) {
    // getenv gives null for an unset name, and a std::string must not be built from null.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The DISABLED_ prefix keeps this out of ordinary runs; crashed_child selects it by name and
// passes the flag that allows it.
TEST(FileMovesEveryStep, DISABLED_CrashChild) {
    const Places at{crash_env("ZORVA_CRASH_ROOT"), crash_env("ZORVA_CRASH_OTHER")};
    const auto scenario = crash_env("ZORVA_CRASH_SCENARIO"), phase = crash_env("ZORVA_CRASH_PHASE");
    const auto stage = crash_env("ZORVA_CRASH_STAGE");
    const int kill_at = std::atoi(crash_env("ZORVA_CRASH_AT").c_str());
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(at.lib(), false));
    auto counting = std::make_unique<CountingFs>();
    auto* disk = counting.get();
    s.files = std::move(counting);
    before_phase(s, at, scenario, phase);
    disk->changes = 0;
    // An empty stage means kill by change number; otherwise the hook below kills at the named
    // stage. Both are armed after before_phase, so the preparation cannot end the child.
    if (stage.empty()) disk->kill_at = kill_at;
    s.file_stage_hook = [&](std::string_view at_stage) {
        if (at_stage == stage) ::kill(::getpid(), SIGKILL);
    };
    (void)run_phase(s, at, scenario, phase);
    // Stages reached while closing no longer kill.
    s.file_stage_hook = nullptr;
    (void)zorva::engine::LibraryFiles{s}.close_library();
}

// Runs the child; true when it was killed.
bool crashed_child(const Places& at, const std::string& scenario, const std::string& phase, const std::string& stage,
                   int kill_at) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.push_back("ZORVA_CRASH_ROOT=" + at.root.string());
    env_text.push_back("ZORVA_CRASH_OTHER=" + at.other.string());
    env_text.push_back("ZORVA_CRASH_SCENARIO=" + scenario);
    env_text.push_back("ZORVA_CRASH_PHASE=" + phase);
    env_text.push_back("ZORVA_CRASH_STAGE=" + stage);
    env_text.push_back("ZORVA_CRASH_AT=" + std::to_string(kill_at));
    // Pointers are taken only once env_text is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The child is this same test binary, found through /proc.
    const auto self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=FileMovesEveryStep.DISABLED_CrashChild";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("the crash child could not be started");
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit means the phase ran to its end before the kill point, which tells the caller's
    // loop to stop.
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGKILL;
    EXPECT_EQ(WEXITSTATUS(status), 0) << scenario << " " << phase << ": the child failed without being killed";
    return false;
}

void check_reopened(const Places& at, const std::map<std::string, std::string>& start, const std::string& where) {
    Session s;
    // Opening alone has to bring the catalog into line with the disk; no repair or undo is called
    // before the check.
    auto opened = zorva::engine::LibraryFiles{s}.open_library(at.lib(), false);
    ASSERT_TRUE(opened) << where << ": " << opened.error().message();
    check_state(s, at, start, true, where);
    EXPECT_FALSE(fs::exists(at.lib() / rn::INTENT_FILE)) << where << ": the record is reconciled and gone";
}

TEST(FileMovesEveryStep, KilledAtEachChangeTheNextOpeningAgreesWithTheDisk) {
    for (const std::string scenario : SCENARIOS)
        for (const std::string phase : PHASES) {
            for (const std::string stage : {"intent", "commit", "append"}) {
                zorva_test::TempDir temp;
                ShmDir shm;
                const Places at{temp.path(), shm.path()};
                make_library(at);
                const auto start = disk_state(at);
                // The change counter starts at 0, so -1 matches no change and only the stage can
                // kill.
                crashed_child(at, scenario, phase, stage, -1);
                check_reopened(at, start, scenario + " " + phase + " killed at the " + stage);
            }
            for (int k = 0;; ++k) {
                zorva_test::TempDir temp;
                ShmDir shm;
                const Places at{temp.path(), shm.path()};
                make_library(at);
                const auto start = disk_state(at);
                const bool killed = crashed_child(at, scenario, phase, "", k);
                check_reopened(at, start, scenario + " " + phase + " killed at change " + std::to_string(k));
                // The run that was not killed is checked too, before the loop ends.
                if (!killed) break;
            }
        }
}

}  // namespace
}  // namespace file_move_scenarios
