// The lens correction of a raw photo: its own, else the lens database's profile for its
// camera and lens at its focal length, aperture and crop, turned to its orientation. The
// database is Debian's lensfun data; what the process keeps once is tested in fresh runs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/files/embedded_lens.h"
#include "zorva/engine/develop/lens_profiles.h"
#include "zorva/lensdb/lensdb.h"
#include "zorva/pipeline/optics/lens.h"
#include "zorva/raw/raw_image.h"

namespace {

namespace fs = std::filesystem;
namespace lens = zorva::engine::lens_profiles;
using zorva::base::Orientation;
using zorva::develop::settings::EmbeddedLens;
using zorva::meta::Metadata;

const fs::path LENSFUN = "/usr/share/lensfun/version_1";
// Both the expected corrections and the lookups use this frame size; with different sizes the two
// could not be compared for equality.
constexpr double LENS_W = 6016, LENS_H = 4016;

// Loaded on first use and kept for the whole run. If the folder cannot be read, the test that
// asked first is marked as failed and an empty database is returned, so later lookups find
// nothing.
const zorva::lensdb::LensDb& debian_db() {
    static const auto db = [] {
        auto loaded = zorva::lensdb::LensDb::load_dir(LENSFUN);
        EXPECT_TRUE(loaded) << "liblensfun-data-v1 is missing: run scripts/install-deps";
        return loaded ? std::move(loaded->db) : zorva::lensdb::LensDb{};
    }();
    return db;
}

// A D750 with the 24-70 at 35 mm and f/4.
Metadata d750() {
    Metadata m;
    m.make = "NIKON CORPORATION";
    m.model = "NIKON D750";
    m.lens_make = "Nikon";
    m.lens_model = "AF-S Zoom-Nikkor 24-70mm f/2.8G ED";
    m.focal_length = 35.0;
    m.f_number = 4.0;
    return m;
}

// Returns a reference into the database above, which stays valid because that is a static object.
const zorva::lensdb::Profile& zoom_24_70() {
    const auto* camera = debian_db().find_camera("NIKON CORPORATION", "NIKON D750");
    const auto* profile = debian_db().find_lens(std::string_view("Nikon"), "AF-S Zoom-Nikkor 24-70mm f/2.8G ED", camera);
    // Fails the test that asks, instead of reading through a null profile.
    if (!profile) throw std::runtime_error("the 24-70 is not in " + LENSFUN.string() + ": run scripts/install-deps");
    return *profile;
}

// The database's own evaluation at 35 mm and f/4 with the crop given.
std::optional<EmbeddedLens> zoom_at(std::optional<double> crop, Orientation o = Orientation::Normal) {
    // Builds the expected value without the lookup under test: the crop is handed over directly
    // instead of being worked out from the metadata. The correction is made for the upright frame
    // and turned afterwards.
    zorva::lensdb::Shot shot;
    shot.aperture = 4.0;
    shot.crop_factor = crop;
    shot.focal_length = 35.0;
    shot.width = LENS_W;
    shot.height = LENS_H;
    const auto c = zoom_24_70().correction(shot);
    if (!c) return std::nullopt;
    return zorva::pipeline::optics::reorient_lens(*c, o, LENS_W, LENS_H);
}

// The lookup under test, on the same database and frame as zoom_at, so equal inputs must give
// equal corrections.
std::optional<EmbeddedLens> looked_up(const Metadata& m, Orientation o = Orientation::Normal) {
    return lens::lookup(debian_db(), m, o, LENS_W, LENS_H);
}

TEST(LensLookup, EveryOrientationIsTheDatabaseCorrectionTurned) {
    ASSERT_TRUE(debian_db().find_camera("NIKON CORPORATION", "NIKON D750"));
    // Checked first because the loop reads through the expected value without asking again.
    ASSERT_TRUE(zoom_at(1.0));
    // Exif numbers its orientations from 1 to 8.
    for (int v = 1; v <= 8; ++v) {
        const auto o = *zorva::base::from_exif_value(static_cast<std::uint16_t>(v));
        const auto got = looked_up(d750(), o);
        ASSERT_TRUE(got) << v;
        EXPECT_EQ(*got, *zoom_at(1.0, o)) << v;
    }
}

struct CropCase {
    // Becomes part of the test's name, where googletest allows only letters, digits and
    // underscores.
    const char* name;
    std::optional<std::string> model;       // the body; none for no camera in the metadata
    std::optional<double> focal_35mm;       // the photo's 35 mm focal length
    std::optional<double> crop;             // the crop the lookup must use; none for unknown
};

class LensLookupCrop : public testing::TestWithParam<CropCase> {};

// Changes only the body and the reported 35 mm focal length. The focal length itself stays at 35
// mm, so the reported crop is focal_35mm divided by 35.
TEST_P(LensLookupCrop, ChoosesTheCropFactor) {
    const auto& c = GetParam();
    Metadata m = d750();
    m.model = c.model;
    m.focal_length_35mm = c.focal_35mm;
    const auto got = looked_up(m);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, *zoom_at(c.crop));
}

// 52.5 / 35 gives 1.5, which overrides the body's 1.0, while 36.75 / 35 gives 1.05, close enough
// to keep it. 3 / 35 is about 0.09 and 735 / 35 is 21, both outside the range from a tenth to
// twenty, so the body's crop stands. For an unknown body 1000 / 35, about 28.6, is dropped too,
// and the crop stays unknown.
INSTANTIATE_TEST_SUITE_P(
    Cases, LensLookupCrop,
    testing::Values(CropCase{"full_frame_body", "NIKON D750", std::nullopt, 1.0},
                    CropCase{"cropped_mode_of_a_full_frame_body", "NIKON D750", 52.5, 1.5},
                    CropCase{"a_near_report_keeps_the_body", "NIKON D750", 36.75, 1.0},
                    CropCase{"ratio_below_a_tenth_ignored", "NIKON D750", 3.0, 1.0},
                    CropCase{"ratio_above_twenty_ignored", "NIKON D750", 735.0, 1.0},
                    CropCase{"unknown_body_takes_the_reported_crop", "Nobody Cam 1", 52.5, 1.5},
                    CropCase{"unknown_body_without_a_report", "Nobody Cam 1", std::nullopt, std::nullopt},
                    CropCase{"unknown_body_with_an_implausible_report", "Nobody Cam 1", 1000.0, std::nullopt},
                    CropCase{"no_body_at_all", std::nullopt, 52.5, 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LensLookup, CropsThatMatterGiveOtherCorrections) {
    // Else the crop table above would prove nothing.
    EXPECT_NE(*zoom_at(1.5), *zoom_at(1.0));
    // Without a crop the profile still gives a correction, and it differs from the one at 1.5, so
    // a row that expects an unknown crop cannot pass with the reported one.
    EXPECT_NE(*zoom_at(std::nullopt), *zoom_at(1.5));
}

TEST(LensLookup, NoCorrectionWithoutWhatItNeeds) {
    const std::vector<std::pair<const char*, std::function<void(Metadata&)>>> cases = {
        {"focal length 0", [](Metadata& m) { m.focal_length = 0.0; }},
        {"negative focal length", [](Metadata& m) { m.focal_length = -35.0; }},
        {"focal length not a number", [](Metadata& m) { m.focal_length = std::numeric_limits<double>::quiet_NaN(); }},
        {"no focal length", [](Metadata& m) { m.focal_length.reset(); }},
        {"no lens model", [](Metadata& m) { m.lens_model.reset(); }},
        {"unknown lens", [](Metadata& m) { m.lens_model = "Plastic Wonder 13mm f/22"; }},
    };
    // The unchanged metadata must give a correction, so that each miss below is down to its one
    // change.
    ASSERT_TRUE(looked_up(d750()));
    for (const auto& [name, change] : cases) {
        Metadata m = d750();
        change(m);
        EXPECT_FALSE(looked_up(m)) << name;
    }
}

// A raw without lens opcodes, so it has no correction of its own and for_raw has to turn to the
// database. Its orientation is the one the child run passes to its own lookup for comparison.
zorva::raw::RawInfo lens_raw(std::size_t w, std::size_t h) {
    zorva::raw::RawInfo info;
    info.width = w;
    info.height = h;
    info.active_area = {0, 0, w, h};
    info.default_crop = {0, 0, w, h};
    info.orientation = Orientation::Rotate90;
    return info;
}

TEST(LensForRaw, OwnCorrectionWithoutAskingForMetadata) {
    zorva::raw::RawInfo info = lens_raw(64, 48);
    // A vignetting opcode is enough to count as the raw's own correction.
    info.opcodes3 = {zorva::raw::opcodes::Opcode{zorva::raw::opcodes::FixVignetteRadial{{0.1, 0.2, 0, 0, 0}, 0.5, 0.5}}};
    int asked = 0;
    // Metadata is passed as a function and not as a value, so the caller pays for reading it only
    // when it is needed; the counter shows whether that happened.
    const auto got = lens::for_raw(info, [&] {
        ++asked;
        return d750();
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got, zorva::engine::files::embedded_lens(info));
    EXPECT_EQ(asked, 0);
}

// ---- fresh runs: the database -------------------------------------------------------------

constexpr const char* LENS_CHILD = "ZORVA_LENS_CHILD";

// Goes straight to standard error without buffering. The parent tests compare these lines
// literally, so their wording is part of the tests.
void err_line(const std::string& line) {
    const std::string l = line + "\n";
    (void)::write(2, l.data(), l.size());
}

// The child's side: the database, one raw's lookup and what was logged.
TEST(LensProfilesChild, Run) {
    // In an ordinary run the test passes here without checking anything.
    if (!std::getenv(LENS_CHILD)) return;  // only in a child run
    // Has to exist before the database is first asked for, or the messages from loading it would
    // be missed.
    const zorva::base::log::Capture log;
    const auto db = lens::database();
    int asked = 0;
    const auto got = lens::for_raw(lens_raw(6016, 4016), [&] {
        ++asked;
        return d750();
    });
    // Without a database the metadata is not asked for either, which is why the parent tests
    // expect asked=0 together with database=false.
    err_line(fmt::format("database={} asked={} correction={}", db ? db->lenses.size() > 0 : false, asked,
                         got.has_value()));
    // This raw has no correction of its own, so a result can only have come from the database, and
    // db is not null in here.
    if (got) {
        const auto want = lens::lookup(*db, d750(), Orientation::Rotate90, 6016, 4016);
        err_line(fmt::format("as looked up: {}", want == got));
    }
    EXPECT_EQ(lens::database(), db);  // loaded once
    for (const auto& line : log.lines()) err_line("log: " + line);
}

// Each call needs a new process because the database is loaded once per process and the folder
// comes from the environment. No folder stands for the variable not being set.
std::string lens_child(std::optional<std::string> folder) {
    const auto run = zorva_test::rerun_in_child("LensProfilesChild.Run", {{LENS_CHILD, "1"}, {"ZORVA_LENSFUN_DIR", folder}}, 2);
    EXPECT_TRUE(run.ok) << run.text;
    return run.text;
}

// Picks out what the child logged. The 5 is the length of the "log: " mark, cut from the front of
// each line; the search then goes on from the end of that line.
std::vector<std::string> log_lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = text.find("log: ", at)) != std::string::npos;) {
        const auto end = text.find('\n', at);
        out.push_back(text.substr(at + 5, end - at - 5));
        at = end;
    }
    return out;
}

TEST(LensDatabase, DebianFolderServesARaw) {
    const auto text = lens_child(LENSFUN.string());
    EXPECT_NE(text.find("database=true asked=1 correction=true\nas looked up: true\n"), std::string::npos) << text;
    // A complete folder loads without a word in the log.
    EXPECT_TRUE(log_lines(text).empty()) << text;
}

TEST(LensDatabase, WithoutTheVariableNothingAndNoMessage) {
    const auto text = lens_child(std::nullopt);
    // Compares the whole output, so a single log line would fail it: a missing variable is a
    // normal state and not worth a warning.
    EXPECT_EQ(text, "database=false asked=0 correction=false\n");
}

TEST(LensDatabase, UnreadableFolderWarnsOnce) {
    const zorva_test::TempDir dir;
    const auto text = lens_child((dir / "missing").string());
    EXPECT_NE(text.find("database=false asked=0 correction=false\n"), std::string::npos) << text;
    const auto lines = log_lines(text);
    // The child asks for the database more than once, yet the failure is logged one time.
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_NE(lines[0].find("lens database: "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("zorva_engine::lens_profiles"), std::string::npos) << lines[0];
}

TEST(LensDatabase, BrokenFileSkippedTheRestLoaded) {
    const zorva_test::TempDir dir;
    // A real file with the D750's lens, so the lookup still succeeds beside the broken one.
    fs::copy_file(LENSFUN / "slr-nikon.xml", dir / "slr-nikon.xml");
    zorva_test::write_text(dir / "broken.xml", "<lensdatabase><lens><model a=\"x</model>");
    const auto text = lens_child(dir.path().string());
    EXPECT_NE(text.find("database=true asked=1 correction=true\nas looked up: true\n"), std::string::npos) << text;
    const auto lines = log_lines(text);
    ASSERT_EQ(lines.size(), 1u) << text;
    // The line names the database once, then the file and why it was skipped.
    const std::string skipped = "lens database: skipped " + (dir / "broken.xml").string() + ": invalid XML: ";
    EXPECT_NE(lines[0].find(skipped), std::string::npos) << lines[0];
    // The first and the last occurrence are at the same place, so the prefix is there once and was
    // not added again on the way to the log.
    EXPECT_EQ(lines[0].find("lens database:"), lines[0].rfind("lens database:")) << lines[0];
}

TEST(LensDatabase, FolderWithoutLensesIsNone) {
    const zorva_test::TempDir dir;
    // Well-formed and readable, but with a camera and no lens. That counts as having no database
    // and, unlike an unreadable folder, is not logged.
    zorva_test::write_text(dir / "bodies.xml",
                           "<lensdatabase><camera><maker>Nikon</maker><model>D750</model><mount>Nikon F AF</mount>"
                           "<cropfactor>1</cropfactor></camera></lensdatabase>");
    const auto text = lens_child(dir.path().string());
    EXPECT_EQ(text, "database=false asked=0 correction=false\n");
}

}  // namespace
