// On an X server without GLX the OpenGL renderer cannot start: the program starts itself
// again with the software painter, or reports the failure.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "shared_tools.h"
#include "zorva_process.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using zorva_test::slurp;
using zorva_test::ZorvaProcess;

// The relaunched copy: our program, started with ZORVA_WINDOW_RETRY and our settings folder.
std::optional<pid_t> relaunched(const fs::path& config) {
    // Processes are the entries with all-digit names: "4172" is looked at, "self" and "meminfo"
    // are skipped.
    for (const auto& e : fs::directory_iterator("/proc")) {
        const auto name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto environ_text = slurp(e.path() / "environ");
        // Entries in `environ` end with a NUL byte. Including it in the search makes the whole
        // path match, so ".../config" isn't found in ".../config2".
        if (environ_text.find("ZORVA_CONFIG_DIR=" + config.string() + '\0') != std::string::npos &&
            environ_text.find("ZORVA_WINDOW_RETRY=1") != std::string::npos)
            return std::stoi(name);
    }
    // Lets the caller's wait try again, as the copy may not have started yet.
    return std::nullopt;
}

TEST(WithoutGlx, TheProgramStartsAgainWithTheSoftwarePainter) {
    zorva_test::TempDir dir;
    const auto config = dir / "config";
    fs::create_directories(dir / "home");
    const std::map<std::string, std::optional<std::string>> env = {
        {"ZORVA_CONFIG_DIR", config.string()},    {"HOME", (dir / "home").string()},
        {"ZORVA_LIBRARY", (dir / "lib").string()}, {"ZORVA_WINDOW_RETRY", std::nullopt},
        {"ZORVA_GPU_BACKEND", std::nullopt}};
    // The retry variable has no value here, so finding it set to 1 later tells the relaunched copy
    // from this one.
    ZorvaProcess first(ZORVA_BINARY, {"--no-demo"}, env, dir.path());
    // The first process ends with success although its own window failed, because the copy carries
    // on without it.
    EXPECT_EQ(first.exit_code(), 0) << first.err();
    EXPECT_THAT(first.err(), HasSubstr("Kelvara Zorva could not open its window with glow: "));
    EXPECT_THAT(first.err(), HasSubstr("; trying the next renderer"));

    std::optional<pid_t> second;
    // The assignment inside the condition keeps the process id for the signal below.
    ASSERT_TRUE(zorva_test::wait_until([&] { return (second = relaunched(config)).has_value(); }));
    // SIGTERM waits for the window, so that the copy is known to have come up with its renderer
    // before it is told to quit.
    ASSERT_TRUE(zorva_test::wait_until([] { return !zorva_test::window_size().empty(); }));
    ::kill(*second, SIGTERM);
    // `ZorvaProcess` didn't start this copy and has no exit code for it, so its end is seen by its
    // /proc entry going away.
    EXPECT_TRUE(zorva_test::wait_until([&] { return !fs::exists("/proc/" + std::to_string(*second)); }));
    const auto log = slurp(config / "logs" / "zorva.log");
    EXPECT_THAT(log, HasSubstr("window: renderer software"));
    // A marker left behind here would mean that the start was not completed in order.
    EXPECT_FALSE(fs::exists(config / "window-init.marker"));
}

// With ZORVA_NO_PREFS set the program makes no second attempt: it reports the failure, without the
// "with glow" of the other test's message, and exits with 1.
TEST(WithoutGlx, WithoutSettingsTheFailureEndsTheProgram) {
    zorva_test::TempDir dir;
    const std::map<std::string, std::optional<std::string>> env = {{"ZORVA_NO_PREFS", "1"},
                                                                    {"HOME", dir.path().string()},
                                                                    {"ZORVA_LIBRARY", (dir / "lib").string()},
                                                                    {"ZORVA_WINDOW_RETRY", std::nullopt}};
    ZorvaProcess zorva(ZORVA_BINARY, {"--no-demo"}, env, dir.path());
    EXPECT_EQ(zorva.exit_code(), 1);
    EXPECT_THAT(zorva.err(), HasSubstr("Kelvara Zorva could not open its window: "));
    // The failure comes before the library folder is created, so a start without a window leaves
    // none behind.
    EXPECT_FALSE(fs::exists(dir / "lib"));
}

}  // namespace
