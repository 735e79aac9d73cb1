// Every spot and red-eye command that stores something, on a library in a folder: one undo
// step under its label and one record of the log, undo and redo bringing the documents back,
// and the library read again holding the edit. Failures and selecting write nothing, and the
// selected spot goes when another photo becomes active.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "shared_tools.h"
#include "spot_pictures.h"
#include "undo_disk_samples.h"
#include "zorva/engine/library/opening.h"

namespace {

using namespace spot_pictures;
using namespace undo_disk;
namespace zc = zorva::catalog;
namespace zo = zorva::catalog::ops;

// A sky with soft dark discs and a photo of two faces, drawn once for the file.
class SpotUndoOnDisk : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the suite's first test, so the tests share the two
    // pictures while each library gets a folder of its own. The members it fills are static
    // because a static function has no fixture object to put them in.
    static void SetUpTestSuite() {
        scratch_ = new develop_pictures::Scratch();
        // The 3000 by 2000 here and the 2400 by 1600 of the faces have to match the width and
        // height that open_with gives photo 1.
        ask("dust " + scratch_->path("sky.png") + " 3000 2000");
        const auto drawn = ask("faces " + scratch_->path("faces.png") + " 2400 1600");
        faces_ = new std::vector<fd::Face>();
        for (int f = 0; f < 2; ++f) {
            const auto& box = drawn.at("face" + std::to_string(f));
            const auto& marks = drawn.at("marks" + std::to_string(f));
            fd::Face face;
            // Boxes and landmarks come in pixels and are kept as fractions of the picture: pixel
            // (1200, 400) becomes (0.5, 0.25). The marks are one flat list of x, y pairs, so
            // landmark 2 is read from indices 4 and 5.
            face.box = {box[0] / 2400, box[1] / 1600, box[2] / 2400, box[3] / 1600};
            for (std::size_t i = 0; i < 5; ++i) face.landmarks[i] = {marks[2 * i] / 2400, marks[2 * i + 1] / 1600};
            faces_->push_back(face);
        }
    }
    static void TearDownTestSuite() {
        delete scratch_;
        delete faces_;
    }

    // Photo 1 (the drawn picture, three spots and a human and a pet eye) and photo 2 in a
    // library in `dir`, photo 1 active and selected; the detector answering the two faces.
    static void open_with(Session& s, const std::filesystem::path& dir, bool faces_picture,
                          std::vector<ds::Spot> spots = {spot_at(0.2, 0.3), spot_at(0.5, 0.5, Point{0.05, 0}),
                                                         spot_at(0.7, 0.6)},
                          std::vector<ds::RedEye> eyes = {eye_at(0.4, 0.4), eye_at(0.6, 0.4, true)}) {
        // A failing ASSERT returns from this helper alone, not from the test that called it, and
        // it compiles here because the helper returns void.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir, false));
        const std::uint32_t w = faces_picture ? 2400 : 3000, h = faces_picture ? 1600 : 2000;
        auto p = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(scratch_->path(faces_picture ? "faces.png" : "sky.png")),
                                   "1.png", "PNG", w, h, "2026-09-28T09:30:00");
        // The settings are changed on a copy and wrapped again, rather than through the shared
        // object the photo holds.
        auto doc = *p.develop;
        doc.spots = std::move(spots);
        doc.red_eye() = std::move(eyes);
        p.develop = zm::SharedSettings(std::move(doc));
        zo::Batch add;
        add.ops.push_back(zo::AddPhoto{std::move(p)});
        add.ops.push_back(zo::AddPhoto{samples::photo(2)});
        // The tests expect exactly one undo step after one command, so this setup must leave none
        // on the stack.
        ASSERT_TRUE(s.apply_system(zc::Op(std::move(add))));
        // Saved before a test counts log records or reads the log's bytes, so the setup's own
        // writes are not taken for the command's.
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
        // The commands name no photo and work on the active one, so photo 1 has to be active
        // before any of them runs.
        s.library.view.active = zm::PhotoId{1};
        s.library.view.selection = {zm::PhotoId{1}};
        s.faces.detector = std::make_shared<FixedFaces>(*faces_);
    }

private:
    static inline develop_pictures::Scratch* scratch_ = nullptr;
    static inline std::vector<fd::Face>* faces_ = nullptr;
};

// Each row runs in a fresh library. The state is captured just before the command, compared after
// it, taken through undo and redo, and compared again once the folder is reopened.
TEST_F(SpotUndoOnDisk, EveryCommandIsOneStepAndOneRecord) {
    const struct {
        const char* name;
        const char* id;
        // A row without an index works on the selected spot: "update" moves spot 1 because
        // selected_before is 1. The catchlight rows name eye 1, the pet eye, since a human eye
        // refuses a catchlight.
        json params;
        const char* label;
        bool faces_picture;
        // Indices count from 0, and photo 1 starts with spots 0 to 2, so an added spot is selected
        // as 3. Deleting spot 0 while 2 is selected gives 1, the same spot one place lower. The
        // finding and red-eye rows leave the selection as it was.
        std::optional<std::size_t> selected_before, selected_after;
    } rows[] = {
        {"add_heal", "spot.add", {{"mode", "heal"}, {"points", {{0.3, 0.7}}}}, "Remove", false, 0, 3},
        {"add_clone", "spot.add", {{"mode", "clone"}, {"points", {{0.3, 0.7}}}, {"source", {0.1, 0}}}, "Remove", false,
         std::nullopt, 3},
        {"add_fill", "spot.add", {{"mode", "fill"}, {"points", {{0.3, 0.7}, {0.32, 0.7}}}}, "Remove", false, 1, 3},
        {"update", "spot.update", {{"move", {0.01, 0.02}}, {"size", 0.05}}, "Edit Spot", false, 1, 1},
        {"refresh_source", "spot.refreshSource", {{"index", 0}}, "Refresh Source", false, 2, 2},
        {"delete", "spot.delete", {{"index", 0}}, "Delete Spot", false, 2, 1},
        {"find_dust", "spot.findDust", json::object(), "Find Dust Spots", false, 1, 1},
        {"find_blemishes", "spot.findBlemishes", json::object(), "Find Blemishes", true, 1, 1},
        {"red_eye", "redeye.add", {{"center", {0.45, 0.4}}}, "Red Eye", false, std::nullopt, std::nullopt},
        {"pet_eye", "redeye.add", {{"center", {0.45, 0.4}}, {"pet", true}}, "Pet Eye", false, 1, 1},
        {"catchlight", "redeye.catchlight", {{"index", 1}}, "Catchlight", false, 1, 1},
        {"catchlight_off", "redeye.catchlight", {{"index", 1}, {"on", false}, {"offset", {0.2, 0.2}}}, "Catchlight",
         false, 1, 1},
        {"delete_red_eye", "redeye.delete", {{"index", 0}}, "Delete Red Eye", false, 1, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The folder and the two results are declared outside the inner block, so they outlive the
        // session, which ends with that block before the library is opened again.
        zorva_test::TempDir dir;
        ds::DevelopSettings after_doc;
        History after;
        {
            auto s = Session().with_fs();
            open_with(s, dir.path(), r.faces_picture);
            // The catchlight turned off needs one to be there.
            if (std::string_view(r.name) == "catchlight_off") {
                ok(s, "redeye.catchlight", {{"index", 1}});
                // Switching the catchlight on made a step of its own. Clearing it and saving puts
                // the count back to zero, so the row still sees one step for the command under
                // test.
                s.library.stacks.undo.clear();
                ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
            }
            s.library.active_spot = r.selected_before;
            // Taken after the catchlight preparation, so that both the undone state and the record
            // count are measured from the command alone.
            const auto before = history_of(s, 1);
            const auto before_doc = develop_samples::doc(s, 1);
            const auto logged = records(dir.path());
            const auto journal = s.command_journal().size();

            ok(s, r.id, r.params);
            EXPECT_EQ(s.library.active_spot, r.selected_after);
            ASSERT_EQ(s.library.stacks.undo.size(), 1u);
            EXPECT_EQ(s.library.stacks.undo.back().label, r.label);
            EXPECT_EQ(records(dir.path()), logged + 1);
            EXPECT_EQ(s.command_journal().size(), journal + 1);
            // The helper hands back the document first and the history second; these are what the
            // reopened library is compared with.
            std::tie(after_doc, after) = expect_one_step_undone_and_redone(s, before_doc, before);
        }
        expect_reopened_as(dir.path(), after_doc, after);
    }
}

// Between beginInteraction and endInteraction the commands change the document but add no undo
// step and no history step. The end stores them together under the label given at the start.
TEST_F(SpotUndoOnDisk, ADragOfASpotIsOneStepAtItsEnd) {
    zorva_test::TempDir dir;
    auto s = Session().with_fs();
    open_with(s, dir.path(), false);
    const auto before = history_of(s, 1);
    const auto logged = records(dir.path());
    ok(s, "develop.beginInteraction", {{"label", "Move Spot"}});
    // The move is relative to where the spot is now, so three moves of 0.01 take x from 0.2 to
    // 0.23.
    for (int i = 0; i < 3; ++i) ok(s, "spot.update", {{"index", 0}, {"move", {0.01, 0}}});
    // A command of another kind inside the same interaction joins the same step, which keeps the
    // label "Move Spot".
    ok(s, "redeye.catchlight", {{"index", 1}});
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(history_of(s, 1).steps, before.steps);
    ok(s, "develop.endInteraction", json::object());
    ASSERT_EQ(s.library.stacks.undo.size(), 1u);
    EXPECT_EQ(s.library.stacks.undo.back().label, "Move Spot");
    EXPECT_EQ(records(dir.path()), logged + 1);
    // Compared with a tolerance because adding 0.01 three times in floating point need not give
    // exactly 0.23.
    EXPECT_NEAR(spots_of(s)[0].points[0].x, 0.23, 1e-12);
    ok(s, "edit.undo", json::object());
    // One undo takes back the three moves and the catchlight together.
    EXPECT_EQ(history_of(s, 1), before);
}

TEST_F(SpotUndoOnDisk, FailuresAndSelectingWriteNothing) {
    // The photo starts at the limit, so one more spot is refused. The hundred eyes below do the
    // same for redeye.add, their x running from 0.2 to 0.695.
    const auto thousand = spot_row(1000);
    std::vector<ds::RedEye> hundred;
    for (int i = 0; i < 100; ++i) hundred.push_back(eye_at(0.2 + 0.005 * i, 0.5));
    const struct {
        const char* name;
        std::vector<ds::Spot> spots;
        std::vector<ds::RedEye> eyes;
        // Also the value expected afterwards: a failed command must leave the selection alone. The
        // refresh row selects spot 0, so its failure does not come from a missing selection.
        std::optional<std::size_t> selected;
        bool detector;
        const char* id;
        json params;
    } rows[] = {
        {"add_past_a_thousand", thousand, {}, std::nullopt, true, "spot.add", {{"points", {{0.5, 0.5}}}}},
        {"add_without_points", {spot_at(0.5, 0.5)}, {}, std::nullopt, true, "spot.add", {{"mode", "heal"}}},
        {"add_unknown_mode", {spot_at(0.5, 0.5)}, {}, std::nullopt, true, "spot.add",
         {{"mode", "patch"}, {"points", {{0.5, 0.5}}}}},
        {"update_nothing_selected", {spot_at(0.5, 0.5)}, {}, std::nullopt, true, "spot.update", {{"size", 0.1}}},
        {"refresh_where_nothing_fits", {spot_at(0.5, 0.5, Point{0.1, 0}, 0.25)}, {}, 0, true, "spot.refreshSource",
         json::object()},
        {"delete_past_the_end", {spot_at(0.5, 0.5)}, {}, std::nullopt, true, "spot.delete", {{"index", 1}}},
        {"select_past_the_end", {spot_at(0.5, 0.5)}, {}, 0, true, "spot.select", {{"index", 1}}},
        {"blemishes_without_detector", {}, {}, std::nullopt, false, "spot.findBlemishes", json::object()},
        {"hundred_and_first_eye", {}, hundred, std::nullopt, true, "redeye.add", {{"center", {0.5, 0.5}}}},
        {"catchlight_on_a_human_eye", {}, {eye_at(0.5, 0.5)}, std::nullopt, true, "redeye.catchlight", {{"index", 0}}},
        {"delete_no_such_eye", {}, {eye_at(0.5, 0.5)}, std::nullopt, true, "redeye.delete", {{"index", 1}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        zorva_test::TempDir dir;
        auto s = Session().with_fs();
        open_with(s, dir.path(), false, r.spots, r.eyes);
        // open_with installs a detector each time, so the row that needs none takes it away
        // afterwards.
        if (!r.detector) s.faces.detector.reset();
        s.library.active_spot = r.selected;
        const auto before = develop_samples::doc(s, 1);
        // The bytes are compared, not the number of records, so a rewrite that kept the count
        // would show as well.
        const auto bytes = log_bytes(dir.path());
        fails(s, r.id, r.params);
        EXPECT_EQ(develop_samples::doc(s, 1), before);
        EXPECT_EQ(s.library.active_spot, r.selected);
        EXPECT_TRUE(s.library.stacks.undo.empty());
        EXPECT_EQ(log_bytes(dir.path()), bytes);
    }
    // Selecting, and finding with "add" false, make no step either.
    zorva_test::TempDir dir;
    auto s = Session().with_fs();
    open_with(s, dir.path(), false);
    const auto bytes = log_bytes(dir.path());
    EXPECT_EQ(ok(s, "spot.select", {{"index", 2}}), (json{{"activeSpot", 2}}));
    // Without an index the command clears the selection and answers null.
    EXPECT_EQ(ok(s, "spot.select", json::object()), (json{{"activeSpot", nullptr}}));
    // The answer must list spots, which shows that the search ran and found some even though
    // nothing was stored.
    EXPECT_FALSE(ok(s, "spot.findDust", {{"add", false}})["spots"].empty());
    EXPECT_TRUE(s.library.stacks.undo.empty());
    EXPECT_EQ(log_bytes(dir.path()), bytes);
}

TEST_F(SpotUndoOnDisk, TheSelectedSpotGoesWithAnotherActivePhoto) {
    zorva_test::TempDir dir;
    auto s = Session().with_fs();
    open_with(s, dir.path(), false);
    const struct {
        const char* name;
        const char* id;
        json params;
    } changes[] = {
        {"select", "library.select", {{"ids", {2}}}},
        {"next", "library.next", json::object()},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // The row before left photo 2 active, so photo 1 is put back directly, without a command.
        s.library.view.active = zm::PhotoId{1};
        s.library.view.selection = {zm::PhotoId{1}};
        ok(s, "spot.select", {{"index", 1}});
        ok(s, c.id, c.params);
        EXPECT_EQ(s.library.active_spot, std::nullopt);
    }

    // An undo that shows another photo leaves no spot selected; one on the photo in view keeps
    // the selection.
    ok(s, "library.select", {{"ids", {2}}});
    // Photo 2 had no spots, so the new one is index 0. This is the older of the two steps undone
    // below.
    ok(s, "spot.add", {{"mode", "fill"}, {"points", {{0.5, 0.5}}}});
    EXPECT_EQ(s.library.active_spot, 0u);
    ok(s, "library.select", {{"ids", {1}}});
    ok(s, "spot.update", {{"index", 2}, {"size", 0.04}});
    ok(s, "spot.select", {{"index", 2}});
    // Takes back the newest step, the size change on photo 1. That photo is already in view, so
    // spot 2 stays selected.
    ok(s, "edit.undo", json::object());
    EXPECT_EQ(s.library.view.active, zm::PhotoId{1});
    EXPECT_EQ(s.library.active_spot, 2u);
    // The next step belongs to photo 2, so the undo switches the view there, removes the added
    // spot and drops the selection.
    ok(s, "edit.undo", json::object());
    EXPECT_EQ(s.library.view.active, zm::PhotoId{2});
    EXPECT_EQ(s.library.active_spot, std::nullopt);
    EXPECT_TRUE(spots_of(s, 2).empty());
    // With neither an index nor a selected spot the command has no target and must say so.
    EXPECT_EQ(fails(s, "spot.delete", json::object()), invalid("spot.delete", "no spot selected (give `index`)"));
}

}  // namespace
