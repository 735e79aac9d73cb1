// Panoramas of the real photo (libs/merge/tests/py/pano_scene.py) through the session, in a
// library on disk, with the merge library itself: three views as 16-bit linear PNGs and as
// linear DNGs, and an HDR panorama of two positions with three brackets each. The DNG lands
// beside the first source, is imported with its crop, passes exiftool's and LibRaw's checks,
// and holds the stitcher's own result; the preview is a PNG that Pillow reads.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "merge_oracles.h"
#include "python_session.h"
#include "shared_tools.h"
#include "test_dirs.h"
#include "zorva/engine/merge/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/merge/pano/stitch.h"

namespace merge_pano_library {
namespace {

namespace fs = std::filesystem;
namespace zm = zorva::catalog::model;
namespace zmg = zorva::merge;
namespace em = zorva::engine::merge;
using Json = nlohmann::json;
using zorva::engine::Session;

const std::string SCRIPT = std::string(ZORVA_SOURCE_DIR) + "/libs/merge/tests/py/pano_scene.py";

using merge_oracles::match;
using merge_oracles::oracle;

// Each case gets its own fixture object, so the library, the photos folder and the session are new
// every time, and a merge in one case can't change what another sees. Only the generated views are
// shared, through the static members.
class PanoLibrary : public ::testing::Test {
protected:
    // The views and brackets are only read (each case copies them into its own library), and
    // making them is most of the suite's time: once for all its cases, both in the program's
    // one Python (each start with OpenCV cost about half a CPU-second).
    static void SetUpTestSuite() {
        // This has to exist before any fixture object is built, because the member views binds to
        // *shared_views in its initializer. GoogleTest runs SetUpTestSuite first, which keeps that
        // order.
        shared_views = new zorva_test::TempDir;
        std::string made;
        const auto q = zorva_test::shell_quote(shared_views->path());
        auto& python = zorva_test::shared_python();
        // The && stops at the first failure, so the brackets are not made once the views have
        // failed. The result is only stored here; SetUp asserts it, so each case fails with a
        // plain cause instead of a missing file later on.
        made_views = python.run(SCRIPT, "views " + q + " 3", made) && python.run(SCRIPT, "brackets " + q, made);
    }
    static void TearDownTestSuite() {
        delete shared_views;
        // Back to null, so that no dangling pointer is left between runs and a repeated suite
        // starts again from SetUpTestSuite.
        shared_views = nullptr;
    }

    // A fatal failure in here makes GoogleTest skip the test body, so the cases can rely on an
    // open library and on all twelve photos being added.
    void SetUp() override {
        ASSERT_TRUE(made_views);
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library.path(), false));
        // Photos 1 to 3: the PNG views; 11 to 13: the DNG views; 21 to 26: the brackets.
        for (std::uint64_t k = 0; k < 3; ++k) {
            // For k = 0 this adds photo 1 as IMG_0001.png from view_0.png and photo 11 as
            // IMG_0011.dng from view_0.dng. The ids therefore run in the order of the views, and
            // the expected output names below follow from the first id of each set.
            add(1 + k, fmt::format("IMG_000{}.png", 1 + k), fmt::format("view_{}.png", k));
            add(11 + k, fmt::format("IMG_001{}.dng", 1 + k), fmt::format("view_{}.dng", k));
        }
        // The ids follow the loop order: position 0 gets 21, 22, 23 for -2, 0, +2 EV, and position
        // 1 gets 24, 25, 26. The HDR panorama case passes them in this order, one whole bracket
        // after the other.
        std::uint64_t id = 21;
        for (const int position : {0, 1})
            for (const int ev : {-2, 0, 2}) {
                add(id, fmt::format("IMG_00{}.dng", id), fmt::format("bracket_{}_{}.dng", position, ev));
                ++id;
            }
    }

    // Works on a copy in this case's own photos folder. The merge writes its DNG beside the first
    // source, so registering the shared file directly would leave results in the folder that the
    // other cases read.
    void add(std::uint64_t id, const std::string& name, const std::string& from) {
        const auto path = photos / name;
        fs::copy_file(views / from, path);
        auto p = samples::photo(id);
        // The sample photo's source and name are replaced, so that the catalog entry points at the
        // real file just copied.
        p.source = zm::Source::file(path.string());
        p.file_name = name;
        samples::add(s, std::move(p));
    }

    // Labels in the order of the undo stack, so back() is the latest step.
    std::vector<std::string> undo_labels() const {
        std::vector<std::string> out;
        for (const auto& step : s.library.stacks.undo) out.push_back(step.label);
        return out;
    }

    // The written DNG passes exiftool's and LibRaw's checks at the report's size.
    static void check_dng(const fs::path& path, const Json& report) {
        const auto q = zorva_test::shell_quote(path);
        const auto valid = oracle("exiftool -validate -warning -a " + q);
        // When the line is absent, match returns "(none)", so a report without a verdict fails
        // here just as a bad verdict does. The full report is printed on failure.
        EXPECT_EQ(match(valid, R"(Validate\s*:\s*([^\n]+))"), "OK") << valid;
        const auto id = oracle("raw-identify -v " + q);
        // The group captures text such as "640 x 480", so the expected side is formatted the same
        // way from the command's own width and height. This ties the reported size to what LibRaw
        // finds in the file.
        EXPECT_EQ(match(id, R"(Image size:\s+(\d+ x \d+))"),
                  fmt::format("{} x {}", report["width"].get<int>(), report["height"].get<int>()))
            << id;
        EXPECT_EQ(match(id, R"(Raw colors:\s*(\d+))"), "3") << id;
    }

    static inline zorva_test::TempDir* shared_views = nullptr;
    static inline bool made_views = false;
    // Declared before the session: members are destroyed in reverse order, so the session goes
    // away before the folders it has open.
    zorva_test::TempDir library, photos;
    const zorva_test::TempDir& views = *shared_views;
    std::unique_ptr<Session> session = std::make_unique<Session>(Session().with_fs());
    // A shorthand bound to *session, which is why it must stay declared after it; members are
    // initialized in declaration order.
    Session& s = *session;
};

// Both cases run in one session, so the second starts with the first one's panorama and undo steps
// already there. Checks on the undo stack are therefore relative to labels_before.
TEST_F(PanoLibrary, ThreeViewsBecomeACroppedPanoramaBesideTheFirst) {
    const struct {
        const char* name;
        std::vector<int> ids;
        const char* first;
    } cases[] = {{"png", {1, 2, 3}, "IMG_0001"}, {"dng", {11, 12, 13}, "IMG_0011"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto labels_before = undo_labels().size();
        const auto out = s.execute("merge.panorama",
                                   {{"ids", c.ids}, {"autoCrop", true}, {"fillEdges", true}, {"stack", true}});
        ASSERT_TRUE(out) << out.error().message();
        const auto path = photos / (std::string(c.first) + "-Pano.dng");
        EXPECT_EQ((*out)["path"], path.string());
        ASSERT_TRUE(fs::exists(path));
        for (const char* key : {"projection", "used", "fov", "rmsPx", "gains", "crop", "megapixels",
                                "nativeMegapixels", "limit", "width", "height", "id", "path", "bytes"})
            EXPECT_TRUE(out->contains(key)) << key << " in " << zorva::json::dump_text(*out);
        EXPECT_EQ((*out)["used"], Json(c.ids));
        // No projection is passed, so the result must name the one actually used and not the
        // request for an automatic choice.
        EXPECT_NE((*out)["projection"], "auto");
        EXPECT_EQ((*out)["gains"].size(), 3u);
        EXPECT_LT((*out)["rmsPx"].get<double>(), 1.0);
        // Fatal, because the entries of the crop are indexed further down.
        ASSERT_TRUE((*out)["crop"].is_array()) << zorva::json::dump_text(*out);

        const zm::PhotoId made{(*out)["id"].get<std::uint64_t>()};
        const auto* photo = s.library.catalog.find_photo(made);
        ASSERT_TRUE(photo);
        EXPECT_EQ(photo->source.as_file()->path, path.string());
        // The result gives the crop as left, top, width and height, while the catalog stores two
        // corners. A crop of [0.1, 0.2, 0.5, 0.6] must thus be stored as x0 0.1, y0 0.2, x1 0.6,
        // y1 0.8.
        const auto& rect = photo->develop->crop.geometry.rect;
        const auto& crop = (*out)["crop"];
        EXPECT_DOUBLE_EQ(rect.x0, crop[0].get<double>());
        EXPECT_DOUBLE_EQ(rect.y0, crop[1].get<double>());
        EXPECT_DOUBLE_EQ(rect.x1, crop[0].get<double>() + crop[2].get<double>());
        EXPECT_DOUBLE_EQ(rect.y1, crop[1].get<double>() + crop[3].get<double>());
        const auto labels = undo_labels();
        // Guards back() against an empty list and shows that this merge added a step, since in the
        // second case an "Auto Crop" label from the first is already on the stack.
        ASSERT_GE(labels.size(), labels_before + 1);
        EXPECT_EQ(labels.back(), "Auto Crop");
        check_dng(path, *out);
    }
}

// Stitches the same three views a second time by calling the library directly, then compares every
// pixel with the DNG read back. The two may differ by one common factor, which the baseline
// exposure must account for.
TEST_F(PanoLibrary, TheDngHoldsTheStitchersResultTimesItsScale) {
    const auto out = s.execute("merge.panorama", {{"ids", {11, 12, 13}}, {"autoSettings", false}});
    ASSERT_TRUE(out) << out.error().message();
    const auto path = photos / "IMG_0011-Pano.dng";

    const auto library = em::Calls::library();
    std::vector<zmg::Frame> frames;
    for (int k = 0; k < 3; ++k) {
        // Reads the shared originals, whose bytes equal those of photos 11 to 13, in the same
        // order as the ids given to the command.
        auto f = library->load_frame(zorva_test::read_file(views / fmt::format("view_{}.dng", k)), std::nullopt, true);
        ASSERT_TRUE(f) << f.error().message();
        frames.push_back(std::move(*f));
    }
    const auto want = zmg::pano::stitch(std::move(frames), {}, {});
    ASSERT_TRUE(want) << want.error().message();
    const auto back = library->load_frame(zorva_test::read_file(path), std::nullopt, true);
    ASSERT_TRUE(back) << back.error().message();
    // Sizes must agree before the pixels are compared, because the loop below walks both images
    // with one index.
    ASSERT_EQ(back->image.width(), want->image.width());
    ASSERT_EQ(back->image.height(), want->image.height());
    // The -s option prints tag names instead of descriptions, which the pattern below relies on,
    // and -n prints plain numbers. If the tag is absent, match gives "(none)" and std::stod
    // throws, which fails the test.
    const auto tags = oracle("exiftool -n -s -BaselineExposure " + zorva_test::shell_quote(path));
    const double written = std::stod(match(tags, R"(BaselineExposure\s*:\s*(\S+))"));
    // Baseline exposure is in stops, so a sample times two to its power is the brightness meant.
    // If the stitcher says 0 and the file says 1, the scale is 0.5, and a stitched 1.5 must be
    // stored as 0.75.
    const double scale = std::exp2(want->baseline_exposure - written);
    double most = 0, worst = 0;
    for (const auto& p : want->image.pixels()) most = std::max({most, double(p.r), double(p.g), double(p.b)});
    const auto a = want->image.pixels(), b = back->image.pixels();
    for (std::size_t k = 0; k < a.size(); ++k)
        for (const auto& [x, y] : {std::pair{a[k].r, b[k].r}, {a[k].g, b[k].g}, {a[k].b, b[k].b}})
            worst = std::max(worst, std::abs(double(x) * scale - double(y)));
    // 16-bit samples: within a step of 1/65535 of the written white.
    EXPECT_LT(worst, 1.0 / 65535) << "scale " << scale << ", largest " << most;
    // The brightest scaled sample must lie between 0.90 and 1.00, so the written file uses nearly
    // the full range without going past white.
    EXPECT_NEAR(most * scale, 0.95, 0.05);
}

TEST_F(PanoLibrary, ThePreviewIsAPngPillowReads) {
    const zorva_test::TempDir out_dir;
    const auto png = out_dir / "pano.png";
    // Compared again after the command: a preview must leave the catalog exactly as it was, with
    // no photo added.
    const auto before = s.library.catalog.to_snapshot();
    const auto out = s.execute("merge.panorama",
                               {{"ids", {1, 2, 3}}, {"preview", true}, {"autoCrop", true}, {"previewPath", png.string()}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    ASSERT_TRUE(fs::exists(png));
    std::string printed;
    // Image.open reads only the header; im.load() makes Pillow decode all the pixels, so a file
    // with damaged image data fails here too.
    const auto r = zorva_test::run(std::string(zorva_test::PYTHON) +
                                   " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                                   "print(im.format, im.size[0], im.size[1])' " +
                                   zorva_test::shell_quote(png));
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream in(r.output);
    std::string format;
    // Zero to start with, so output that can't be parsed fails the w > h check below.
    int w = 0, h = 0;
    in >> format >> w >> h;
    EXPECT_EQ(format, "PNG");
    EXPECT_LE(std::max(w, h), static_cast<int>(em::PREVIEW_SIZE));
    EXPECT_GT(w, h);  // a row of three views is wide
}

TEST_F(PanoLibrary, TwoPositionsOfThreeBracketsBecomeAnHdrPanorama) {
    const auto out = s.execute("merge.hdrPanorama", {{"ids", {21, 22, 23, 24, 25, 26}}, {"stack", true}});
    ASSERT_TRUE(out) << out.error().message();
    const auto path = photos / "IMG_0021-HDR-Pano.dng";
    EXPECT_EQ((*out)["path"], path.string());
    ASSERT_TRUE(fs::exists(path));
    // The command was given only the six ids, so the bracket length of 3 is something it worked
    // out.
    EXPECT_EQ((*out)["bracket"], 3);
    EXPECT_EQ((*out)["used"], Json({21, 22, 23, 24, 25, 26}));
    // One gain for each position, not for each photo: the six brackets become two merged frames
    // before they are stitched.
    EXPECT_EQ((*out)["gains"].size(), 2u);
    const zm::PhotoId made{(*out)["id"].get<std::uint64_t>()};
    const auto stack = s.library.catalog.stack_of(made);
    ASSERT_TRUE(stack);
    // The six sources and the new panorama.
    EXPECT_EQ(stack->second->photos.size(), 7u);
    check_dng(path, *out);
}

}  // namespace
}  // namespace merge_pano_library
