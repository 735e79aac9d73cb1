/*
 * Checks how the window's renderer is picked after a failed start, how the program starts itself
 * again, and what is logged about device errors and HDR display. A marker file in the settings
 * folder carries the state between processes: arming writes the renderer about to be tried, a
 * successful start removes it, and a marker still there at the next choice means that renderer
 * failed. The relaunch needs that marker and counts its attempts in an environment variable. Most
 * tests use a temporary folder as the settings folder and compare captured log lines; the relaunch
 * tests also change this process's environment.
 */
#include "zorva/app/window_gpu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "shared_tools.h"
#include "stub_programs.h"
#include "zorva/base/log_capture.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using window_gpu::Files;
using window_gpu::WindowRenderer;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of the statement, so the text is in the file before the
// caller's next step. Existing content is replaced, and the parent folder must already exist.
void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The message part of each captured line.
std::vector<std::string> messages(const base::log::Capture& capture) {
    std::vector<std::string> out;
    // Cuts after the first ": ", which ends the target: "ERROR [?] zorva::window_gpu: window:
    // Vulkan error: x" becomes "window: Vulkan error: x". The "::" inside the target does not
    // match, as no space follows it.
    for (const auto& line : capture.lines()) out.push_back(line.substr(line.find(": ") + 2));
    return out;
}

TEST(WindowRendererChoice, MarkerOfTheLastRunAndForcedRenderer) {
    struct Case {
        const char* name;
        std::optional<std::string> marker;
        std::optional<std::string> forced;
        std::string renderer;
        std::optional<std::string> notice_names;  // "failed chosen"
    };
    // A renderer named by the marker goes behind the other one: "glow\n" with nothing forced gives
    // software and a notice naming both. A forced renderer wins even if it is the one that failed,
    // and the notice then names it twice. A marker naming no known renderer counts as no marker,
    // without a notice.
    const Case cases[] = {
        {"first_start", {}, {}, "glow", {}},
        {"glow_failed", "glow\n", {}, "software", "glow software"},
        {"software_failed", "software\n", {}, "glow", "software glow"},
        // Another system's backend names no renderer of this build.
        {"metal_is_no_marker", "metal\n", {}, "glow", {}},
        {"glow_failed_but_forced", "glow\n", "glow", "glow", "glow glow"},
        {"forced_software", {}, "software", "software", {}},
        {"gpuapi_is_no_marker", "gpuapi\n", {}, "glow", {}},
        {"junk_is_no_marker", "\xff\xfe", {}, "glow", {}},
        {"forced_vulkan_not_drawable_here", {}, "vulkan", "glow", {}},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        const Files files{dir.path()};
        if (c.marker) write(dir / "window-init.marker", *c.marker);
        base::log::Capture capture;
        const auto choice = window_gpu::choose(files, {c.forced});
        EXPECT_EQ(choice.renderer.name(), c.renderer) << c.name;
        // The marker is used up by the choice, even when its content is junk, so one failure is
        // not held against a later start.
        EXPECT_FALSE(fs::exists(dir / "window-init.marker")) << c.name;
        if (c.notice_names) {
            // "glow software" splits at index 4 into the failed renderer "glow" and the chosen one
            // "software".
            const auto space = c.notice_names->find(' ');
            EXPECT_EQ(choice.notice,
                      "The window could not start with its " + c.notice_names->substr(0, space) +
                          " renderer last time. Kelvara Zorva now draws its window with " +
                          c.notice_names->substr(space + 1) +
                          ". To choose another, start Kelvara Zorva with ZORVA_GPU_BACKEND=glow or software.")
                << c.name;
        } else {
            EXPECT_EQ(choice.notice, std::nullopt) << c.name;
        }
        const auto logged = messages(capture);
        EXPECT_THAT(logged, testing::Contains(testing::StartsWith("window: renderer " + c.renderer + " (order [")))
            << c.name;
    }
}

TEST(WindowRendererChoice, TheLogNamesTheOrder) {
    zorva_test::TempDir dir;
    // No newline at the end here, unlike what arming writes: the name is accepted either way.
    write(dir / "window-init.marker", "glow");
    base::log::Capture capture;
    (void)window_gpu::choose(Files{dir.path()}, {});
    EXPECT_THAT(messages(capture), testing::Contains("window: renderer software (order [\"software\", \"glow\"])"));
}

TEST(WindowRendererChoice, WithoutAFolderNothingIsReadOrWritten) {
    const Files none{};
    EXPECT_EQ(window_gpu::choose(none, {}).renderer, WindowRenderer::direct_gl());
    none.arm(WindowRenderer::direct_gl());
    none.started();
    // /bin/true could be started, so the refusal comes from having no folder and therefore no
    // marker of a failure.
    EXPECT_FALSE(window_gpu::relaunch_after_failure(none, window_gpu::Program{"/bin/true", {}}));
}

TEST(WindowMarker, ArmedBeforeTheWindowAndGoneWhenItStarted) {
    zorva_test::TempDir dir;
    // Neither folder exists yet; arming has to create both.
    const Files files{dir / "new" / "settings"};
    files.arm(WindowRenderer::software());
    EXPECT_EQ(read(dir / "new" / "settings" / "window-init.marker"), "software\n");
    // Arming again replaces the earlier name and does not append to it.
    files.arm(WindowRenderer::direct_gl());
    EXPECT_EQ(read(dir / "new" / "settings" / "window-init.marker"), "glow\n");
    files.started();
    EXPECT_FALSE(fs::exists(dir / "new" / "settings" / "window-init.marker"));
    files.started();  // twice is fine
}

TEST(WindowMarker, AMarkerThatCannotBeWrittenIsAWarning) {
    zorva_test::TempDir dir;
    // The inner folder keeps the outer one from being empty, so a plain remove cannot clear the
    // way for the file.
    fs::create_directories(dir / "window-init.marker" / "x");  // a folder where the file goes
    base::log::Capture capture;
    Files{dir.path()}.arm(WindowRenderer::direct_gl());
    EXPECT_THAT(messages(capture),
                ElementsAre("window: the marker was not written: " + (dir / "window-init.marker").string() +
                                " is not a regular file"));
}

TEST(WindowRelaunch, RetryCount) {
    EXPECT_EQ(window_gpu::retry_count(std::nullopt), 0u);
    EXPECT_EQ(window_gpu::retry_count("abc"), 0u);
    EXPECT_EQ(window_gpu::retry_count("3"), 3u);
    // The whole text must be a number in range. Trailing letters, a sign or too large a value give
    // 0, the same as no count at all.
    EXPECT_EQ(window_gpu::retry_count("3x"), 0u);
    EXPECT_EQ(window_gpu::retry_count("-1"), 0u);
    EXPECT_EQ(window_gpu::retry_count("99999999999"), 0u);
}

// A stand-in program that writes its arguments and retry count beside itself.
fs::path recorder(const zorva_test::TempDir& dir) {
    const auto path = dir / "recorder.sh";
    // The output is written under a temporary name and then renamed within the same folder, so
    // whoever sees "seen" can read it complete.
    write(path, "#!/bin/sh\n{ echo \"retry=$ZORVA_WINDOW_RETRY keep=$KEEP_ME\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" +
                    (dir / "seen.tmp").string() + "\"\nmv \"" + (dir / "seen.tmp").string() + "\" \"" +
                    (dir / "seen").string() + "\"\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Waits at most 500 x 10 ms, about 5 seconds, then reads regardless: a program that never ran
// gives an empty string and a failed comparison, not a hang.
std::string wait_for(const fs::path& p) {
    for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read(p);
}

TEST(WindowRelaunch, StartsTheProgramAgainWithOneMoreRetry) {
    struct Case {
        const char* name;
        std::optional<std::string> retry;
        bool marker;
        bool relaunched;
        std::string retry_seen;
    };
    // The count goes up by one for the new process: "2" is seen there as "3", and "abc" counts as
    // 0 and is seen as "1". From 4 on there is no relaunch, which ends a loop of failing starts.
    // Without a marker the window had started, so there is nothing to retry.
    const Case cases[] = {
        {"first_failure", {}, true, true, "1"},
        {"counted_on", "2", true, true, "3"},
        {"not_a_number", "abc", true, true, "1"},
        {"fourth_relaunch_was_the_last", "4", true, false, ""},
        {"well_past", "9", true, false, ""},
        {"window_had_started", {}, false, false, ""},
    };
    setenv("KEEP_ME", "kept", 1);
    // Taken first, so that children left by other tests are not blamed on this one.
    const int zombies_before = zorva_test::zombie_children();
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        const Files files{dir.path()};
        if (c.marker) files.arm(WindowRenderer::direct_gl());
        if (c.retry)
            setenv("ZORVA_WINDOW_RETRY", c.retry->c_str(), 1);
        else
            unsetenv("ZORVA_WINDOW_RETRY");
        // A space, shell characters and a byte that is not valid UTF-8: each argument must arrive
        // whole and unexpanded.
        const window_gpu::Program program{recorder(dir), {"--library", "a b", "$(x);'\"", "\xff"}};
        EXPECT_EQ(window_gpu::relaunch_after_failure(files, program), c.relaunched) << c.name;
        if (c.relaunched) {
            EXPECT_EQ(wait_for(dir / "seen"), "retry=" + c.retry_seen + " keep=kept\n[--library]\n[a b]\n[$(x);'\"]\n[\xff]\n")
                << c.name;
            // The marker stays for the next process to read.
            EXPECT_TRUE(fs::exists(dir / "window-init.marker")) << c.name;
        }
    }
    unsetenv("ZORVA_WINDOW_RETRY");
    unsetenv("KEEP_ME");
    // The programs started again have ended; none is left behind unreaped.
    int zombies = zorva_test::zombie_children();
    // A program may still be ending after its output appears, so reaping gets up to about 5
    // seconds.
    for (int i = 0; i < 500 && zombies > zombies_before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zombies = zorva_test::zombie_children();
    }
    EXPECT_EQ(zombies, zombies_before);
}

TEST(WindowRelaunch, AProgramThatCannotStartIsAnError) {
    zorva_test::TempDir dir;
    const Files files{dir.path()};
    files.arm(WindowRenderer::direct_gl());
    // With no count set, the retry limit cannot be the reason for the refusal below.
    unsetenv("ZORVA_WINDOW_RETRY");
    base::log::Capture capture;
    EXPECT_FALSE(window_gpu::relaunch_after_failure(files, window_gpu::Program{dir / "missing", {}}));
    // Having no program to start also returns false; the two lines below are all that both calls
    // log together.
    EXPECT_FALSE(window_gpu::relaunch_after_failure(files, std::nullopt));
    EXPECT_THAT(messages(capture), ElementsAre("window: the renderer failed to start; starting again with the next one",
                                               "window: could not start again: No such file or directory"));
}

TEST(WindowRelaunch, TheRunningProgramIsFoundInProc) {
    const auto program = window_gpu::Program::current();
    ASSERT_TRUE(program);
    EXPECT_EQ(program->exe.filename(), "zorva_app_tests");
}

TEST(WindowDeviceErrors, AreLoggedOnly) {
    base::log::Capture capture;
    window_gpu::error_handler()("Validation Error: buffer too small");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_THAT(capture.lines()[0], HasSubstr("ERROR [?] zorva::window_gpu: window: Vulkan error: Validation Error: buffer too small"));
}

TEST(HdrDisplay, AlwaysSdrWithItsReason) {
    struct Case {
        const char* name;
        std::optional<hdr_display::SurfaceFormat> surface;
        std::optional<std::string> env;
        std::string reason;
    };
    // The switch is looked at before the surface: " off " wins even over a float surface. Spaces
    // around it are ignored but case matters, so "OFF" falls through to the missing surface.
    const Case cases[] = {
        {"switched_off_with_spaces", hdr_display::SurfaceFormat::rgba16_float, " off ", "HDR display is switched off"},
        {"capitals_do_not_switch_off", {}, "OFF", "the window renderer is not Vulkan"},
        {"no_gpu_api_window", {}, {}, "the window renderer is not Vulkan"},
        {"float_surface", hdr_display::SurfaceFormat::rgba16_float, "1", "the display's HDR headroom is unknown"},
        {"eight_bit_surface", hdr_display::SurfaceFormat::other, {}, "the window surface is 8-bit"},
    };
    for (const auto& c : cases) {
        base::log::Capture capture;
        const auto r = hdr_display::report(c.surface, c.env);
        EXPECT_FALSE(r.hdr) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        // Stops the test here if nothing was logged, since the next check indexes the first line.
        ASSERT_EQ(capture.lines().size(), 1u) << c.name;
        EXPECT_THAT(capture.lines()[0], HasSubstr(" INFO  [?] zorva::hdr_display: display: SDR (" + c.reason + ")"))
            << c.name;
    }
}

}  // namespace
}  // namespace zorva::app
