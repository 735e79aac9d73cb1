// The program started as a user starts it, on the test's own X server, with its settings
// folder, library and home in temporary folders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva_process.h"
#include "zorva/json/value_dump.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;
using zorva_test::put;
using zorva_test::slurp;
using zorva_test::ZorvaProcess;

// A user's folders: settings, home (with its Pictures), a library.
struct Home {
    zorva_test::TempDir dir;
    fs::path config() const { return dir / "config"; }
    fs::path home() const { return dir / "home"; }
    fs::path library() const { return dir / "library"; }
    fs::path out() const { return dir.path(); }
    Home() { fs::create_directories(dir / "home"); }

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"ZORVA_CONFIG_DIR", config().string()},
                {"HOME", home().string()},
                {"ZORVA_LIBRARY", library().string()},
                {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
                {"ZORVA_WINDOW_RETRY", std::nullopt},
                {"ZORVA_GPU_BACKEND", std::nullopt}};
    }
};

// Every file below `root` with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        out[fs::relative(it->path(), root).string()] = it->is_regular_file() ? slurp(it->path()) : "<dir>";
    return out;
}

bool window_shown() { return !zorva_test::window_size().empty(); }

// Starts the program, waits for its window and its first frames.
void wait_for_window(ZorvaProcess& zorva) {
    ASSERT_TRUE(zorva_test::wait_until([&] { return window_shown() || zorva.wait(std::chrono::milliseconds(1)); }))
        << zorva.err();
    ASSERT_TRUE(window_shown()) << zorva.err();
}

// Quits as the session does at log-out.
int quit(ZorvaProcess& zorva) {
    zorva.signal(SIGTERM);
    return zorva.exit_code();
}

TEST(StartupRun, OpensItsWindowAndLibraryAndQuitsInOrderOnSigterm) {
    Home user;
    {
        ZorvaProcess zorva(ZORVA_BINARY, {}, user.env(), user.out());
        wait_for_window(zorva);
        EXPECT_EQ(zorva_test::window_size(), "1600x1000");
        // The placement is kept once it has stayed unchanged for half a second of frames, and
        // the autosave a few seconds into them writes it. (The window shows before the library
        // opens and the first frame runs: a fixed wait from there fell short under load.)
        EXPECT_TRUE(zorva_test::wait_until([&] {
            const auto autosaved = zorva::json::parse_text_or_discarded(slurp(user.config() / "ui.json"));
            return autosaved.is_object() && autosaved.contains("window");
        })) << zorva.err();
        EXPECT_EQ(quit(zorva), 0) << zorva.err();
        EXPECT_THAT(zorva.err(), HasSubstr("library " + user.library().string() + ": 24 photos"));
    }
    const auto log = slurp(user.config() / "logs" / "zorva.log");
    EXPECT_THAT(log.substr(0, log.find('\n')),
                HasSubstr("Kelvara Zorva 0.9.1, log file " + (user.config() / "logs" / "zorva.log").string()));
    const auto saved = zorva::json::parse_text(slurp(user.config() / "ui.json"));
    EXPECT_EQ(saved["window"]["size"], zorva::json::parse_text("[1600.0, 1000.0]"));
    // The library's lock went with the process.
    EXPECT_EQ(std::system(("flock -n '" + (user.library() / "catalog.lock").string() + "' true").c_str()), 0);
    EXPECT_FALSE(fs::exists(user.config() / "window-init.marker"));

    // The next start opens at the saved size.
    auto changed = saved;
    changed["window"]["size"] = {1300.0, 900.0};
    put(user.config() / "ui.json", zorva::json::dump_text(changed, 2));
    ZorvaProcess again(ZORVA_BINARY, {}, user.env(), user.out());
    wait_for_window(again);
    EXPECT_EQ(zorva_test::window_size(), "1300x900");
    EXPECT_EQ(quit(again), 0) << again.err();
    EXPECT_THAT(again.err(), HasSubstr("library " + user.library().string() + ": 24 photos, 0 log records replayed"));
}

TEST(StartupRun, SettingsFileCases) {
    struct Case {
        const char* name;
        std::string ui_json;
        std::vector<std::string> args;
        bool set_aside;       // a "ui.json.corrupt-…" copy is made
        bool kept_unchanged;  // ui.json keeps its bytes
    };
    const Case cases[] = {
        {"array_is_damaged", "[]", {}, true, false},
        {"not_json_is_damaged", "{\"window\": ", {}, true, false},
        {"bad_docking_is_never_rewritten",
         R"({"docking": 5, "language": "en", "window": {"size": [1200, 800]}, "settings": {"libraryPath": ""}})",
         {},
         false,
         true},
        {"null_docking_is_fine", R"({"docking": null, "settings": {"libraryPath": ""}})", {}, false, false},
        {"damaged_in_memory_mode_is_left_alone", "[]", {"--memory"}, false, true},
    };
    // The cases run side by side, each started once the windows before it show, so that
    // they share one wait: each is quit at least that long after its window showed.
    struct Run {
        Home user;
        std::unique_ptr<ZorvaProcess> zorva;
    };
    std::vector<Run> runs(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Home& user = runs[i].user;
        fs::create_directories(user.config());
        put(user.config() / "ui.json", c.ui_json);
        // Only the settings file is looked at: a new library's demo photos would be painted all
        // through the wait.
        auto args = c.args;
        args.emplace_back("--no-demo");
        runs[i].zorva = std::make_unique<ZorvaProcess>(ZORVA_BINARY, args, user.env(), user.out());
        ZorvaProcess& zorva = *runs[i].zorva;
        ASSERT_TRUE(zorva_test::wait_until([&] {
            return zorva_test::window_sizes().size() > i || zorva.wait(std::chrono::milliseconds(1));
        })) << c.name << zorva.err();
        ASSERT_EQ(zorva_test::window_sizes().size(), i + 1) << c.name << zorva.err();
    }
    // Long enough for the placement to settle and an autosave to come due.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        const Home& user = runs[i].user;
        ZorvaProcess& zorva = *runs[i].zorva;
        EXPECT_EQ(quit(zorva), 0) << c.name << zorva.err();
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(user.config())) names.insert(e.path().filename().string());
        const bool aside = std::any_of(names.begin(), names.end(),
                                       [](const std::string& n) { return n.starts_with("ui.json.corrupt-"); });
        EXPECT_EQ(aside, c.set_aside) << c.name;
        if (c.set_aside) {
            EXPECT_NE(slurp(user.config() / "ui.json"), c.ui_json) << c.name;
        }
        if (c.kept_unchanged) {
            EXPECT_EQ(slurp(user.config() / "ui.json"), c.ui_json) << c.name;
        }
    }
}

TEST(StartupRun, MemoryModeLeavesTheFoldersAsTheyWere) {
    Home user;
    fs::create_directories(user.config());
    put(user.config() / "ui.json", "[]");
    put(user.config() / "gpu-init.marker", "vulkan device\n");
    put(user.config() / "gpu-lost.marker", "device lost\n");
    fs::create_directories(user.library());
    const auto before = tree(user.dir.path());
    ZorvaProcess zorva(ZORVA_BINARY, {"--memory"}, user.env(), user.dir / "library");
    wait_for_window(zorva);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(quit(zorva), 0) << zorva.err();
    auto after = tree(user.dir.path());
    after.erase("library/stdout");
    after.erase("library/stderr");
    EXPECT_EQ(after, before);
}

TEST(StartupRun, BothGpuMarkersTakeTheStartMarkerAndKeepTheLostOne) {
    Home user;
    fs::create_directories(user.config());
    put(user.config() / "gpu-init.marker", "vulkan device\n");
    put(user.config() / "gpu-lost.marker", "device lost\n");
    ZorvaProcess zorva(ZORVA_BINARY, {"--no-demo"}, user.env(), user.out());
    wait_for_window(zorva);
    EXPECT_EQ(quit(zorva), 0) << zorva.err();
    EXPECT_FALSE(fs::exists(user.config() / "gpu-init.marker"));
    EXPECT_EQ(slurp(user.config() / "gpu-lost.marker"), "device lost\n");
}

TEST(StartupRun, ControlPortCases) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::optional<std::string> env_port;
        std::optional<std::string> warning;
    };
    // Each run without the demo photos: a new library's would be painted all through it, and
    // only the log is looked at.
    const Case cases[] = {
        {"control_last_without_value", {"--no-demo", "--control"}, {}, "--control \"\" is not a port number; no control server"},
        {"control_text", {"--no-demo", "--control", "abc"}, {}, "--control \"abc\" is not a port number; no control server"},
        {"env_empty_is_silent", {"--no-demo"}, "", {}},
        {"env_spaces_trimmed", {"--no-demo"}, " 8000 ", {}},
        {"env_too_large", {"--no-demo"}, "65536", "ZORVA_CONTROL_PORT \"65536\" is not a port number; no control server"},
        {"env_lone_plus", {"--no-demo"}, "+", "ZORVA_CONTROL_PORT \"+\" is not a port number; no control server"},
    };
    for (const auto& c : cases) {
        Home user;
        auto env = user.env();
        env["ZORVA_CONTROL_PORT"] = c.env_port;
        ZorvaProcess zorva(ZORVA_BINARY, c.args, env, user.out());
        wait_for_window(zorva);
        EXPECT_EQ(quit(zorva), 0) << c.name;
        if (c.warning) {
            EXPECT_THAT(zorva.err(), HasSubstr(*c.warning)) << c.name;
        } else {
            EXPECT_THAT(zorva.err(), testing::Not(HasSubstr("is not a port number"))) << c.name;
        }
    }
}

// A copy of the program with a stub agent beside it that notes how it was started.
TEST(StartupRun, StartsTheAgentBesideItOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool started;
    };
    // Without the demo photos, as above: only the agent's start is looked at.
    const Case cases[] = {
        {"plain", {"--no-demo"}, true},
        {"agent_port_asked", {"--no-demo", "--control", "7980"}, true},
        {"another_port", {"--no-demo", "--control", "9000"}, false},
    };
    for (const auto& c : cases) {
        Home user;
        const auto bin = user.dir / "bin";
        fs::create_directories(bin);
        std::error_code ec;
        fs::create_hard_link(ZORVA_BINARY, bin / "zorva", ec);
        if (ec) fs::copy_file(ZORVA_BINARY, bin / "zorva");
        const auto notes = user.dir / "agent";
        put(bin / "dravik", "#!/bin/sh\necho \"$@\" >> '" + notes.string() +
                                ".args'\nreadlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2 | cat > '" +
                                notes.string() + ".fds'\nexit 0\n");
        fs::permissions(bin / "dravik", fs::perms::owner_all);
        ZorvaProcess zorva(bin / "zorva", c.args, user.env(), user.out());
        wait_for_window(zorva);
        if (c.started) {
            ASSERT_TRUE(zorva_test::wait_until([&] { return fs::exists(notes.string() + ".fds"); })) << c.name;
            EXPECT_EQ(slurp(notes.string() + ".args"), "--port 7980\n") << c.name;
            zorva_test::wait_until([&] { return slurp(notes.string() + ".fds").size() >= 30; });
            EXPECT_EQ(slurp(notes.string() + ".fds"), "/dev/null\n/dev/null\n/dev/null\n") << c.name;
            // Once it ended, it is reaped: no zombie child is left.
            const auto zombies = [&] {
                return zorva_test::output_of("ps -o stat= --ppid " + std::to_string(zorva.pid()) + " | grep -c Z");
            };
            EXPECT_TRUE(zorva_test::wait_until([&] { return zombies() == "0\n"; }, std::chrono::seconds(5))) << c.name;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_FALSE(fs::exists(notes.string() + ".args")) << c.name;
        }
        EXPECT_EQ(quit(zorva), 0) << c.name;
    }
}

TEST(StartupRun, HelpVersionAndUnknownOptionsCreateNoFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out_starts;
        std::string err_starts;
    };
    const Case cases[] = {
        {"help", {"--help"}, 0, "zorva — photo library + raw developer\n", ""},
        {"short_help", {"-h"}, 0, "zorva — photo library + raw developer\n", ""},
        {"version", {"--version"}, 0, "Kelvara Zorva 0.9.1\n", ""},
        {"agent_option", {"--port", "7980"}, 2, "", "zorva: unknown option `--port`\n\nzorva — photo library"},
        {"double_dash", {"--"}, 2, "", "zorva: unknown option `--`\n"},
    };
    for (const auto& c : cases) {
        Home user;
        const auto before = tree(user.dir.path());
        ZorvaProcess zorva(ZORVA_BINARY, c.args, user.env(), user.dir / "home");
        EXPECT_EQ(zorva.exit_code(), c.status) << c.name;
        EXPECT_THAT(zorva.out(), StartsWith(c.out_starts)) << c.name;
        EXPECT_THAT(zorva.err(), StartsWith(c.err_starts)) << c.name;
        auto after = tree(user.dir.path());
        after.erase("home/stdout");
        after.erase("home/stderr");
        EXPECT_EQ(after, before) << c.name;
    }
}

}  // namespace
