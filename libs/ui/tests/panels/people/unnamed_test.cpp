// The unnamed faces: the engine's list read leniently, the selection's clicks and ranges, the
// common suggestion and completions, and the section over the engine: one command names every
// selected face and one undo gives them back, the accept strip names one face, and a list of
// another library is never named.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/people_frames.h"
#include "shown_texts_checked.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/panels/unnamed/unnamed.h"

namespace zorva::ui::panels::unnamed {
namespace {

using nlohmann::json;
using testing_support::box;
using testing_support::face_at;
using testing_support::PeopleFrames;

// Reading one face either gives a complete value or nullopt, and parse then leaves that face out
// instead of failing the whole list.
TEST(UnnamedList, FacesAreReadLeniently) {
    struct Case {
        const char* name;
        json face;
        std::optional<UnnamedFace> read;
    };
    // A usable view wins over rect, and a null view falls back to rect. A suggestion needs a text
    // name, while its odd score of "?" does no harm. A null box side, a negative index or a
    // missing photo makes the face unreadable, because it could be neither drawn nor addressed.
    const Case cases[] = {
        {"view_before_rect", {{"photo", 2}, {"index", 1}, {"rect", box(0, 0, 1, 1)}, {"view", box(0.1, 0.2, 0.3, 0.4)}},
         UnnamedFace{std::nullopt, 2, 1, {0.1, 0.2, 0.3, 0.4}}},
        {"rect_when_view_is_null", {{"photo", 2}, {"index", 0}, {"view", nullptr}, {"rect", box(1, 2, 3, 4)}},
         UnnamedFace{std::nullopt, 2, 0, {1, 2, 3, 4}}},
        {"suggested", {{"photo", 2}, {"index", 0}, {"rect", box(0, 0, 1, 1)}, {"suggestion", {{"name", "Bo"}, {"score", "?"}}}},
         UnnamedFace{"Bo", 2, 0, {0, 0, 1, 1}}},
        {"suggestion_not_text", {{"photo", 2}, {"index", 0}, {"rect", box(0, 0, 1, 1)}, {"suggestion", {{"name", 3}}}},
         UnnamedFace{std::nullopt, 2, 0, {0, 0, 1, 1}}},
        {"no_box", {{"photo", 2}, {"index", 0}, {"rect", box(0, 0, 1, nullptr)}}, std::nullopt},
        {"negative_index", {{"photo", 2}, {"index", -1}, {"rect", box(0, 0, 1, 1)}}, std::nullopt},
        {"photo_missing", {{"index", 0}, {"rect", box(0, 0, 1, 1)}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(face_of(c.face), c.read) << c.name;
    // The JSON library stores 1, 2.5 and 3u as three different number types (signed, floating and
    // unsigned), so a reader that accepts one of them alone would lose boxes with whole-number
    // sides.
    EXPECT_EQ(rect_of(box(1, 2.5, 3u, -4)), (geom::Rect{1, 2.5, 3, -4})) << "numbers of every kind";

    // Positions 2 and 4 are the suggested face and the one without a box, so a case inserted above
    // them shifts these picks. The second face is dropped, yet total stays 9: it is the engine's
    // figure and not the length of the list that was read.
    const Unnamed read = parse({{"total", 9}, {"ordered", true}, {"ready", true}, {"faces", json::array({cases[2].face, cases[4].face})}});
    EXPECT_EQ(read, (Unnamed{{*cases[2].read}, 9, true, true}));
    EXPECT_EQ(parse(nullptr), Unnamed{}) << "a failed answer: nothing, not ready";
    // Every field here has the wrong type or range: a negative total, a number and a text for the
    // flags, and an object where the array of faces belongs. Each falls back to its default, so
    // the result equals an empty list.
    EXPECT_EQ(parse({{"total", -3}, {"ordered", 1}, {"ready", "yes"}, {"faces", {{"photo", 1}}}}), Unnamed{});
}

// Position i holds the face with key {i + 2, 0}, so position 1 is photo 3. The cases below give
// clicks as positions but expect selections as keys, and the two must not be confused.
Unnamed five() {
    Unnamed list;
    for (std::uint64_t p = 2; p <= 6; ++p) list.faces.push_back({std::nullopt, p, 0, {}});
    return list;
}

TEST(UnnamedSelection, ClicksToggleAndShiftClicksAddARangeFromTheAnchor) {
    struct Click {
        std::size_t index;
        bool shift;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::set<FaceKey> selection;
        std::optional<std::size_t> anchor;
    };
    // A plain click moves the anchor even when it deselects, while a range leaves it alone. In
    // range_backwards, the click on 3 sets the anchor, then shift on 0 adds positions 0 to 3,
    // which are photos 2 to 5. In ranges_only_add, the second plain click moves the anchor to 2,
    // so the range adds photos 4 and 5, and photo 3 stays from the first click.
    const Case cases[] = {
        {"toggle_on", {{1, false}}, {{3, 0}}, 1},
        {"toggle_off", {{1, false}, {1, false}}, {}, 1},
        {"shift_without_anchor_toggles", {{2, true}}, {{4, 0}}, 2},
        {"range_forwards", {{1, false}, {3, true}}, {{3, 0}, {4, 0}, {5, 0}}, 1},
        {"range_backwards_keeps_the_anchor", {{3, false}, {0, true}}, {{2, 0}, {3, 0}, {4, 0}, {5, 0}}, 3},
        {"ranges_only_add", {{1, false}, {2, false}, {3, true}}, {{3, 0}, {4, 0}, {5, 0}}, 2},
        {"past_the_end_changes_nothing", {{1, false}, {9, true}}, {{3, 0}}, 1},
    };
    const Unnamed list = five();
    for (const auto& c : cases) {
        // A fresh state for each case, since the selection and the anchor carry over from one
        // click to the next.
        Selecting s;
        for (const auto& k : c.clicks) click(s, list, k.index, k.shift);
        EXPECT_EQ(s.selection, c.selection) << c.name;
        EXPECT_EQ(s.anchor, c.anchor) << c.name;
        // The request for focus follows the selection: it is set while something is selected and
        // gone again once toggle_off has emptied it. A click past the end does not disturb it.
        EXPECT_EQ(s.focus_request, !c.selection.empty()) << c.name;
    }
}

TEST(UnnamedSelection, TheCommonSuggestionAndTheCompletions) {
    Unnamed list = five();
    list.faces[0].suggestion = list.faces[1].suggestion = "Bo";
    list.faces[2].suggestion = "Cy";
    struct Case {
        const char* name;
        std::set<FaceKey> selection;
        std::optional<std::string> common;
    };
    // Photos 2 and 3 suggest Bo, photo 4 suggests Cy, and 5 and 6 suggest nothing. One selected
    // face without a suggestion is enough to leave no common name, but a key that is not in the
    // list, such as photo 99, is skipped and does not count as such a face.
    const Case cases[] = {
        {"same", {{2, 0}, {3, 0}}, "Bo"},
        {"different", {{2, 0}, {4, 0}}, std::nullopt},
        {"mixed_with_none", {{2, 0}, {5, 0}}, std::nullopt},
        {"none_suggested", {{5, 0}, {6, 0}}, std::nullopt},
        {"selected_not_listed_is_no_face", {{2, 0}, {99, 0}}, "Bo"},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(common_suggestion(list, c.selection), c.common) << c.name;

    const std::vector<std::string> names = {"Anna", "Andreas", "anna", "Dan", "Anita", "Ann", "Annika", "Anouk", "Antje"};
    EXPECT_EQ(completions(names, ""), std::vector<std::string>{});
    EXPECT_EQ(completions(names, "  "), std::vector<std::string>{});
    // Eight names start with "an" in some mix of case, and the first six are kept in their given
    // order, which cuts Anouk and Antje. Dan contains the letters but does not start with them.
    // Anna and anna both stay, as names differing in case are separate entries.
    EXPECT_EQ(completions(names, "an"), (std::vector<std::string>{"Anna", "Andreas", "anna", "Anita", "Ann", "Annika"}))
        << "at most 6";
    // Anna and anna both equal the typed text when case is ignored, and no longer name starts with
    // it, so nothing is left to offer.
    EXPECT_EQ(completions(names, "ANNA"), std::vector<std::string>{}) << "the exact name is not offered";
    // The leading space is trimmed before matching. Ann is now the exact name and drops out, while
    // the longer names stay.
    EXPECT_EQ(completions(names, " ann"), (std::vector<std::string>{"Anna", "anna", "Annika"}));
}

// Bo is named on photo 2; photos 3, 4 and 5 each have one unnamed face, photo 6 two.
struct Faces : PeopleFrames {
    Faces() : PeopleFrames({{face_at(0.1, "Bo")}, {face_at(0.1)}, {face_at(0.1)}, {face_at(0.1)}, {face_at(0.1), face_at(0.5)}}) {}
    // Where the widget is once the last change has been drawn.
    void click_on(const std::string& id, shell::Modifiers m = {}) {
        // Widget positions come from the last drawn frame, so without this one centre_of could
        // return a place the widget has already left.
        frame();
        const auto at = centre_of(id);
        move(at);
        click(at, m);
    }
    // The names come out flat, in catalog order, with nullopt for an unnamed face. Two results are
    // equal only if every face on every photo has the same name, which is how the undo below is
    // checked.
    std::vector<std::optional<std::string>> names() const {
        std::vector<std::optional<std::string>> out;
        for (const auto& [id, photo] : app.session().library.catalog.photos())
            for (const auto& r : photo->meta.regions) out.push_back(r.name);
        return out;
    }
    // A reference to the live state, so a test can put text into the name field without simulating
    // keystrokes.
    Selecting& selecting() { return app.panel_state().faces.people.selecting; }
};

TEST(UnnamedSection, TheBarNamesEverySelectedFaceInOneUndoableStep) {
    Faces f;
    // A tile's id is made of the photo and the face's index on it, so 6:1 is the second face of
    // photo 6.
    for (const char* id : {"unnamed-face:3:0", "unnamed-face:4:0", "unnamed-face:5:0", "unnamed-face:6:1", "person:Bo"})
        EXPECT_TRUE(f.widget(id)) << id;
    const auto before = f.names();
    f.click_on("unnamed-face:3:0");
    // The range runs from photo 3 to photo 5 and takes in photo 4, which was never clicked: three
    // faces in all.
    f.click_on("unnamed-face:5:0", testing_support::with_shift());
    const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    EXPECT_NE(std::ranges::find(texts, "3 faces selected"), texts.end());
    EXPECT_TRUE(f.widget("field:unnamedName"));
    // Selecting is local to the panel; no command goes out until a name is applied.
    EXPECT_TRUE(f.sent.empty());

    // The spaces around the name must not reach the catalog: the command below carries "Cleo".
    f.selecting().text = "  Cleo ";
    f.frame();
    f.click_on("unnamed:name");
    // Three faces travel in a single command. One command per face would also name them all, but
    // would take three undos to reverse.
    ASSERT_EQ(f.sent_as("faces.nameFaces").size(), 1u);
    EXPECT_EQ(f.sent_as("faces.nameFaces")[0].params,
              json({{"faces", json::array({{{"photo", 3}, {"index", 0}}, {{"photo", 4}, {"index", 0}}, {{"photo", 5}, {"index", 0}}})},
                    {"name", "Cleo"}}));
    // Applying the name resets the whole selecting state. A leftover anchor would let a later
    // shift click start a range from a position in the old list.
    EXPECT_TRUE(f.selecting().selection.empty());
    EXPECT_TRUE(f.selecting().text.empty());
    EXPECT_FALSE(f.selecting().anchor);
    f.frame();
    EXPECT_TRUE(f.widget("person:Cleo")) << "the card appears";
    EXPECT_FALSE(f.widget("unnamed-face:3:0"));
    EXPECT_TRUE(f.widget("unnamed-face:6:1"));
    EXPECT_FALSE(f.widget("field:unnamedName")) << "the bar goes with the selection";

    // A single undo has to bring back all three faces, so the names are compared with the full
    // snapshot taken before the first click.
    ASSERT_TRUE(f.app.run_typed("edit.undo", json::object()));
    EXPECT_EQ(f.names(), before);
    f.frame();
    EXPECT_TRUE(f.widget("unnamed-face:3:0"));
    EXPECT_FALSE(f.widget("person:Cleo"));
    ASSERT_TRUE(f.app.run_typed("edit.redo", json::object()));
    f.frame();
    EXPECT_TRUE(f.widget("person:Cleo"));
}

TEST(UnnamedSection, ClearAndSelectAllNameNothing) {
    Faces f;
    f.click_on("unnamed:selectAll");
    // Photos 3, 4 and 5 give one face each and photo 6 gives two, so 5 are selected; Bo's face
    // already has a name and is not among them.
    EXPECT_EQ(f.selecting().selection.size(), 5u);
    f.frame();
    f.selecting().text = "Dara";
    f.frame();
    f.click_on("unnamed:clear");
    EXPECT_TRUE(f.selecting().selection.empty());
    EXPECT_TRUE(f.selecting().text.empty());
    f.click_on("unnamed:selectAll");
    f.frame();
    // With everything selected, the same button works the other way and empties the selection.
    f.click_on("unnamed:selectAll");
    EXPECT_TRUE(f.selecting().selection.empty()) << "Select none";
    EXPECT_TRUE(f.sent_as("faces.nameFaces").empty());
}

TEST(UnnamedSection, TheAcceptStripNamesItsFaceAloneAndADoubleClickOpensThePhoto) {
    Faces f;
    f.answer("faces.unnamed", [](const json&) -> engine::cmd::Outcome {
        return json{{"total", 2},
                    {"ready", true},
                    {"faces", json::array({{{"photo", 3}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}, {"suggestion", {{"name", "Bo"}}}},
                                           {{"photo", 4}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}}})}};
    });
    // The fetched list is held until the catalog changes, so this naming is what makes the section
    // ask again and receive the answer set above.
    f.app.run_typed("faces.setName", json{{"id", 5}, {"index", 0}, {"name", "Eve"}}).value();  // a catalog change
    f.frame();
    f.click_on("unnamed-face:4:0");
    // Clears what was recorded so far, so that the check of ids below sees just what the accept
    // strip sends.
    f.sent.clear();
    ASSERT_TRUE(f.widget("unnamed-accept:3:0"));
    EXPECT_FALSE(f.widget("unnamed-accept:4:0"));
    // Photo 4 is selected at this moment, yet the command must carry photo 3 alone: the strip acts
    // on its own face and ignores the selection.
    f.click_on("unnamed-accept:3:0");
    ASSERT_EQ(f.ids(), std::vector<std::string>{"faces.nameFaces"});
    EXPECT_EQ(f.sent[0].params, json({{"faces", json::array({{{"photo", 3}, {"index", 0}}})}, {"name", "Bo"}}));
    EXPECT_EQ(f.selecting().selection, (std::set<FaceKey>{{4, 0}})) << "the selection stays";

    // A double click: the first click selects, the second opens the photo.
    f.sent.clear();
    f.frame();
    // The tile is still there after the naming because the fixed answer goes on listing photo 3.
    // The point is looked up once and used for both clicks; click_on would draw a frame between
    // them.
    const auto tile = f.centre_of("unnamed-face:3:0");
    f.move(tile);
    f.click(tile);
    f.click(tile);
    // The photo is selected and made active before the view changes, so the detail view opens on
    // photo 3.
    EXPECT_EQ(f.ids(), (std::vector<std::string>{"library.select", "view.detail"}));
    EXPECT_EQ(f.sent[0].params, json({{"ids", json::array({3})}, {"active", 3}}));
    // The second click of the pair must not toggle the face off again.
    EXPECT_TRUE(f.selecting().selection.contains({3, 0}));
    EXPECT_EQ(f.app.state().view, state::ViewMode::Detail);
    f.app.state().right = state::RightPanel::Edit;  // back would close the crop tool first
    f.frame();
    ASSERT_TRUE(f.app.run_typed("view.back", json::object()));
    EXPECT_EQ(f.app.state().view, state::ViewMode::People);
    EXPECT_FALSE(f.app.state().runtime.library.shown_person);
}

TEST(UnnamedSection, TheListIsFetchedAgainOnlyAfterACatalogChangeOrThreeSecondsOfIndexing) {
    Faces f;
    f.answer("faces.unnamed", [](const json&) -> engine::cmd::Outcome { return json{{"total", 0}, {"ready", true}}; });
    f.app.run_typed("faces.setName", json{{"id", 5}, {"index", 0}, {"name", "Eve"}}).value();
    f.frame();
    // Counts are compared with this first value, not with fixed numbers, since the fixture may
    // have asked before.
    const int first = f.asked["faces.unnamed"];
    f.frame();
    EXPECT_EQ(f.asked["faces.unnamed"], first);
    EXPECT_TRUE(f.sent_as("faces.unnamed").empty()) << "asked directly of the engine";
    f.scan_reads(10);
    // While indexing runs, time alone can cause a new fetch: 2.5 seconds is below the limit of
    // three, and the 0.6 added further down makes 3.1, which passes it and gives exactly one more.
    f.wait(2.5);
    f.frame();
    EXPECT_EQ(f.asked["faces.unnamed"], first);
    f.wait(0.6);
    f.frame();
    EXPECT_EQ(f.asked["faces.unnamed"], first + 1);

    // A failing list: the turn-on line and Open Settings.
    f.answer("faces.unnamed", [](const json&) -> engine::cmd::Outcome {
        return std::unexpected(engine::EngineError::failed("no", base::ErrorKind::Invalid));
    });
    // Each setName in this test uses a new name, so the catalog really changes and the answer just
    // set gets asked for.
    f.app.run_typed("faces.setName", json{{"id", 5}, {"index", 0}, {"name", "Fay"}}).value();
    const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    EXPECT_NE(std::ranges::find(texts, "Turn on face recognition in Settings to find the faces in your photos."), texts.end());
    f.click_on("unnamed:openSettings");
    EXPECT_EQ(f.sent_as("app.settings").size(), 1u);
    EXPECT_EQ(f.sent_as("app.settings")[0].params, json({{"tab", "faces"}}));

    // Nothing listed yet while 3 photos wait: the scanning line, no button.
    f.answer("faces.unnamed", [](const json&) -> engine::cmd::Outcome { return json{{"total", 0}, {"ready", true}}; });
    // The second argument is the number of waiting photos and reappears in the text as "3 left".
    f.scan_reads(10, 3);
    f.app.run_typed("faces.setName", json{{"id", 5}, {"index", 0}, {"name", "Gus"}}).value();
    const auto scanning = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    EXPECT_NE(std::ranges::find(scanning, "Looking through your photos… 3 left"), scanning.end());
    EXPECT_FALSE(f.widget("unnamed:openSettings"));
}

TEST(UnnamedSection, AListOfAnotherLibraryAtTheSameOperationCountIsNeverNamed) {
    Faces f;
    f.click_on("unnamed-face:3:0");
    ASSERT_EQ(f.selecting().selection, (std::set<FaceKey>{{3, 0}}));
    const int fetched = f.asked["faces.unnamed"];

    // Another library whose photo 3 has an unnamed face too, at the same operation count.
    engine::Session other;
    // Ids start at 1 in this session, so the third entry is photo 3, with faces at index 0 and 1.
    testing_support::add_photos(other, {{face_at(0.1)}, {face_at(0.1)}, {face_at(0.1), face_at(0.6)}});
    catalog::Catalog next = std::move(other.library.catalog);
    // Equal counters are the point of the test: a section comparing the operation count alone
    // would take the old list as still current. The assertion after it keeps the setup honest.
    next.set_op_count(f.app.session().library.catalog.stamp().counter);
    ASSERT_EQ(next.stamp().counter, f.app.session().library.catalog.stamp().counter);
    f.answer("faces.unnamed", [&](const json&) -> engine::cmd::Outcome {
        // The session is looked up when the command runs, so the answer comes from whichever
        // catalog is open by then.
        return f.app.session().execute_from(engine::cmd::command_specs(), "faces.unnamed", json::object());
    });
    f.app.session().library.catalog = std::move(next);
    f.frame();
    EXPECT_EQ(f.asked["faces.unnamed"], fetched + 1) << "fetched again";
    // Index 1 on photo 3 exists in the new library alone, so this tile proves that the list was
    // replaced.
    EXPECT_TRUE(f.widget("unnamed-face:3:1")) << "the open library's faces";
    // The key {3, 0} is valid in the new library too, so dropping keys that are not listed would
    // not be enough; the selection has to go with the library it was made in.
    EXPECT_TRUE(f.selecting().selection.empty()) << "nothing of the other library stays selected";
    EXPECT_FALSE(f.widget("field:unnamedName"));
    // A typed name with nothing selected must send no command. The loop at the end confirms it in
    // the catalog itself, where no face has gained a name.
    f.selecting().text = "Ida";
    f.frame();
    EXPECT_TRUE(f.sent_as("faces.nameFaces").empty());
    for (const auto& [id, photo] : f.app.session().library.catalog.photos())
        for (const auto& r : photo->meta.regions) EXPECT_FALSE(r.name) << id.value;
}

}  // namespace
}  // namespace zorva::ui::panels::unnamed
