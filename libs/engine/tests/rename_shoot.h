#pragma once
// A small shoot on disk for the rename commands: a raw and JPEG pair sharing one stem sidecar,
// a master with a virtual copy, a demo photo, two photos taken in the same second, one already
// named like its camera template, non-ASCII and mixed-case names with full-name and upper-case
// sidecars, and a photo without capture time; and the listing and hashes of its folder as
// find and sha256sum see them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/engine/session.h"

namespace rename_shoot {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using zorva::engine::Session;

struct ShootPhoto {
    std::uint64_t id;
    const char* file;      // the file name; the demo photo's name in the catalog
    const char* captured;  // none: only the import time
    const char* camera;
    std::uint64_t copy_of = 0;  // a virtual copy of that photo's file
    bool demo = false;
};

inline constexpr const char* IMPORTED = "2026-04-05T10:20:30";

inline const std::vector<ShootPhoto>& shoot_photos() {
    static const std::vector<ShootPhoto> photos = {
        {1, "IMG_0001.CR3", "2026-01-14T05:58:48", "Canon EOS R5"},
        {2, "IMG_0001.JPG", "2026-01-14T05:58:48", "Canon EOS R5"},
        {3, "IMG_0002.JPG", "2026-01-14T06:10:00", "Canon EOS R5"},
        {4, "IMG_0002.JPG", "2026-01-14T06:10:00", "Canon EOS R5", 3},
        {5, "BN01221.JPG", "2026-02-01T12:00:00", "", 0, true},
        {6, "DSC_0005.JPG", "2026-01-15T09:00:00", "Canon EOS R5"},
        {7, "IMG_0005.JPG", "2026-01-15T09:00:00", "Canon EOS R5"},
        {8, "Canon EOS R5_0008.JPG", "2026-01-15T10:00:00", "Canon EOS R5"},
        {9, "\u00d1and\u00fa \u00c9t\u00e9.jpg", "2026-03-01T18:30:05", "FUJIFILM X-T5"},
        {10, "MiXeD_Case.Jpg", "2026-03-02T07:08:09", ""},
        {11, "NoTime_0011.png", nullptr, "NIKON Z 6"},
    };
    return photos;
}

// The sidecars beside the photo files.
inline const std::vector<const char*>& shoot_sidecars() {
    static const std::vector<const char*> names = {"IMG_0001.xmp", "IMG_0002.xmp", "IMG_0005.JPG.xmp",
                                                   "\u00d1and\u00fa \u00c9t\u00e9.xmp", "MiXeD_Case.XMP"};
    return names;
}

// Bytes of their own for every file, so that a swap or a lost file shows in the hashes.
inline std::string shoot_bytes(const std::string& name) {
    std::string out = "bytes of " + name + "\n";
    for (unsigned char c : name) out.push_back(static_cast<char>(c ^ 0x5a));
    return out;
}

inline zm::Photo shoot_photo(const ShootPhoto& p, const fs::path& folder) {
    const auto source = p.demo ? zm::Source::demo(3) : zm::Source::file((folder / p.file).string());
    auto photo = zm::Photo::create(zm::PhotoId{p.id}, source, p.file, "JPG", 60, 40, IMPORTED);
    if (p.captured) photo.captured = p.captured;
    photo.meta.camera = p.camera;
    if (p.copy_of) photo.copy_of = zm::PhotoId{p.copy_of};
    return photo;
}

// The shoot's files in `folder`, its photos in the session's catalog.
inline void make_shoot(Session& s, const fs::path& folder) {
    fs::create_directories(folder);
    std::set<std::string> written;
    for (const auto& p : shoot_photos())
        if (!p.demo && written.insert(p.file).second) zorva_test::write_text(folder / p.file, shoot_bytes(p.file));
    for (const char* name : shoot_sidecars()) zorva_test::write_text(folder / name, shoot_bytes(name));
    zo::Batch add;
    for (const auto& p : shoot_photos()) add.ops.push_back(zo::AddPhoto{shoot_photo(p, folder)});
    ASSERT_TRUE(s.apply_system(zo::Op(std::move(add))));
}

inline nlohmann::json shoot_ids() {
    auto ids = nlohmann::json::array();
    for (const auto& p : shoot_photos()) ids.push_back(p.id);
    return ids;
}

// File name → SHA-256, from find and sha256sum over the folder (hidden files included).
inline std::map<std::string, std::string> hashes(const fs::path& folder) {
    const auto r = zorva_test::run("cd " + zorva_test::shell_quote(folder) +
                                       " && find . -type f -print0 | xargs -0 -r sha256sum",
                                   zorva_test::Stderr::dropped);
    EXPECT_EQ(r.status, 0) << "find or sha256sum failed";
    std::map<std::string, std::string> out;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        const auto gap = line.find("  ./");
        if (gap == std::string::npos) {
            ADD_FAILURE() << "unexpected sha256sum line: " << line;
            continue;
        }
        out[line.substr(gap + 4)] = line.substr(0, gap);
    }
    return out;
}

inline std::set<std::string> names_of(const std::map<std::string, std::string>& listing) {
    std::set<std::string> out;
    for (const auto& [name, hash] : listing) out.insert(name);
    return out;
}

}  // namespace rename_shoot
