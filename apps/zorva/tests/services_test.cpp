#include "zorva/app/services.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shared_tools.h"

namespace zorva::app {
namespace {

namespace fs = std::filesystem;

// A stub opener first on PATH: writes each argument on a line of its own, NUL-separated
// arguments kept apart, and exits with the status in STUB_STATUS.
class StubOpener {
public:
    StubOpener() {
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        const auto stub = dir_ / "xdg-open";
        std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                            << (dir_ / "calls").string() << "'\necho --- >> '" << (dir_ / "calls").string()
                            << "'\nexit ${STUB_STATUS:-0}\n";
        fs::permissions(stub, fs::perms::owner_all);
        ::setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
    }
    ~StubOpener() {
        ::setenv("PATH", old_path_.c_str(), 1);
        ::unsetenv("STUB_STATUS");
    }
    std::string calls() const { return zorva_test::read_text(dir_ / "calls"); }
    const fs::path& dir() const { return dir_.path(); }

private:
    zorva_test::TempDir dir_;
    std::string old_path_;
};

TEST(PlatformServices, OnlyHttpsLinksReachTheOpener) {
    StubOpener stub;
    struct Case {
        const char* name;
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"plain_http", "http://example.com", false},
        {"capital_scheme", "HTTPS://example.com", false},
        {"too_short", "https:/", false},
        {"file_url", "file:///etc/passwd", false},
        {"bare_scheme", "https://", true},
        {"https", "https://example.com/a b", true},
    };
    std::string expected;
    for (const auto& c : cases) {
        const auto opened = open_link(c.url);
        EXPECT_EQ(opened.has_value(), c.opened) << c.name;
        if (c.opened) {
            expected += c.url + "\n---\n";
        } else {
            EXPECT_EQ(opened.error(), "only https links are opened") << c.name;
        }
    }
    EXPECT_EQ(stub.calls(), expected);
    // An opener that gives up (no browser on the desktop) opened nothing: that is a failure,
    // told in the user's words.
    ::setenv("STUB_STATUS", "3", 1);
    const auto refused = open_link("https://example.com");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Couldn't open https://example.com: no web browser was found. Install one, or copy the link into a browser yourself.");
    ::setenv("STUB_STATUS", "4", 1);
    const auto failed = open_link("https://example.com");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Couldn't open https://example.com: the web browser didn't open it. Copy the link into a browser yourself.");
}

TEST(PlatformServices, RevealHandsOverTheFolderAsOneArgument) {
    StubOpener stub;
    const fs::path odd = stub.dir() / "a b 'c' \"d\"; $(touch pwned) `id`";
    fs::create_directories(odd);
    ASSERT_TRUE(reveal((odd / "photo 1.jpg").string()));
    EXPECT_EQ(stub.calls(), odd.string() + "\n---\n");
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(stub.dir() / "pwned"));

    // The opener's exit statuses (xdg-open's) in the user's words, naming the folder; its own
    // words go to the log.
    const fs::path folder = stub.dir() / "missing";
    const std::pair<const char*, std::string> statuses[] = {
        {"2", "Couldn't show “missing” in the file manager: the folder isn't there any more. Check that it wasn't moved or deleted, and that its disk is connected."},
        {"3", "Couldn't show “missing” in the file manager: no file manager was found. Install one, or open the folder yourself: " + folder.string()},
        {"4", "Couldn't show “missing” in the file manager: the file manager didn't open it. Open the folder yourself: " + folder.string()},
    };
    for (const auto& [status, said] : statuses) {
        ::setenv("STUB_STATUS", status, 1);
        const auto failed = reveal((folder / "x.jpg").string());
        ASSERT_FALSE(failed) << status;
        EXPECT_EQ(failed.error(), said) << status;
    }
}

TEST(PlatformServices, RevealingTheLogOpensTheLogsFolder) {
    StubOpener stub;
    const fs::path logs = stub.dir() / "settings" / "logs";
    fs::create_directories(logs);
    const auto s = services(logs / "zorva.log");
    ASSERT_EQ(s.log_path, (logs / "zorva.log").string());
    ASSERT_TRUE(s.reveal(*s.log_path));
    EXPECT_EQ(stub.calls(), logs.string() + "\n---\n");
    EXPECT_EQ(services(std::nullopt).log_path, std::nullopt);
}

TEST(PlatformServices, WithoutTheOpenerTheUserIsToldWhatToInstall) {
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    zorva_test::TempDir empty;
    ::setenv("PATH", empty.path().c_str(), 1);
    const auto revealed = reveal("/tmp/x.jpg");
    const auto opened = open_link("https://example.com");
    ::setenv("PATH", old.c_str(), 1);
    ASSERT_FALSE(revealed);
    EXPECT_EQ(revealed.error(), "Couldn't show “tmp” in the file manager: the desktop's opener (xdg-open) isn't installed. Install xdg-utils and a file manager, or open the folder yourself: /tmp");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Couldn't open https://example.com: the desktop's opener (xdg-open) isn't installed. Install xdg-utils and a web browser, or copy the link into a browser yourself.");
}

TEST(PlatformServices, WriteFileMakesTheFoldersAndReplacesWhole) {
    zorva_test::TempDir dir;
    const std::string bytes = "shot";
    const auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(write_file((dir / "a" / "b" / "shot.png").string(), span));
    EXPECT_EQ(zorva_test::read_text(dir / "a" / "b" / "shot.png"), "shot");
    std::ofstream(dir / "file") << "x";
    const auto failed = write_file((dir / "file" / "shot.png").string(), span);
    ASSERT_FALSE(failed);
    EXPECT_THAT(failed.error(), testing::StartsWith((dir / "file").string() + ": "));
}

TEST(PlatformServices, PngEncoderGivesAFileOrNothing) {
    raster::Rgba8Image none;
    EXPECT_TRUE(png_bytes(none).empty());
    raster::Rgba8Image pixel(2, 1, std::vector<raster::Rgba8>(2));
    const auto bytes = png_bytes(pixel);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace zorva::app
