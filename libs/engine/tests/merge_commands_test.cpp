// Merges in the library over a stand-in merge library: the options read from parameters,
// planning, storing beside the first source without replacing a file, the import in place,
// the stack, the selection and the undo steps, the preview's PNG and the batch of bracket sets;
// and, without the stand-in, every command refusing with the library unchanged.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "merge_fake.h"
#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/cmd/merge/merge.h"
#include "zorva/engine/merge/job.h"
#include "zorva/engine/merge/options.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/merge/merges.h"

namespace merge_commands {
namespace {

namespace fs = std::filesystem;
namespace em = zorva::engine::merge;
namespace zmg = zorva::merge;
namespace zm = zorva::catalog::model;
using Json = nlohmann::json;
using zorva::engine::EngineError;
using zorva::engine::Session;
using zorva::engine::Merges;

TEST(MergeOptions, ReadFromParameters) {
    // Numbers out of range are pulled back instead of refused: boundaryWarp stays within 0 to 100,
    // so 250 gives 100 and -5 gives 0, while 37.5 keeps its fraction. For maxMegapixels both 1000
    // and 0 give 512. A bracket that is negative or not whole reads as 0, and so does a valid one
    // for any command but merge.hdrPanorama.
    const struct {
        const char* name;
        const char* id;
        const char* params;
        // Each row checks only the struct it is about. Flags change only for a real JSON boolean:
        // the text "false" and the number 0 both leave the default in place.
        std::function<void(const em::MergeOptions&, const em::MergeFlags&)> check;
    } cases[] = {
        {"defaults", "merge.hdr", "{}",
         [](const em::MergeOptions& o, const em::MergeFlags& f) {
             // The id merge.hdr with no parameters must equal default-built options, so the
             // default kind is the HDR merge.
             EXPECT_EQ(o, em::MergeOptions{});
             EXPECT_EQ(f, em::MergeFlags{});
         }},
        {"warp_above", "merge.panorama", R"({"boundaryWarp": 250})",
         [](auto& o, auto&) { EXPECT_EQ(o.pano.boundary_warp, 100); }},
        {"warp_below", "merge.panorama", R"({"boundaryWarp": -5})", [](auto& o, auto&) { EXPECT_EQ(o.pano.boundary_warp, 0); }},
        {"warp_text", "merge.panorama", R"({"boundaryWarp": "50"})", [](auto& o, auto&) { EXPECT_EQ(o.pano.boundary_warp, 0); }},
        {"warp_fraction", "merge.panorama", R"({"boundaryWarp": 37.5})",
         [](auto& o, auto&) { EXPECT_EQ(o.pano.boundary_warp, 37.5); }},
        {"megapixels_above", "merge.panorama", R"({"maxMegapixels": 1000})",
         [](auto& o, auto&) { EXPECT_EQ(o.pano.max_megapixels, 512); }},
        {"megapixels_zero", "merge.panorama", R"({"maxMegapixels": 0})",
         [](auto& o, auto&) { EXPECT_EQ(o.pano.max_megapixels, 512); }},
        {"megapixels_asked", "merge.panorama", R"({"maxMegapixels": 20})",
         [](auto& o, auto&) { EXPECT_EQ(o.pano.max_megapixels, 20); }},
        {"bracket_negative", "merge.hdrPanorama", R"({"bracket": -3})", [](auto& o, auto&) { EXPECT_EQ(o.bracket, 0u); }},
        {"bracket_fraction", "merge.hdrPanorama", R"({"bracket": 2.5})", [](auto& o, auto&) { EXPECT_EQ(o.bracket, 0u); }},
        {"bracket_fixed", "merge.hdrPanorama", R"({"bracket": 3})", [](auto& o, auto&) { EXPECT_EQ(o.bracket, 3u); }},
        {"bracket_only_for_hdr_panorama", "merge.hdr", R"({"bracket": 3})",
         [](auto& o, auto&) { EXPECT_EQ(o.bracket, 0u); }},
        {"align_as_text_stays_on", "merge.hdr", R"({"align": "false"})", [](auto& o, auto&) { EXPECT_TRUE(o.align); }},
        {"align_off", "merge.hdr", R"({"align": false})", [](auto& o, auto&) { EXPECT_FALSE(o.align); }},
        {"auto_settings_as_number_stays_on", "merge.hdr", R"({"autoSettings": 0})",
         [](auto&, auto& f) { EXPECT_TRUE(f.auto_settings); }},
        {"flags", "merge.hdr", R"({"autoSettings": false, "stack": true, "showOverlay": true})",
         [](auto&, auto& f) { EXPECT_EQ(f, (em::MergeFlags{false, true, true})); }},
        {"names", "merge.panorama",
         R"({"deghost": "high", "projection": {"cylindrical": null}, "autoCrop": true, "fillEdges": true})",
         [](auto& o, auto&) {
             // A name may come as plain text or as an object with that name as its one key and
             // null as its value, so {"cylindrical": null} reads like "cylindrical".
             EXPECT_EQ(o.kind, em::MergeKind::Panorama);
             EXPECT_EQ(o.deghost, zmg::Deghost::High);
             EXPECT_EQ(o.pano.projection, zmg::Projection::Cylindrical);
             EXPECT_TRUE(o.pano.auto_crop);
             EXPECT_TRUE(o.pano.fill_edges);
         }},
        {"deghost_object", "merge.hdr", R"({"deghost": {"medium": null}})",
         [](auto& o, auto&) { EXPECT_EQ(o.deghost, zmg::Deghost::Medium); }},
        {"any_other_id_is_hdr_panorama", "merge.dialog", "{}",
         [](auto& o, auto&) { EXPECT_EQ(o.kind, em::MergeKind::HdrPanorama); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = em::parse(c.id, zorva::json::parse_text(c.params));
        // This ends the whole test, not just the row, since the checks below would read a result
        // that is not there.
        ASSERT_TRUE(read) << read.error().message();
        c.check(read->first, read->second);
    }
}

TEST(MergeOptions, BadNamesAreInvalidParametersOfTheCommand) {
    // Names are strict where numbers and flags are lenient. An object with two keys, with none, or
    // with a value other than null is refused, as is a number, and the case of letters counts.
    const struct {
        const char* id;
        const char* params;
        // Only the start of the message is compared. A row whose text stops at the colon leaves
        // the rest of the wording open, while the "Medium" row fixes it up to the list of accepted
        // names.
        const char* start;
    } cases[] = {
        {"merge.hdr", R"({"deghost": "extreme"})", "invalid parameters for `merge.hdr`: deghost: "},
        {"merge.hdr", R"({"deghost": {"low": 1, "high": 2}})", "invalid parameters for `merge.hdr`: deghost: "},
        {"merge.hdr", R"({"deghost": {"medium": {}}})", "invalid parameters for `merge.hdr`: deghost: invalid type"},
        {"merge.hdr", R"({"deghost": {}})", "invalid parameters for `merge.hdr`: deghost: "},
        {"merge.hdr", R"({"deghost": 2})", "invalid parameters for `merge.hdr`: deghost: "},
        {"merge.hdr", R"({"deghost": "Medium"})",
         "invalid parameters for `merge.hdr`: deghost: unknown variant `Medium`, expected one of `none`, `low`, "
         "`medium`, `high`"},
        // Read whatever the kind, so it fails an HDR merge too.
        {"merge.hdr", R"({"projection": 3})", "invalid parameters for `merge.hdr`: projection: "},
        {"merge.panorama", R"({"projection": "fisheye"})", "invalid parameters for `merge.panorama`: projection: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const auto read = em::parse(c.id, zorva::json::parse_text(c.params));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code(), EngineError::Code::BadParams);
        EXPECT_TRUE(read.error().message().starts_with(c.start)) << read.error().message();
    }
}

TEST(MergeCommands, TableEntries) {
    const auto specs = zorva::engine::cmd::merge::specs();
    // The loop below indexes four entries, so a wrong count has to stop the test here.
    ASSERT_EQ(specs.size(), 4u);
    const struct {
        const char* id;
        const char* label;
        std::vector<std::string_view> menu;
    } want[] = {
        {"merge.hdr", "HDR Merge", {}},
        {"merge.panorama", "Panorama Merge", {}},
        {"merge.hdrPanorama", "HDR Panorama Merge", {}},
        {"merge.hdrBatch", "HDR for Each Bracket Set", {"Photo", "Photo Merge"}},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(specs[i].id, want[i].id);
        EXPECT_EQ(specs[i].label, want[i].label);
        // The menu path is copied into a vector so that it can be compared as a whole; only the
        // batch command has one.
        EXPECT_EQ(std::vector<std::string_view>(specs[i].menu.begin(), specs[i].menu.end()), want[i].menu);
        EXPECT_FALSE(specs[i].shortcut);
        EXPECT_TRUE(specs[i].record);
        EXPECT_FALSE(specs[i].by_ids);
        // Compares the function's address, so all four commands must share this one check and not
        // merely agree in their answers.
        EXPECT_EQ(specs[i].enabled, &zorva::engine::cmd::merge::can_merge);
    }
    // This text tells callers the defaults, so it has to change together with the parser, which
    // turns align and autoSettings on when they are absent.
    EXPECT_EQ(specs[0].params,
              "{ids?, align=true, deghost=none|low|medium|high, autoSettings=true, stack=false, preview=false, "
              "showOverlay=false, previewPath?}");
}

// A library on disk with source files that the stand-in reads as frames.
class MergeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(library.path(), false));
        s.merge_calls = fake.calls();
        // Odd ids are exposed at 0 EV and even ids at -2 EV, all at the same size, so 1 with 2 and
        // 3 with 4 each make a bracket of two.
        for (std::uint64_t i = 1; i <= 4; ++i) add_source(i, i % 2 ? "ev=0 w=48 h=32" : "ev=-2 w=48 h=32");
    }

    // The zeros in the name are fixed text, not padding, so ids of one digit give names like
    // IMG_0003.CR3.
    void add_source(std::uint64_t id, const std::string& text) {
        const auto path = photos / fmt::format("IMG_000{}.CR3", id);
        // The bytes go to disk first because a merge reads its frames from the file that the
        // photo's source points to.
        zorva_test::write_file(path, merge_fake::photo_bytes(text));
        auto p = samples::photo(id);
        p.source = zm::Source::file(path.string());
        p.file_name = path.filename().string();
        samples::add(s, std::move(p));
    }

    // Labels run from the oldest step to the newest, so a test can check the order of the steps as
    // well as their number.
    std::vector<std::string> undo_labels() const {
        std::vector<std::string> out;
        for (const auto& step : s.library.stacks.undo) out.push_back(step.label);
        return out;
    }

    // Members are destroyed in reverse order, so the directories are declared first to outlive the
    // session that works in them.
    zorva_test::TempDir library, photos;
    std::unique_ptr<Session> session = std::make_unique<Session>(Session().with_fs());
    // Bound to the session above, so it has to be declared after it.
    Session& s = *session;
    merge_fake::Fake fake;
};

TEST_F(MergeLibrary, HdrIsStoredBesideTheFirstSourceImportedStackedAndSelected) {
    // The selection differs from the ids passed on purpose: the ids decide what is merged, and the
    // selection must afterwards be replaced by the new photo alone.
    s.library.view.selection = {zm::PhotoId{3}, zm::PhotoId{4}};
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}, {"stack", true}});
    ASSERT_TRUE(out) << out.error().message();
    const auto path = photos / "IMG_0001-HDR.dng";
    EXPECT_EQ((*out)["path"], path.string());
    // The size in the answer must be that of the finished file on disk.
    EXPECT_EQ((*out)["bytes"], fs::file_size(path));
    const zm::PhotoId made{(*out)["id"].get<std::uint64_t>()};
    const auto* photo = s.library.catalog.find_photo(made);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->source.as_file()->path, path.string());  // imported where it was written
    EXPECT_EQ(s.library.view.selection, std::vector<zm::PhotoId>{made});
    EXPECT_EQ(s.library.view.active, made);
    const auto stack = s.library.catalog.stack_of(made);
    ASSERT_TRUE(stack);
    // The merged photo comes first in the stack and the sources follow in the order of the merge.
    EXPECT_EQ(stack->second->photos, (std::vector<zm::PhotoId>{made, zm::PhotoId{1}, zm::PhotoId{2}}));
    // Import, stack and automatic settings are separate undo steps, so each can be taken back
    // without losing the one before. Automatic settings were not asked for here; they are on by
    // default.
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Add 1 Photo", "Stack with Sources", "Auto"}));
    EXPECT_EQ(fake.written->metadata.description, "Merged from IMG_0001.CR3, IMG_0002.CR3");
    for (const char* key : {"reference", "ev", "alignment", "width", "height"}) EXPECT_TRUE(out->contains(key)) << key;
}

TEST_F(MergeLibrary, OnlyTheImportIsAStepWithoutStackSettingsOrCrop) {
    // Stacking is off unless asked for, so switching off the automatic settings leaves the import
    // as the only step.
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}, {"autoSettings", false}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Add 1 Photo"}));
    EXPECT_FALSE(s.library.catalog.stack_of(zm::PhotoId{(*out)["id"].get<std::uint64_t>()}));
    EXPECT_FALSE(fake.written->metadata.description);
}

TEST_F(MergeLibrary, PanoramaCropIsTheLastStep) {
    // The box is a corner with a width and a height, while the crop rectangle holds two corners:
    // 0.1 + 0.6 gives x1 = 0.7 and 0.2 + 0.5 gives y1 = 0.7.
    fake.crop = zmg::CropBox{0.1, 0.2, 0.6, 0.5};
    const auto out = s.execute("merge.panorama", {{"ids", {1, 2}}, {"stack", true}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["path"], (photos / "IMG_0001-Pano.dng").string());
    // The crop gets its own step at the end, so one undo removes it and keeps the automatic
    // settings.
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Add 1 Photo", "Stack with Sources", "Auto", "Auto Crop"}));
    const auto* photo = s.library.catalog.find_photo(zm::PhotoId{(*out)["id"].get<std::uint64_t>()});
    const auto& rect = photo->develop->crop.geometry.rect;
    EXPECT_DOUBLE_EQ(rect.x0, 0.1);
    EXPECT_DOUBLE_EQ(rect.y0, 0.2);
    EXPECT_DOUBLE_EQ(rect.x1, 0.7);
    EXPECT_DOUBLE_EQ(rect.y1, 0.7);
}

TEST_F(MergeLibrary, TakenNamesAreSkippedAndNeverReplaced) {
    // Takes the first name the merge would pick, so it has to move on to the one ending in -2.
    const auto first = photos / "IMG_0001-HDR.dng";
    zorva_test::write_text(first, "someone else's file");
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["path"], (photos / "IMG_0001-HDR-2.dng").string());
    EXPECT_EQ(zorva_test::read_text(first), "someone else's file");
}

TEST_F(MergeLibrary, AFileMadeAtTheNameBetweenCheckAndWriteStaysAsItIs) {
    const auto first = photos / "IMG_0001-HDR.dng";
    auto calls = std::make_shared<zorva::fsx::FileCalls>(zorva::fsx::FileCalls::system());
    // A second copy, captured by value below. The replacement calls the real rename through it;
    // going through calls would make it call itself.
    const auto system = *calls;
    bool raced = false;
    calls->rename_no_replace = [&, system](const fs::path& from, const fs::path& to) {
        // The other file appears just before the rename, when any earlier check has already found
        // the name free. The flag limits this to one time, and the comparison lets renames to
        // other names through untouched.
        if (!raced && to == first) {
            raced = true;
            zorva_test::write_text(first, "made meanwhile");
        }
        // With the name now taken, this rename has to fail instead of replacing the file, and the
        // merge then tries the next name.
        return system.rename_no_replace(from, to);
    };
    s.merge_place = calls;
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}});
    ASSERT_TRUE(out) << out.error().message();
    // Shows that the merge really went through this call; otherwise the remaining checks could
    // pass without a race.
    EXPECT_TRUE(raced);
    EXPECT_EQ(zorva_test::read_text(first), "made meanwhile");
    EXPECT_EQ((*out)["path"], (photos / "IMG_0001-HDR-2.dng").string());
}

// The same merge again writes the same bytes, which the import finds in the library: the
// message names the new file, which stays, and why, with the photo it matches; the second
// time that photo lies in Recently Deleted, and the import brings it back.
TEST_F(MergeLibrary, ADngAlreadyInTheLibraryIsNamedWithThePhotoItMatches) {
    const auto made = s.execute("merge.hdr", {{"ids", {1, 2}}});
    ASSERT_TRUE(made) << made.error().message();
    const zm::PhotoId merged{(*made)["id"].get<std::uint64_t>()};
    const auto first = photos / "IMG_0001-HDR.dng";
    // The steps build on each other. Each leaves its written file behind, so the first takes the
    // name ending in -2 and the second the one ending in -3.
    const struct {
        const char* name;
        bool first_deleted;
        fs::path written;
        std::string why;
    } steps[] = {
        {"in_the_library", false, photos / "IMG_0001-HDR-2.dng",
         "the library already has this picture as " + first.string()},
        {"in_recently_deleted", true, photos / "IMG_0001-HDR-3.dng",
         "the library already had this picture as " + first.string() + ", in Recently Deleted; it is restored"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Only the second step deletes the earlier merged photo, which changes the reason given
        // and makes the import restore it.
        if (step.first_deleted) ASSERT_TRUE(s.library.catalog.apply(zorva::catalog::ops::SetDeleted{merged, true}));
        // Counted after the deletion. The restore in the second step must not change the number,
        // so photos() counts deleted photos too.
        const auto before = s.library.catalog.photos().size();
        const auto again = s.execute("merge.hdr", {{"ids", {1, 2}}});
        ASSERT_FALSE(again);
        // The failed import is listed as a pair of path and reason, each written as a JSON string
        // with its quotes and escapes.
        EXPECT_EQ(again.error().message(),
                  fmt::format("the merged file {} could not be imported: [({}, {})]", step.written.string(),
                              zorva::json::dump_text(Json(step.written.string())), zorva::json::dump_text(Json(step.why))));
        EXPECT_TRUE(fs::exists(step.written));
        EXPECT_EQ(s.library.catalog.photos().size(), before);
    }
    // The command answered with an error, yet the photo it matched is back out of Recently
    // Deleted.
    EXPECT_FALSE(s.library.catalog.find_photo(merged)->deleted);
}

TEST_F(MergeLibrary, PlanningRefusals) {
    // A photo without a file behind it, for the row that checks which refusal comes first.
    auto demo = samples::photo(9);
    demo.source = zm::Source::demo(2);
    demo.file_name = "Harbour.jpg";
    samples::add(s, demo);
    // The least number of photos depends on the kind: 2 for HDR and 4 for an HDR panorama. The row
    // with the single demo photo breaks two rules at once, and the demo message has to win over
    // the count.
    const struct {
        const char* name;
        std::vector<zm::PhotoId> ids;
        em::MergeKind kind;
        const char* error;
    } cases[] = {
        {"one_photo", {zm::PhotoId{1}}, em::MergeKind::Hdr, "select at least 2 photos to merge"},
        {"none", {}, em::MergeKind::Hdr, "select at least 2 photos to merge"},
        {"three_for_hdr_panorama", {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}}, em::MergeKind::HdrPanorama,
         "select at least 4 photos to merge"},
        {"demo_before_the_count", {zm::PhotoId{9}}, em::MergeKind::Hdr,
         "Harbour.jpg is a demo photo; Photo Merge needs photo files"},
        {"missing", {zm::PhotoId{1}, zm::PhotoId{99}}, em::MergeKind::Hdr, "no such photo PhotoId(99)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        em::MergeOptions options;
        options.kind = c.kind;
        // Calls the planner directly, so a refusal arrives without the command's prefix and
        // nothing is merged.
        const auto job = Merges{s}.plan(options, {}, c.ids, false);
        ASSERT_FALSE(job);
        EXPECT_EQ(job.error().message(), c.error);
    }
    em::MergeOptions options;
    // Passed in reverse, to show that sources keep the caller's order and not the catalog's. The
    // order matters because the first source decides where the result is stored and what it is
    // called.
    const zm::PhotoId ids[] = {zm::PhotoId{2}, zm::PhotoId{1}};
    // The flags stand in the order automatic settings, stack, overlay. The final true asks for a
    // preview, which sets the job's preview size.
    const auto job = Merges{s}.plan(options, {false, true, true}, ids, true);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->preview, em::PREVIEW_SIZE);
    EXPECT_EQ(job->sources[0].second, (photos / "IMG_0002.CR3").string());
    EXPECT_FALSE(job->auto_settings);
    EXPECT_TRUE(job->stack);
    EXPECT_TRUE(job->show_overlay);
}

TEST_F(MergeLibrary, PreviewAnswersWithTheReportAndAPngPillowOpens) {
    // A preview must leave no trace in the library, so the whole catalog is compared before and
    // after.
    const auto before = s.library.catalog.to_snapshot();
    const zorva_test::TempDir out_dir;
    const auto png = out_dir / "preview.png";
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}, {"preview", true}, {"previewPath", png.string()}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ((*out)["previewPath"], png.string());
    ASSERT_TRUE(out->contains("previewSize"));
    EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    EXPECT_FALSE(fs::exists(photos / "IMG_0001-HDR.dng"));
    std::string printed;
    // Pillow decodes the file on its own, so the check does not rest on the engine's own PNG code.
    // The single quotes keep the script as one argument for the shell, and the path follows as
    // sys.argv[1].
    ASSERT_TRUE(zorva_test::run_python(
        "-c", "'import sys; from PIL import Image; im = Image.open(sys.argv[1]); print(im.mode, *im.size)' " +
                  png.string(),
        printed));
    // Pillow reports width before height, so previewSize must list them in that order too.
    EXPECT_EQ(printed, fmt::format("RGBA {} {}\n", (*out)["previewSize"][0].get<int>(), (*out)["previewSize"][1].get<int>()));
}

TEST_F(MergeLibrary, PreviewPathIsRefusedForAnOriginalAndTheLibrarysFiles) {
    const std::string original = (photos / "IMG_0003.CR3").string();
    for (const auto& path : {original, (library / "catalog.snap").string()}) {
        SCOPED_TRACE(path);
        // The snapshot may not have been written yet, so its presence is noted first. A refused
        // path must be neither created nor changed, whichever case applies.
        const bool existed = fs::exists(path);
        const auto bytes = existed ? zorva_test::read_file(path) : std::vector<std::uint8_t>{};
        const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}, {"preview", true}, {"previewPath", path}});
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().code(), EngineError::Code::BadParams);
        // Only the prefix is fixed, since the two paths may be refused for different reasons.
        EXPECT_TRUE(out.error().message().starts_with("invalid parameters for `merge.hdr`: ")) << out.error().message();
        EXPECT_EQ(fs::exists(path), existed);
        if (existed) EXPECT_EQ(zorva_test::read_file(path), bytes);
    }
}

TEST_F(MergeLibrary, PreviewGivenAsTextIsARealMerge) {
    // The text "true" is not a JSON boolean, so preview keeps its default of false and the command
    // writes and imports a file.
    const auto out = s.execute("merge.hdr", {{"ids", {1, 2}}, {"preview", "true"}});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_TRUE(out->contains("id"));
    EXPECT_FALSE(out->contains("previewSize"));
}

TEST_F(MergeLibrary, BatchMergesEachBracketSetAndReportsTheOneThatFails) {
    const zm::PhotoId first[] = {zm::PhotoId{1}, zm::PhotoId{2}};
    const zm::PhotoId second[] = {zm::PhotoId{3}, zm::PhotoId{4}};
    // Stacks each pair first, so the batch finds its bracket sets from the stacks.
    for (const auto& set : {std::span<const zm::PhotoId>(first), std::span<const zm::PhotoId>(second)}) {
        auto group = s.library.catalog.group_ops(set[0], set, false);
        ASSERT_TRUE(group);
        ASSERT_TRUE(s.commit("Group", std::move(*group)));
    }
    // Removed only after the stacks exist, so the second set is still found and then fails when
    // its frame is read.
    fs::remove(photos / "IMG_0004.CR3");
    const auto out = s.execute("merge.hdrBatch", {{"ids", {1, 2, 3, 4}}, {"autoSettings", false}});
    // One failed set does not fail the command: it is listed with its photos and error, and the
    // set that worked stays merged.
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_EQ((*out)["merged"].size(), 1u);
    EXPECT_EQ((*out)["merged"][0]["path"], (photos / "IMG_0001-HDR.dng").string());
    ASSERT_EQ((*out)["failed"].size(), 1u);
    EXPECT_EQ((*out)["failed"][0]["photos"], zorva::json::parse_text("[3, 4]"));
    EXPECT_NE((*out)["failed"][0]["error"].get<std::string>().find("IMG_0004.CR3"), std::string::npos)
        << (*out)["failed"][0];
}

TEST_F(MergeLibrary, BatchWithoutBracketSetsIsRefused) {
    // Photos 1 and 2 are in no stack here, and the command does not take them for a bracket by
    // capture time either, so there is nothing to merge.
    const auto out = s.execute("merge.hdrBatch", {{"ids", {1, 2}}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(),
              "invalid parameters for `merge.hdrBatch`: no bracket sets among these photos: select stacks, or photos "
              "taken less than a second apart at different exposures");
}

// The sources are smooth gradients, which the stitcher finds nothing to match in.
TEST_F(MergeLibrary, WithTheMergeLibraryPanoramasThatDoNotOverlapRefuseAndNothingChanges) {
    s.merge_calls = nullptr;
    const zm::PhotoId set[] = {zm::PhotoId{1}, zm::PhotoId{2}};
    auto group = s.library.catalog.group_ops(set[0], set, false);
    ASSERT_TRUE(group);
    ASSERT_TRUE(s.commit("Group", std::move(*group)));
    // Taken after the stack is committed, so only changes made by the merges below would show.
    const auto before = s.library.catalog.to_snapshot();
    const struct {
        const char* id;
        Json params;
        const char* error;
    } cases[] = {
        {"merge.panorama", {{"ids", {1, 2}}}, "the photos don't overlap enough to be stitched"},
        {"merge.hdrPanorama", {{"ids", {1, 2, 3, 4}}}, "the photos don't overlap enough to be stitched"},
        {"merge.panorama", {{"ids", {1, 2}}, {"preview", true}},
         "invalid parameters for `merge.panorama`: the photos don't overlap enough to be stitched"},
        {"merge.hdrPanorama", {{"ids", {1, 2, 3, 4}}, {"preview", true}},
         "invalid parameters for `merge.hdrPanorama`: the photos don't overlap enough to be stitched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto out = s.execute(c.id, c.params);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), c.error);
    }
    EXPECT_EQ(s.library.catalog.to_snapshot(), before);
    // Only the four sources may remain, so a refused merge leaves neither a DNG nor a temporary
    // file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(photos.path()), fs::directory_iterator()), 4);
}

TEST(MergeCommandsEnabled, DisabledBelowTwoPhotosEvenByIds) {
    Session s;
    samples::add(s, samples::photo(1));
    // Naming the photo by id does not get past the availability check, which looks at how many
    // photos the library holds. The call is therefore refused as unavailable, before the planner
    // could complain about the number of sources.
    const auto out = s.execute("merge.panorama", {{"ids", {1}}});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().code(), EngineError::Code::Unavailable);
    EXPECT_EQ(out.error().message(), "command `merge.panorama` is not available right now: the library has fewer than 2 photos");
    // One more photo in the library is enough; can_merge needs neither a selection nor files on
    // disk.
    samples::add(s, samples::photo(2));
    EXPECT_TRUE(zorva::engine::cmd::merge::can_merge(s));
}

}  // namespace
}  // namespace merge_commands
