// Camera profiles: file names, and reading and checking one profile from its text or file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "camera_profile_texts.h"
#include "shared_tools.h"
#include "zorva/looks/camera_profiles.h"

namespace {

namespace fs = std::filesystem;
namespace profiles = zorva::looks::camera_profiles;
using camera_profile_texts::carried_ilce_7m4;
using camera_profile_texts::padded_to;
using camera_profile_texts::profile_text;
using Cause = zorva::base::ErrorCause;
using Kind = zorva::base::ErrorKind;

// Each case pins one rule of the mapping: spaces, tabs and newlines at the ends are dropped, inner
// spaces, dots, slashes and backslashes each become an underscore, and letters, digits, hyphens
// and underscores stay. So "../x" gives three underscores and then x, a plain name with no
// separator or parent step left in it.
TEST(CameraProfiles, FileNameOfAModel) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"NIKON Z 6_2", "NIKON_Z_6_2.json"},
        {"ILCE-7M4", "ILCE-7M4.json"},
        {"  X-T4\t\n", "X-T4.json"},
        {"../x", "___x.json"},
        {"Ñikon Zé 9", "_ikon_Z__9.json"},  // one underscore per character, not per byte
        {"a/b\\c", "a_b_c.json"},
    };
    for (const auto& [model, name] : cases) EXPECT_EQ(profiles::file_name(model), name) << model;
}

TEST(CameraProfiles, CarriedProfileReadsAsGiven) {
    const std::string text = carried_ilce_7m4();
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // on one line
    const auto p = profiles::parse(text, "built-in profile ILCE-7M4");
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->version, 1u);
    EXPECT_EQ(p->model, "ILCE-7M4");
    EXPECT_EQ(p->files, 597u);
    EXPECT_EQ(p->samples, 2182876u);
    // The numbers are compared exactly, not within a tolerance: the reader has to round each
    // decimal to the same double as the compiler does for the literal here.
    EXPECT_EQ(p->matrix[0], (std::array<double, 3>{1.06975, -0.0709886, -0.000770444}));
    EXPECT_EQ(p->matrix[1], (std::array<double, 3>{-0.0169822, 1.08012, -0.0651276}));
    EXPECT_EQ(p->matrix[2], (std::array<double, 3>{-0.114835, -0.601525, 1.74804}));
    ASSERT_TRUE(p->hue_sat);
    const auto& t = *p->hue_sat;
    EXPECT_EQ(t.hue_divisions, 72u);
    EXPECT_EQ(t.sat_divisions, 5u);
    EXPECT_EQ(t.val_divisions, 5u);
    EXPECT_TRUE(t.srgb_value);
    // 72 hues x 5 saturations x 5 values = 1800 entries. This has to stop the test on failure,
    // because the lines below index into the data.
    ASSERT_EQ(t.data.size(), 1800u);
    EXPECT_EQ(t.data[1], (zorva::raw::profile::HsvEntry{-0.819008f, 1.14375f, 1.0f}));
    EXPECT_EQ(t.data[2], (zorva::raw::profile::HsvEntry{-6.07446f, 1.10974f, 1.0f}));
    EXPECT_EQ(t.data[4], (zorva::raw::profile::HsvEntry{-0.546764f, 1.00329f, 1.0f}));
    // Saturation varies fastest in the table, so with 5 saturation divisions every fifth entry is
    // the one for saturation 0. A hue shift of 0 and scales of 1 there leave greys as they are.
    for (std::size_t i = 0; i < t.data.size(); i += 5) EXPECT_EQ(t.data[i], (zorva::raw::profile::HsvEntry{0, 1, 1})) << i;
    // The third number scales the value, so this table changes hue and saturation only.
    for (const auto& e : t.data) EXPECT_EQ(e[2], 1.0f);
}

TEST(CameraProfiles, ReadFormsAndWhatIsIgnored) {
    // Without a table, with a null one, as an array of the six values, with other keys.
    const auto plain = profiles::parse(profile_text("X-T4"), "p");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_FALSE(plain->hue_sat);
    EXPECT_EQ(profiles::parse(profile_text("X-T4", 1, "[[1.1,0,0],[0,1,0],[0,0.2,0.9]]", "null"), "p"), plain);
    // In the array form position replaces the key: version, model, files, samples, matrix, table.
    EXPECT_EQ(profiles::parse(R"([1, "X-T4", 7, 1000, [[1.1,0,0],[0,1,0],[0,0.2,0.9]], null])", "p"), plain);
    EXPECT_EQ(profiles::parse(R"({"note": [1], "samples": 1000, "files": 7, "model": "X-T4", "version": 1,
                                 "matrix": [[1.1,0,0],[0,1,0],[0,0.2,0.9]]})",
                              "p"),
              plain);
    // The smallest uneven table: 1 x 2 x 1 divisions need exactly two entries. Its unknown key
    // "extra" is ignored too, as "note" is at the top level.
    const auto tabled = profiles::parse(
        profile_text("X-T4", 1, "[[1,0,0],[0,1,0],[0,0,1]]",
                     R"({"extra": 1, "hue_divisions": 1, "sat_divisions": 2, "val_divisions": 1, "data": [[0,1,1],[2,1.5,1]], "srgb_value": false})"),
        "p");
    ASSERT_TRUE(tabled) << tabled.error();
    ASSERT_TRUE(tabled->hue_sat);
    EXPECT_EQ(tabled->hue_sat->data[1], (zorva::raw::profile::HsvEntry{2, 1.5f, 1}));
}

TEST(CameraProfiles, RefusalsSayWhetherTheTextOrItsVersionIsAtFault) {
    // Only the version cases are Unsupported, since their text is otherwise well formed. The
    // matrix with an 8 has determinant 8, so it is not refused for being singular; in the last one
    // the second row is twice the first, so its determinant is 0.
    const struct {
        std::string text;
        Kind kind;
    } cases[] = {
        {"{\"version\": 1,", Kind::Malformed},
        {"[]", Kind::Malformed},
        {profile_text("X-T4", 2), Kind::Unsupported},
        {profile_text("X-T4", 0), Kind::Unsupported},
        {profile_text(""), Kind::Malformed},
        {profile_text("X-T4", 1, "[[8,0,0],[0,1,0],[0,0,1]]"), Kind::Malformed},
        {profile_text("X-T4", 1, "[[1,2,3],[2,4,6],[0,0,1]]"), Kind::Malformed},
    };
    for (const auto& c : cases) {
        const auto got = profiles::parse(c.text, "p");
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().kind, c.kind) << c.text << ": " << got.error();
        // The label given to the parser opens each message, which tells the reader which profile
        // was refused.
        EXPECT_TRUE(got.error().message.starts_with("p: ")) << got.error();
    }
}

TEST(CameraProfiles, LoadReadsUpToFourMebibytes) {
    const zorva_test::TempDir dir;
    const fs::path exact = dir / "exact.json";
    // Trailing spaces are JSON whitespace, so the padded text still parses and only the file's
    // size is under test.
    zorva_test::write_text(exact, padded_to(profile_text("X-T4"), profiles::MAX_FILE_BYTES));
    ASSERT_EQ(fs::file_size(exact), 4'194'304u);
    const auto read = profiles::load(exact);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->model, "X-T4");

    const fs::path over = dir / "over.json";
    // One byte past the limit, with text that would otherwise parse, so the refusal can only come
    // from the size.
    zorva_test::write_text(over, padded_to(profile_text("X-T4"), profiles::MAX_FILE_BYTES + 1));
    EXPECT_EQ(profiles::load(over).error(),
              (Cause{Kind::TooLarge, over.string() + ": 4194305 bytes is too large for a camera profile"}));

    const fs::path missing = dir / "missing.json";
    EXPECT_EQ(profiles::load(missing).error(),
              (Cause{Kind::NotFound, missing.string() + ": No such file or directory (os error 2)"}));
    EXPECT_EQ(profiles::load(dir.path()).error(), (Cause{Kind::Invalid, dir.path().string() + ": not a regular file"}));
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so a
// loader that waited would hang this test rather than fail it.
TEST(CameraProfiles, LoadNeverWaitsOnAFifoOrADevice) {
    const zorva_test::TempDir dir;
    const fs::path fifo = dir / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(profiles::load(fifo).error(), (Cause{Kind::Invalid, fifo.string() + ": not a regular file"}));
    const fs::path zero = dir / "zero.json";
    // The link is followed to a device whose reads never reach an end, yet the message names the
    // link's own path.
    fs::create_symlink("/dev/zero", zero);
    EXPECT_EQ(profiles::load(zero).error(), (Cause{Kind::Invalid, zero.string() + ": not a regular file"}));
}

}  // namespace
