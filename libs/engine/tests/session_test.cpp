/*
 * Checks the state a session starts with and the few calls that configure or read it. A new
 * session has no photos, no selection, a fixed clock and its own generation numbers. The with_
 * functions take the session as an rvalue and hand it back, so they can be chained before the
 * result is kept. Environment variables are set through scoped objects, which have to outlive the
 * calls that read them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine_samples.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"

namespace {

namespace zm = zorva::catalog::model;
using zorva::engine::EngineError;
using zorva::engine::Session;
using samples::EnvVar;

// The step of exactly one holds only if nothing else in the process takes a generation between the
// two lines.
TEST(Session, NewSessionsTakeTheNextGenerations) {
    Session first;
    Session second;
    EXPECT_EQ(second.library_generation(), first.library_generation() + 1);
    EXPECT_EQ(second.library.presets.generation, first.library.presets.generation + 1);
}

TEST(Session, StartsWithNoLibraryAndNothingToDo) {
    Session s;
    EXPECT_EQ(s.library.catalog.photos().size(), 0u);
    EXPECT_EQ(s.active(), std::nullopt);
    EXPECT_EQ(s.nesting_depth(), 0u);
    EXPECT_EQ(s.library.prefs.forget_local_days, 30u);
    EXPECT_EQ(s.copy_groups, zorva::develop::presets::default_copy());
    // Without with_system_clock the time is this constant, so results that contain a time can be
    // compared exactly.
    EXPECT_EQ(s.now(), "2026-09-30T12:00:00");

    auto tasks = s.execute("activity.list", nullptr);
    ASSERT_TRUE(tasks);
    EXPECT_EQ(*tasks, (nlohmann::json{{"tasks", nlohmann::json::array()}}));

    auto undo = s.execute("edit.undo", nlohmann::json::object());
    ASSERT_FALSE(undo);
    EXPECT_EQ(undo.error(), EngineError(EngineError::Unavailable{"edit.undo", "nothing to undo"}));
    EXPECT_EQ(undo.error().message(), "command `edit.undo` is not available right now: nothing to undo");
}

TEST(Session, SystemClockStampsTheTimeOfDay) {
    auto s = Session().with_system_clock();
    const auto now = s.now();
    EXPECT_NE(now, "2026-09-30T12:00:00");
    // MatchesRegex must match the whole string, so a fraction or a zone suffix would fail.
    EXPECT_THAT(now, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"));
}

TEST(Session, ModelFoldersComeFromTheSettingsFolder) {
    EnvVar sam("ZORVA_SAM3_DIR", std::nullopt), denoise("ZORVA_DENOISE_MODELS", std::nullopt);
    {
        // Lives only in this block, so /cfg is gone before the second half sets the variable
        // again.
        EnvVar dir("ZORVA_CONFIG_DIR", "/cfg");
        auto s = Session().with_default_sam3_model().with_default_denoise_models();
        EXPECT_EQ(s.segmenter.model_dir, std::filesystem::path("/cfg/models/sam3"));
        EXPECT_EQ(s.segmenter.mirrors_file, std::filesystem::path("/cfg/models/sam3-mirrors.txt"));
        EXPECT_EQ(s.denoise.models_dir, std::filesystem::path("/cfg/denoise-models"));
        EXPECT_TRUE(s.denoise.reindex_due);
        EXPECT_FALSE(s.denoise.refreshed_at);
    }
    EnvVar none("ZORVA_CONFIG_DIR", "");
    Session s;
    // Old values are planted so that the checks below prove they are cleared, not merely never
    // set.
    s.segmenter.mirrors_file = "/old/mirrors.txt";
    s.denoise.refreshed_at = std::chrono::steady_clock::now();
    s.denoise.reindex_due = false;
    s = std::move(s).with_default_sam3_model().with_default_denoise_models();
    EXPECT_EQ(s.segmenter.model_dir, std::nullopt);
    EXPECT_EQ(s.segmenter.mirrors_file, std::nullopt);
    EXPECT_EQ(s.denoise.models_dir, std::nullopt);
    EXPECT_FALSE(s.denoise.refreshed_at);
    EXPECT_TRUE(s.denoise.reindex_due);
}

TEST(Session, SelectedIsTheSelectionElseTheActivePhoto) {
    Session s;
    EXPECT_TRUE(s.selected().empty());
    s.library.view.active = zm::PhotoId{4};
    EXPECT_EQ(s.selected(), std::vector{zm::PhotoId{4}});
    EXPECT_EQ(s.active(), std::nullopt);  // the catalog doesn't hold it
    // Once there is a selection it is returned alone and in its own order: 2 before 1, without the
    // active photo 4.
    s.library.view.selection = {zm::PhotoId{2}, zm::PhotoId{1}};
    EXPECT_EQ(s.selected(), (std::vector{zm::PhotoId{2}, zm::PhotoId{1}}));
}

}  // namespace
