/*
 * Checks how a text given at launch becomes a path to import, and how camera cards and mounted
 * drives are recognised. launch_path yields one of three results: nothing for a blank text, a
 * normalised path, or a refusal that names the path and the reason. The test for a whole drive is
 * passed in as a function, so a plain folder can play the part of a card. The device helpers run
 * on temporary folders and on a fixed mount list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shared_tools.h"
#include "zorva/engine/import/devices.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine {
namespace {

namespace fs = std::filesystem;
using import::LaunchPath;
using import::LaunchRefusal;

// True for "/", which has nothing after its root. An empty path would count as well.
bool root_only(const fs::path& p) { return !p.has_relative_path(); }

TEST(LaunchPath, AcceptsNormalisesAndRefuses) {
    const fs::path work = "/work/shoot";
    const fs::path home = "/home/ann";
    struct Case {
        const char* name;
        std::string text;
        std::optional<fs::path> working;
        LaunchPath expected;
    };
    // Joining and resolving dots come before the checks for home and drive: "sub/.." in /home/ann
    // becomes /home/ann and is refused. A trailing slash is dropped from the result.
    const Case cases[] = {
        {"blank_is_skipped", "  \t", work, std::monostate{}},
        {"empty_is_skipped", "", work, std::monostate{}},
        {"absolute_as_given", "/photos/a.jpg", work, std::string("/photos/a.jpg")},
        {"relative_joined", "day1/b.cr3", work, std::string("/work/shoot/day1/b.cr3")},
        {"one_dash_word_is_a_path", "-x", work, std::string("/work/shoot/-x")},
        {"dots_resolved", "/photos/./x/../y/", work, std::string("/photos/y")},
        {"relative_without_working_folder", "a.jpg", std::nullopt,
         LaunchRefusal{"a.jpg", "a relative path, and the working folder is unknown"}},
        {"home_itself", "/home/ann/", work, LaunchRefusal{"/home/ann", "the whole home folder"}},
        {"home_reached_by_dots", "sub/..", home, LaunchRefusal{"/home/ann", "the whole home folder"}},
        {"inside_home", "/home/ann/Pictures", work, std::string("/home/ann/Pictures")},
        {"root_without_dcim", "/", work, LaunchRefusal{"/", "a whole drive"}},
        {"root_by_dots", "/a/..", work, LaunchRefusal{"/", "a whole drive"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import::launch_path(c.text, c.working, home, root_only), c.expected) << c.name;
    // With no home folder known, the folder refused above is accepted.
    EXPECT_EQ(import::launch_path("/home/ann", work, std::nullopt, root_only), LaunchPath(std::string("/home/ann")));
}

TEST(LaunchPath, AWholeDriveGivesItsDcimFolder) {
    zorva_test::TempDir dir;
    const auto card = dir.path();
    fs::create_directories(card / "card" / "dcim");
    // Static, so that the lambda below can read it without a capture; only a lambda without
    // captures converts to a plain function pointer.
    static fs::path card_root;
    card_root = card / "card";
    auto drive = +[](const fs::path& p) { return p == card_root; };
    // The folder comes back spelled as on disk, here in lower case.
    EXPECT_EQ(import::launch_path((card / "card").native(), std::nullopt, std::nullopt, drive),
              LaunchPath((card / "card" / "dcim").native()));
    fs::create_directories(card / "bare");
    card_root = card / "bare";
    EXPECT_EQ(import::launch_path((card / "bare").native(), std::nullopt, std::nullopt, drive),
              LaunchPath(LaunchRefusal{(card / "bare").native(), "a whole drive"}));
}

TEST(Devices, DcimFolderInAnyLetterCase) {
    zorva_test::TempDir dir;
    EXPECT_EQ(devices::dcim_in(dir.path()), std::nullopt);
    // The name fits apart from its case, but a file does not count.
    std::ofstream(dir / "DcIm") << "a file, not a folder";
    EXPECT_EQ(devices::dcim_in(dir.path()), std::nullopt);
    fs::create_directories(dir / "x" / "DciM");
    EXPECT_EQ(devices::dcim_in(dir / "x"), dir / "x" / "DciM");
    fs::create_directories(dir / "x" / "DCIM");
    // With both spellings present, the one in capitals wins.
    EXPECT_EQ(devices::dcim_in(dir / "x"), dir / "x" / "DCIM");
    EXPECT_EQ(devices::dcim_in(dir / "missing"), std::nullopt);
}

TEST(Devices, MountPointsFromTheSystemsList) {
    // The fifth field is the mount point. A space in it is written as \040, octal for 32, and has
    // to be decoded before comparing.
    const std::string info =
        "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/ann/EOS\\040DIGITAL rw - vfat /dev/sdb1 rw\n"
        "41 22 0:35 / /mnt/card rw - vfat /dev/sdc1 rw\n";
    struct Case {
        const char* name;
        const char* path;
        bool mount;
    };
    // Whole paths must match: /mnt/car is only the beginning of /mnt/card.
    const Case cases[] = {
        {"root", "/", true},
        {"escaped_space", "/media/ann/EOS DIGITAL", true},
        {"plain", "/mnt/card", true},
        {"inside_a_mount", "/mnt/card/DCIM", false},
        {"parent_of_a_mount", "/mnt", false},
        {"prefix_only", "/mnt/car", false},
    };
    for (const auto& c : cases) EXPECT_EQ(devices::is_mount_point(c.path, info), c.mount) << c.name;
    EXPECT_TRUE(devices::is_whole_drive("/"));
}

}  // namespace
}  // namespace zorva::engine
