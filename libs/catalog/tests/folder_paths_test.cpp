// Where folders lie, their record keys and their short labels.
#include <gtest/gtest.h>

#include "model_samples.h"
#include "zorva/catalog/folders/paths.h"

namespace zorva_test {
namespace {

namespace zf = zorva::catalog::folders;

// A path is placed by finding the disk that holds it: the result gives that disk's root path, its
// display name and the path components left below the root.
TEST(FolderPaths, PlacingUnderDiskRoots) {
    struct Case {
        std::string path;
        std::optional<zf::Placed> placed;
    };
    using V = std::vector<std::string>;
    // A mount parent counts as a plain folder of "/" until a name follows it: "/Volumes" is on the
    // startup disk, "/Volumes/Card" is a disk with nothing left over. How many components make a
    // root depends on the prefix, so "/mnt/backup" takes two and "/media/ann/SD" three. Paths that
    // aren't absolute, and a server without a share, have no place.
    const std::vector<Case> cases = {
        {"/Users/ann/Pictures", zf::Placed{"/", "/", V{"Users", "ann", "Pictures"}}},
        {"/Volumes", zf::Placed{"/", "/", V{"Volumes"}}},
        {"/Network/Servers", zf::Placed{"/", "/", V{"Network", "Servers"}}},
        {"/Volumes/Card/DCIM", zf::Placed{"/Volumes/Card", "Card", V{"DCIM"}}},
        {"/Network/Servers/nas/photos", zf::Placed{"/Network/Servers/nas", "nas", V{"photos"}}},
        {"/media/ann/SD/DCIM", zf::Placed{"/media/ann/SD", "SD", V{"DCIM"}}},
        {"/run/media/ann/SD", zf::Placed{"/run/media/ann/SD", "SD", V{}}},
        {"/mnt/backup/2024/", zf::Placed{"/mnt/backup", "backup", V{"2024"}}},
        {"/run/user/1000/gvfs/smb-share:server=nas,share=photos/2024",
         zf::Placed{"/run/user/1000/gvfs/smb-share:server=nas,share=photos", "photos on nas", V{"2024"}}},
        {"/net/host/x", zf::Placed{"/net/host", "host", V{"x"}}},
        {"/volumes/Card", zf::Placed{"/", "/", V{"volumes", "Card"}}},  // case counts
        {"C:\\Photos\\2024", zf::Placed{"C:", "C:", V{"Photos", "2024"}}},
        {"//server/share/a", zf::Placed{"//server/share", "//server/share", V{"a"}}},
        {"//server", std::nullopt},
        {"photos/2024", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(zf::place(k.path), k.placed) << k.path;

    // "/mnt/v" is the disk, so the 70 components d0 to d69 are what is left. The first 64 are
    // kept, which makes d63 the last, and the deeper ones are dropped without failing the call.
    std::string deep = "/mnt/v";
    for (int i = 0; i < 70; ++i) deep += "/d" + std::to_string(i);
    auto placed = zf::place(deep);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->rest.size(), zf::MAX_PLACED_DEPTH);
    EXPECT_EQ(placed->rest.back(), "d63");
}

TEST(FolderPaths, MountNames) {
    EXPECT_EQ(zf::mount_name("smb-share:server=nas,share=photos"), "photos on nas");
    // Server and share are found by their keys, so their order and an extra user field make no
    // difference. When either is missing or empty, the name comes back unchanged.
    EXPECT_EQ(zf::mount_name("smb-share:share=photos,user=ann,server=nas"), "photos on nas");
    EXPECT_EQ(zf::mount_name("smb-share:server=nas"), "smb-share:server=nas");
    EXPECT_EQ(zf::mount_name("smb-share:server=,share=x"), "smb-share:server=,share=x");
    EXPECT_EQ(zf::mount_name("sftp:host=nas"), "sftp:host=nas");
}

TEST(FolderPaths, KeysRootsLabelsAndVolumes) {
    // Keys make different spellings of one folder equal: "." parts and the trailing slash go,
    // backslashes turn into slashes and the drive letter becomes lower case. The case of the other
    // components is kept.
    EXPECT_EQ(zf::record_key("/p/./a/"), std::optional<std::string>("/p/a"));
    EXPECT_EQ(zf::record_key("C:\\Photos"), std::optional<std::string>("c:/Photos"));
    EXPECT_EQ(zf::record_key("photos/a"), std::nullopt);
    EXPECT_EQ(zf::record_key(""), std::nullopt);

    EXPECT_TRUE(zf::is_disk_root("/"));
    EXPECT_TRUE(zf::is_startup_disk("/"));
    EXPECT_TRUE(zf::is_disk_root("/Volumes/Card/"));
    EXPECT_FALSE(zf::is_startup_disk("/Volumes/Card"));
    EXPECT_FALSE(zf::is_disk_root("/Volumes/Card/DCIM"));
    EXPECT_FALSE(zf::is_disk_root("relative"));

    // A label is the last two components, or as many as there are; the root, which has none, is
    // labelled "/".
    EXPECT_EQ(zf::folder_label("/a/b/c"), "b/c");
    EXPECT_EQ(zf::folder_label("c"), "c");
    EXPECT_EQ(zf::folder_label("/"), "/");
    EXPECT_EQ(zf::folder_label("C:\\x\\y\\"), "x/y");

    // A file directly in the root belongs to "/", not to an empty folder name, while a bare file
    // name has no folder at all.
    EXPECT_EQ(zf::folder_of_path("/a.jpg"), std::optional<std::string_view>("/"));
    EXPECT_EQ(zf::folder_of_path("/p/q/a.jpg"), std::optional<std::string_view>("/p/q"));
    EXPECT_EQ(zf::folder_of_path("a.jpg"), std::nullopt);

    zm::Photo on_card = minimal_photo();
    on_card.source = zm::Source::file("/Volumes/Card/DCIM/a.jpg");
    EXPECT_EQ(zf::volume_of(on_card), std::optional<std::string>("/Volumes/Card"));
    EXPECT_EQ(zf::volume_of(minimal_photo()), std::optional<std::string>("/"));
    // A demo photo has no file path, so there is no volume to answer with.
    zm::Photo demo = minimal_photo();
    demo.source = zm::Source::demo(1);
    EXPECT_EQ(zf::volume_of(demo), std::nullopt);
}

}  // namespace
}  // namespace zorva_test
