// HDR merges of a real bracket (libs/merge/tests/py/hdr_room.py) through the session, in a
// library on disk, with the merge library itself: the DNG beside the first source, imported
// and stacked, read by other raw readers; the preview's ghost tint.

#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "merge_oracles.h"
#include "python_session.h"
#include "shared_tools.h"
#include "test_dirs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace merge_hdr_library {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
using Json = nlohmann::json;
using zorva::engine::Session;

// One script does two jobs here, chosen by its first argument: "make" writes the brackets and
// "tint" compares two previews.
const std::string SCRIPT = std::string(ZORVA_SOURCE_DIR) + "/libs/merge/tests/py/hdr_room.py";

using merge_oracles::match;
using merge_oracles::oracle;

// Gives each case a fresh library, photo folder and session holding two brackets, so that a DNG or
// stack made by one case cannot reach the next.
class HdrLibrary : public ::testing::Test {
protected:
    // The brackets are only read (each case copies them into its own library): made once for
    // all the cases. The script runs in the test program's one Python, which the tint check
    // shares: each start with OpenCV cost about half a CPU-second.
    static void SetUpTestSuite() {
        shared_brackets = new zorva_test::TempDir;
        std::string made;
        // The outcome is kept in a flag and checked in SetUp, so each case fails there when the
        // script did not run.
        made_brackets =
            zorva_test::shared_python().run(SCRIPT, "make " + zorva_test::shell_quote(shared_brackets->path()), made);
    }
    static void TearDownTestSuite() {
        delete shared_brackets;
        shared_brackets = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(made_brackets);
        // The library has to be open before photos are added, as `add` puts them into the
        // session's catalog.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library.path(), false));
        // Photos 1 to 3: the still bracket; 11 to 13: the bracket with a moving disc.
        const char* ev[] = {"m2", "0", "p2"};
        // The two brackets share their exposures and differ in ids and names: k = 2 adds photo 3
        // from plain_p2.dng as IMG_0003.dng and photo 13 from ghost_p2.dng as IMG_0013.dng.
        for (std::uint64_t k = 0; k < 3; ++k) {
            add(1 + k, fmt::format("IMG_000{}.dng", 1 + k), fmt::format("plain_{}.dng", ev[k]));
            add(11 + k, fmt::format("IMG_001{}.dng", 1 + k), fmt::format("ghost_{}.dng", ev[k]));
        }
    }

    void add(std::uint64_t id, const std::string& name, const std::string& from) {
        const auto path = photos / name;
        // Copied first, so the catalog entry names a file that exists. Merges write beside their
        // first source, and the copy keeps those DNGs out of the shared folder.
        fs::copy_file(brackets / from, path);
        auto p = samples::photo(id);
        p.source = zm::Source::file(path.string());
        p.file_name = name;
        samples::add(s, std::move(p));
    }

    static inline zorva_test::TempDir* shared_brackets = nullptr;
    static inline bool made_brackets = false;
    // Declared before the session and so destroyed after it: the folders are still there while the
    // session closes.
    zorva_test::TempDir library, photos;
    // Bound when the fixture is constructed, so shared_brackets must be set by then; gtest runs
    // SetUpTestSuite first.
    const zorva_test::TempDir& brackets = *shared_brackets;
    std::unique_ptr<Session> session = std::make_unique<Session>(Session().with_fs());
    // Initialised from `session`, so it must stay declared after it.
    Session& s = *session;
};

TEST_F(HdrLibrary, ABracketBecomesAnHdrDngBesideItsFirstPhotoStackedWithIt) {
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2, 3}}, {"stack", true}});
    ASSERT_TRUE(out) << out.error().message();
    // The name comes from the first id's file, IMG_0001.dng, with -HDR before the extension.
    const auto path = photos / "IMG_0001-HDR.dng";
    EXPECT_EQ((*out)["path"], path.string());
    ASSERT_TRUE(fs::exists(path));
    const zm::PhotoId made{(*out)["id"].get<std::uint64_t>()};
    const auto* photo = s.library.catalog.find_photo(made);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->source.as_file()->path, path.string());
    const auto stack = s.library.catalog.stack_of(made);
    ASSERT_TRUE(stack);
    // The order counts: the new photo leads the stack and the sources follow in the order they
    // were asked for.
    EXPECT_EQ(stack->second->photos, (std::vector<zm::PhotoId>{made, zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}}));

    // Checked first because operator[] on a const Json must not be given a missing key.
    ASSERT_TRUE(out->contains("ev") && out->contains("evExif") && out->contains("alignment")) << zorva::json::dump_text(*out);
    const double want[] = {-2, 0, 2};
    ASSERT_EQ((*out)["ev"].size(), 3u);
    ASSERT_EQ((*out)["evExif"].size(), 3u);
    ASSERT_EQ((*out)["alignment"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // `ev` may be off by 0.02, while `evExif` has to be the nominal step up to rounding.
        EXPECT_NEAR((*out)["ev"][i].get<double>(), want[i], 0.02) << i;
        EXPECT_NEAR((*out)["evExif"][i].get<double>(), want[i], 1e-12) << i;
        EXPECT_TRUE((*out)["alignment"][i].contains("model"));
    }
    // Photo 2 is the middle exposure, at 0 EV.
    EXPECT_EQ((*out)["reference"], 2);
    EXPECT_EQ((*out)["width"], 676);
    EXPECT_EQ((*out)["height"], 449);

    const auto q = zorva_test::shell_quote(path);
    // Both readers must find the size that the command reported, though one prints it with spaces
    // and the other without. Three colours, or cpp 3, means three samples per pixel: a full RGB
    // image and no one-sample mosaic.
    const auto id = oracle("raw-identify -v " + q);
    EXPECT_EQ(match(id, R"(Image size:\s+(\d+ x \d+))"), "676 x 449") << id;
    EXPECT_EQ(match(id, R"(Raw colors:\s*(\d+))"), "3") << id;
    const auto rs = oracle("darktable-rs-identify " + q);
    EXPECT_EQ(match(rs, R"(dimUncropped: (\S+))"), "676x449") << rs;
    EXPECT_EQ(match(rs, R"(cpp: (\d+))"), "3") << rs;
}

TEST_F(HdrLibrary, EachStackedBracketMergesInABatch) {
    const zm::PhotoId still[] = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    const zm::PhotoId moving[] = {zm::PhotoId{11}, zm::PhotoId{12}, zm::PhotoId{13}};
    for (const auto& set : {std::span<const zm::PhotoId>(still), std::span<const zm::PhotoId>(moving)}) {
        // group_ops works from the catalog as it stands, so each stack is committed before the
        // next is built.
        auto group = s.library.catalog.group_ops(set[0], set, false);
        ASSERT_TRUE(group);
        ASSERT_TRUE(s.commit("Group", std::move(*group)));
    }
    // The ids go in as one flat list; the stacks made above split it into two merges, reported in
    // the order of the ids.
    const auto out = s.execute("merge.hdrBatch", {{"ids", {1, 2, 3, 11, 12, 13}}, {"deghost", "high"}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["failed"], Json::array());
    ASSERT_EQ((*out)["merged"].size(), 2u);
    EXPECT_EQ((*out)["merged"][0]["path"], (photos / "IMG_0001-HDR.dng").string());
    EXPECT_EQ((*out)["merged"][1]["path"], (photos / "IMG_0011-HDR.dng").string());
    for (const auto& one : (*out)["merged"]) EXPECT_TRUE(fs::exists(one["path"].get<std::string>()));
}

TEST_F(HdrLibrary, ThePreviewTintsTheGhostWhenAskedTo) {
    const zorva_test::TempDir out_dir;
    // Uses EXPECT because ASSERT returns without a value, which a lambda that returns the path
    // does not allow. The two runs differ only in the overlay and the file name, so a difference
    // between the images comes from the tint.
    const auto preview = [&](bool overlay) {
        const auto png = out_dir / (overlay ? "tinted.png" : "plain.png");
        const auto out = s.execute("merge.hdr", {{"ids", {11, 12, 13}},
                                                 {"deghost", "medium"},
                                                 {"align", false},
                                                 {"preview", true},
                                                 {"showOverlay", overlay},
                                                 {"previewPath", png.string()}});
        EXPECT_TRUE(out) << out.error().message();
        return png;
    };
    // A preview writes its image and must leave the catalog as it was: no photo imported, no stack
    // made.
    const auto before = s.library.catalog.to_snapshot();
    const auto plain = preview(false), tinted = preview(true);
    EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    std::string printed;
    ASSERT_TRUE(zorva_test::shared_python().run(
        SCRIPT, "tint " + zorva_test::shell_quote(plain) + " " + zorva_test::shell_quote(tinted), printed));
    std::istringstream in(printed);
    std::string word;
    // Both start at values that fail the checks below, so output that ends after the word "tint"
    // cannot pass.
    double redder = 0, differs = 1;
    in >> word >> redder >> differs;
    ASSERT_EQ(word, "tint") << printed;
    EXPECT_GT(redder, 0.95) << printed;  // inside the disc's three places
    EXPECT_LT(differs, 0.001) << printed;  // far from them
}

}  // namespace
}  // namespace merge_hdr_library
