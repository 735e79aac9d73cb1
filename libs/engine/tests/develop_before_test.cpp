// The before/after commands and the before document the render jobs take.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "zorva/engine/cmd/view/before.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/render/jobs.h"

using zorva::engine::UndoSteps;

namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::develop::settings::DevelopSettings;
using zorva::engine::Session;
using zorva::engine::RenderJobs;

using namespace develop_samples;

// The answers name what the before side holds: `import` while it has no entry of its own, `custom`
// once one is held. The answer follows the entry, not its values, so an entry equal to the import
// state still answers `custom`.
const json IMPORT = {{"before", "import"}};
const json CUSTOM = {{"before", "custom"}};

double exposure_of(const Session& s) { return doc(s, 1).light.exposure; }

// Photo 1 active, its import state at exposure 0; three history steps (exposure 1, 2, 3)
// and two versions named "Same" (exposure 1 and 2).
Session with_history() {
    Session s = edited_session(1);
    for (double e : {1.0, 2.0, 3.0}) ok(s, "develop.set", {{"control", "light.exposure"}, {"value", e}});
    // `p` is a copy, so the versions reach the catalog only through SetVersions. Applying that op
    // directly leaves the undo stack at the three edits. Both versions share a name but differ in
    // exposure, which shows which one a lookup by name picks.
    auto p = photo(s, 1);
    p.versions = {{"Same", "2026-09-30T12:00:00", p.history[0].settings, false},
                  {"Same", "2026-09-30T12:00:00", p.history[1].settings, false}};
    EXPECT_TRUE(s.library.catalog.apply(zo::SetVersions{zm::PhotoId{1}, p.versions}));
    return s;
}

double before_exposure(const Session& s) { return zorva::engine::DevelopReads{s}.before_settings(photo(s, 1)).light.exposure; }

TEST(BeforeAfter, SourcesOfTheBeforeSide) {
    auto s = with_history();
    EXPECT_EQ(zorva::engine::cmd::before::state(s), IMPORT);
    // The rows run one after another on a single session, so their order matters. Each row that
    // expects the import state follows one that left an entry: `original_resets` must go from 1
    // back to 0, `import_resets` from 3 back to 0. The last row then shows that a source which
    // isn't text counts as the current state, exposure 3.
    const struct {
        const char* name;
        json params;
        json answer;
        double before;
    } steps[] = {
        {"no_params_is_current", json::object(), CUSTOM, 3},
        {"history_oldest", {{"source", "history"}, {"index", 0}}, CUSTOM, 1},
        {"version_first_of_two", {{"source", "version"}, {"name", "Same"}}, CUSTOM, 1},
        {"original_resets", {{"source", "original"}}, IMPORT, 0},
        {"history_last", {{"source", "history"}, {"index", 2u}}, CUSTOM, 3},
        {"import_resets", {{"source", "import"}}, IMPORT, 0},
        {"not_text_is_current", {{"source", 4}}, CUSTOM, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(ok(s, "beforeAfter.setBefore", step.params), step.answer);
        EXPECT_EQ(before_exposure(s), step.before);
    }
    EXPECT_TRUE(s.library.stacks.undo.size() == 3u);  // the three edits only
}

TEST(BeforeAfter, Errors) {
    // Three steps give valid indexes 0 to 2, so 3 is the first one past the end. An index of 2.0
    // is refused although its value is whole, and both version names and source words are compared
    // with case.
    const struct {
        const char* name;
        json params;
        std::string message;
    } cases[] = {
        {"history_without_index", {{"source", "history"}}, "history needs `index`"},
        {"history_float_index", {{"source", "history"}, {"index", 2.0}}, "history needs `index`"},
        {"history_negative", {{"source", "history"}, {"index", -1}}, "history needs `index`"},
        {"history_past_end", {{"source", "history"}, {"index", 3}}, "no history step 3"},
        {"version_without_name", {{"source", "version"}, {"name", 1}}, "version needs `name`"},
        {"version_unknown", {{"source", "version"}, {"name", "same"}}, "no version `same`"},
        {"source_case_counts", {{"source", "Import"}}, "unknown source `Import` (import, current, history, version)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = with_history();
        // Holds an entry at exposure 3 first. A refused command that dropped it would show the
        // import state's 0 below.
        ok(s, "beforeAfter.copyAfterToBefore", json::object());
        EXPECT_EQ(fails(s, "beforeAfter.setBefore", c.params), invalid("beforeAfter.setBefore", c.message));
        EXPECT_EQ(before_exposure(s), 3);  // the entry stays
    }
    auto s = with_history();
    s.library.view.active.reset();
    // The three commands report under the same id, `beforeAfter.setBefore`, whichever of them was
    // called.
    for (const char* id : {"beforeAfter.setBefore", "beforeAfter.copyAfterToBefore", "beforeAfter.resetBefore"})
        EXPECT_EQ(handler_error(s, id, json::object()), invalid("beforeAfter.setBefore", "no active photo"));
    EXPECT_EQ(handler_error(s, "beforeAfter.swap", json::object()), invalid("beforeAfter.swap", "no active photo"));
    EXPECT_EQ(handler_error(s, "beforeAfter.copyBeforeToAfter", json::object()),
              invalid("beforeAfter.copyBeforeToAfter", "no active photo"));
    // Run the ordinary way, swap is stopped by its enabled test, so the text differs from the
    // handler's own `no active photo` above.
    EXPECT_EQ(fails(s, "beforeAfter.swap", json::object()),
              "command `beforeAfter.swap` is not available right now: no photo selected");
}

TEST(BeforeAfter, CopyAfterToBeforeKeepsACopy) {
    auto s = with_history();
    EXPECT_EQ(ok(s, "beforeAfter.copyAfterToBefore", json::object()), CUSTOM);
    // The later edit moves only the after side to 4; the before side keeps the 3 it had when it
    // was copied.
    ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 4.0}});
    EXPECT_EQ(before_exposure(s), 3);
    EXPECT_EQ(exposure_of(s), 4);
    EXPECT_EQ(ok(s, "beforeAfter.resetBefore", json::object()), IMPORT);
    EXPECT_EQ(before_exposure(s), 0);
}

TEST(BeforeAfter, CopyBeforeToAfterWithoutEntryIsTheImportState) {
    auto s = with_history();
    const auto steps = s.library.stacks.undo.size();
    // No entry is held here, so the import state at exposure 0 is what gets copied. The copy
    // counts as an edit: it adds a history step and one undo step, and undoing it brings back
    // exposure 3.
    EXPECT_EQ(ok(s, "beforeAfter.copyBeforeToAfter", json::object()), IMPORT);
    EXPECT_EQ(exposure_of(s), 0);
    EXPECT_EQ(photo(s, 1).history.back().label, "Copy Before to After");
    EXPECT_EQ(s.library.stacks.undo.size(), steps + 1);
    ASSERT_TRUE(UndoSteps{s}.undo());
    EXPECT_EQ(exposure_of(s), 3);
}

TEST(BeforeAfter, SwapTwiceGivesBothSidesBack) {
    auto s = with_history();
    const auto after = doc(s, 1);
    EXPECT_EQ(ok(s, "beforeAfter.swap", json::object()), CUSTOM);
    EXPECT_EQ(exposure_of(s), 0);
    EXPECT_EQ(before_exposure(s), 3);
    EXPECT_EQ(photo(s, 1).history.back().label, "Swap Before and After");
    // The second swap restores the values of both sides, yet the answer stays `custom`, because
    // the before side now holds the import values as an entry instead of falling back to them.
    EXPECT_EQ(ok(s, "beforeAfter.swap", json::object()), CUSTOM);
    EXPECT_EQ(doc(s, 1), after);
    EXPECT_EQ(before_exposure(s), 0);  // now held as an entry
    // Three edits and two swaps make five steps.
    EXPECT_EQ(s.library.stacks.undo.size(), 5u);
}

TEST(BeforeAfter, TheBeforeViewTakesTheCurrentFraming) {
    auto s = with_history();
    ok(s, "beforeAfter.setBefore", {{"source", "history"}, {"index", 0}});
    ok(s, "crop.straighten", {{"angle", 10}});
    auto turned = doc(s, 1);
    turned.orientation = zorva::geom::Orientation::Rotate90;
    // Turns the photo through the catalog op, after the before entry was taken. Neither the
    // straightened crop nor this orientation was in history step 0, so finding them on the before
    // side proves they come from the current document, while exposure 1 still comes from the
    // entry.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetDevelop{zm::PhotoId{1}, zm::SharedSettings(turned), "t", "t"}));
    const auto before = zorva::engine::DevelopReads{s}.before_settings(photo(s, 1));
    EXPECT_EQ(before.crop, doc(s, 1).crop);
    EXPECT_EQ(before.orientation, doc(s, 1).orientation);
    EXPECT_EQ(before.light.exposure, 1);
    // The render job of the before side is built from it.
    const auto job = RenderJobs{s}.render(zm::PhotoId{1}, 200, 200, true, true);
    ASSERT_TRUE(job);
    EXPECT_EQ(*job->settings, before);
}

}  // namespace
