/*
 * Hands links and folders to the desktop's opener, writes files and encodes images, with stub
 * programs in the opener's place that record their arguments and exit with a chosen status.
 * Failures take two paths. What is known before the opener runs comes back as the call's error,
 * while a failure of the opener itself arrives later through a callback or, for the UI, through
 * late_failures. The tests hold the stub open to show that the call has returned before the opener
 * ends.
 */
#include "zorva/app/services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "stub_programs.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;

// What the opener told after the call returned.
struct Told {
    // Guards texts, because the opener's failure may be told on another thread while the test
    // reads.
    std::mutex lock;
    std::vector<std::string> texts;
    // The function returned keeps a pointer to this object, so the Told has to outlive any report
    // still to come.
    std::function<void(std::string)> sink() {
        return [this](std::string text) {
            const std::lock_guard hold(lock);
            texts.push_back(std::move(text));
        };
    }
    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    std::vector<std::string> now() {
        const std::lock_guard hold(lock);
        return texts;
    }
    // Waits (up to ten seconds) for something told.
    std::vector<std::string> wait() {
        // 1000 rounds of 10 ms make the ten seconds. The lock is free during each sleep, so a
        // report can get in; after the last round the result is simply empty and the caller's
        // comparison fails.
        for (int i = 0; i < 1000 && now().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return now();
    }
};

TEST(PlatformServices, OnlyHttpsLinksReachTheOpener) {
    zorva_test::StubPrograms stubs({std::string(OPENER)});
    struct Case {
        const char* name;
        std::string url;
        bool opened;
    };
    // The check is an exact match of the scheme at the start: capitals fail, and one slash too few
    // fails. What follows is not examined, so the bare scheme and a link with a space both pass.
    const Case cases[] = {
        {"plain_http", "http://example.com", false},
        {"capital_scheme", "HTTPS://example.com", false},
        {"too_short", "https:/", false},
        {"file_url", "file:///etc/passwd", false},
        {"bare_scheme", "https://", true},
        {"https", "https://example.com/a b", true},
    };
    std::vector<std::vector<std::string>> expected;
    Told told;
    for (const auto& c : cases) {
        const auto opened = open_link(c.url, told.sink());
        EXPECT_EQ(opened.has_value(), c.opened) << c.name;
        if (c.opened) {
            // One inner list per run, with the link as its single argument, so a space must not
            // split it.
            expected.push_back({c.url});
        } else {
            EXPECT_EQ(opened.error(), "only https links are opened") << c.name;
        }
    }
    // Started detached, the runs may finish in any order.
    auto calls = stubs.wait_calls(expected.size(), std::string(OPENER));
    std::ranges::sort(calls);
    std::ranges::sort(expected);
    EXPECT_EQ(calls, expected);
    // Refused links are reported by the return value alone, and a run that succeeds tells nothing.
    EXPECT_TRUE(told.now().empty());
}

// An opener that gives up (no browser on the desktop) opened nothing: that is a failure, told
// in the user's words once it ends; the call itself never waits for it.
TEST(PlatformServices, LinkOpenerFailuresAreToldLater) {
    zorva_test::StubPrograms stubs({std::string(OPENER)});
    const std::pair<int, std::string> statuses[] = {
        {3, "Couldn't open https://example.com: no web browser was found. Install one, or copy the link into a browser yourself."},
        {4, "Couldn't open https://example.com: the web browser didn't open it. Copy the link into a browser yourself."},
    };
    for (const auto& [status, said] : statuses) {
        // Held before the link is opened, so the stub cannot end before the check that nothing has
        // been told yet.
        stubs.hold(true);
        stubs.answer("", status);
        Told told;
        ASSERT_TRUE(open_link("https://example.com", told.sink())) << status;
        // Waiting for the recorded call makes sure the opener has really started before its
        // silence is checked.
        EXPECT_EQ(stubs.wait_calls(1, std::string(OPENER)).size(), 1u) << status;
        EXPECT_TRUE(told.now().empty()) << "told before the opener ended";
        stubs.hold(false);
        EXPECT_EQ(told.wait(), std::vector<std::string>{said}) << status;
    }
}


TEST(PlatformServices, RevealHandsOverTheFolderAsOneArgument) {
    zorva_test::StubPrograms stubs({std::string(OPENER)});
    // The name is full of characters a shell would act on. If the path went through one, it would
    // be split or a file called pwned would appear, which is looked for in both likely places
    // below.
    const fs::path odd = stubs.dir() / "a b 'c' \"d\"; $(touch pwned) `id`";
    fs::create_directories(odd);
    Told told;
    // The photo itself is never created; its parent folder is what the opener receives.
    ASSERT_TRUE(reveal((odd / "photo 1.jpg").string(), told.sink()));
    EXPECT_EQ(stubs.wait_calls(1, std::string(OPENER)), (std::vector<std::vector<std::string>>{{odd.string()}}));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(stubs.dir() / "pwned"));
}

// A file manager may keep the opener until its window closes: the call returns while the
// opener runs (the window's frames go on), and the opener's failure is told when it ends, in
// the user's words (xdg-open's exit statuses), naming the folder.
TEST(PlatformServices, RevealNeverWaitsForTheOpenerAndTellsItsFailureLater) {
    zorva_test::StubPrograms stubs({std::string(OPENER)});
    // Never created, yet reveal() still succeeds and starts the opener: whether the folder exists
    // is learned from exit status 2.
    const fs::path folder = stubs.dir() / "missing";
    const std::pair<int, std::string> statuses[] = {
        {2, "Couldn't show “missing” in the file manager: the folder isn't there any more. Check that it wasn't moved or deleted, and that its disk is connected."},
        {3, "Couldn't show “missing” in the file manager: no file manager was found. Install one, or open the folder yourself: " + folder.string()},
        {4, "Couldn't show “missing” in the file manager: the file manager didn't open it. Open the folder yourself: " + folder.string()},
    };
    for (const auto& [status, said] : statuses) {
        stubs.hold(true);
        stubs.answer("", status);
        Told told;
        ASSERT_TRUE(reveal((folder / "x.jpg").string(), told.sink())) << status;
        EXPECT_EQ(stubs.wait_calls(1, std::string(OPENER)).size(), 1u) << status;
        EXPECT_TRUE(told.now().empty()) << "told before the opener ended";
        stubs.hold(false);
        EXPECT_EQ(told.wait(), std::vector<std::string>{said}) << status;
    }
    // An ended child stays a zombie until someone waits for it. That may happen shortly after the
    // failure is told, so the count is given up to ten seconds to reach zero.
    for (int i = 0; i < 1000 && zorva_test::zombie_children() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(zorva_test::zombie_children(), 0);
}

TEST(PlatformServices, RevealingTheLogOpensTheLogsFolder) {
    zorva_test::StubPrograms stubs({std::string(OPENER)});
    const fs::path logs = stubs.dir() / "settings" / "logs";
    fs::create_directories(logs);
    // Unlike the direct call, the reveal inside this object takes no callback; its failures
    // collect in late_failures.
    const auto s = services(logs / "zorva.log");
    ASSERT_EQ(s.log_path, (logs / "zorva.log").string());
    ASSERT_TRUE(s.late_failures);
    stubs.answer("", 4);
    ASSERT_TRUE(s.reveal(*s.log_path));
    EXPECT_EQ(stubs.wait_calls(1, std::string(OPENER)), (std::vector<std::vector<std::string>>{{logs.string()}}));
    // The failure waits for the UI, which takes it in a frame.
    std::vector<std::string> late;
    for (int i = 0; i < 1000 && late.empty(); ++i) {
        // Polled as frames would do it, stopping at the first batch that is not empty.
        late = s.late_failures->take();
        if (late.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(late, std::vector<std::string>{"Couldn't show “logs” in the file manager: the file manager didn't open it. Open the folder yourself: " + logs.string()});
    EXPECT_EQ(services(std::nullopt).log_path, std::nullopt);
}

TEST(PlatformServices, WithoutTheOpenerTheUserIsToldWhatToInstall) {
    // Copied into a string, since setenv() may make the pointer from getenv() invalid.
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    zorva_test::TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    Told told;
    // Both calls run and PATH is put back before the first ASSERT, which would otherwise leave the
    // test early with the empty folder still in PATH for the tests after it.
    const auto revealed = reveal("/tmp/x.jpg", told.sink());
    const auto opened = open_link("https://example.com", told.sink());
    ::setenv("PATH", old.c_str(), 1);
    ASSERT_FALSE(revealed);
    EXPECT_EQ(revealed.error(), "Couldn't show “tmp” in the file manager: the desktop's opener (xdg-open) isn't installed. Install xdg-utils and a file manager, or open the folder yourself: /tmp");
    // A missing opener is told once, as the returned error, and not a second time through the
    // callback.
    EXPECT_TRUE(told.now().empty());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Couldn't open https://example.com: the desktop's opener (xdg-open) isn't installed. Install xdg-utils and a web browser, or copy the link into a browser yourself.");
}

TEST(PlatformServices, WriteFileMakesTheFoldersAndReplacesWhole) {
    zorva_test::TempDir dir;
    const std::string bytes = "shot";
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(write_file((dir / "a" / "b" / "shot.png").string(), span));
    EXPECT_EQ(zorva_test::read_text(dir / "a" / "b" / "shot.png"), "shot");
    // A regular file where a folder is needed makes the second write fail, and the error starts
    // with that path and not with the image's.
    std::ofstream(dir / "file") << "x";
    const auto failed = write_file((dir / "file" / "shot.png").string(), span);
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error(), testing::StartsWith((dir / "file").string() + ": "));
}

TEST(PlatformServices, PngEncoderGivesAFileOrNothing) {
    raster::Rgba8Image none;
    EXPECT_TRUE(png_bytes(none).empty());
    // Two pixels for a width of 2 and a height of 1.
    raster::Rgba8Image pixel(2, 1, std::vector<raster::Rgba8>(2));
    const auto bytes = png_bytes(pixel);
    // Must stop here when it fails, as the next line reads eight bytes: the fixed signature that
    // opens a PNG file.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace zorva::app
