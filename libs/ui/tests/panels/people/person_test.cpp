// A person's page: the engine's answer read leniently, ranks and the faces at or above a
// score, the page kept until the catalog changes, and its clicks and the A key over the
// engine's answers (faces.person answered, the naming commands the engine's own).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cmath>
#include <limits>

#include "fixtures/people_frames.h"
#include "shown_texts_checked.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/panels/person/person.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::panels::person {
namespace {

using nlohmann::json;
using testing_support::box;
using testing_support::face_at;
using testing_support::PeopleFrames;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(PersonPageAnswer, FacesAreReadFromViewElseRectAndRefusedWithoutEither) {
    struct Case {
        const char* name;
        json face;
        std::optional<Face> read;
    };
    // A box needs all four members as numbers. A view that fails this falls back to rect, and
    // without a usable rect the face is refused. Photo and index must be whole numbers, not
    // negative; a missing score is read as 0.
    const Case cases[] = {
        {"view_before_rect", {{"photo", 2}, {"index", 1}, {"rect", box(0, 0, 1, 1)}, {"view", box(0.1, 0.2, 0.3, 0.4)}, {"score", 0.5}},
         Face{{0.1, 0.2, 0.3, 0.4}, 2, 1, 0.5f}},
        {"integer_members", {{"photo", 2}, {"index", 0}, {"view", box(0, 1, 1, 2)}}, Face{{0, 1, 1, 2}, 2, 0, 0}},
        {"view_unusable_rect_used", {{"photo", 2}, {"index", 0}, {"view", box(0, "1", 1, 2)}, {"rect", box(0.5, 0.5, 0.6, 0.6)}},
         Face{{0.5, 0.5, 0.6, 0.6}, 2, 0, 0}},
        {"view_missing_member", {{"photo", 2}, {"index", 0}, {"view", {{"x0", 0}, {"y0", 0}, {"x1", 1}}}}, std::nullopt},
        {"no_box", {{"photo", 2}, {"index", 0}}, std::nullopt},
        {"negative_photo", {{"photo", -2}, {"index", 0}, {"rect", box(0, 0, 1, 1)}}, std::nullopt},
        {"fractional_index", {{"photo", 2}, {"index", 1.5}, {"rect", box(0, 0, 1, 1)}}, std::nullopt},
        {"index_as_text", {{"photo", 2}, {"index", "1"}, {"rect", box(0, 0, 1, 1)}}, std::nullopt},
        {"not_an_object", json::array({2, 0}), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(face_of(c.face), c.read) << c.name;

    // A face that cannot be read is dropped without spoiling the answer: of the two confirmed
    // entries the one without a box disappears. The total stays 3 as answered and is not recounted
    // from the faces.
    const json answer = {{"name", "Ann"},
                         {"total", 3},
                         {"pendingPhotos", 4},
                         {"ready", true},
                         {"confirmed", json::array({cases[1].face, cases[4].face})},
                         {"more", json::array({cases[0].face})}};
    const PersonPage page = parse(answer);
    EXPECT_EQ(page, (PersonPage{"Ann", {*cases[1].read}, {*cases[0].read}, 3, 4, true}));
    EXPECT_EQ(parse(nullptr), PersonPage{});
    // Each member of the wrong kind falls back to its default on its own, so this answer equals an
    // empty page.
    EXPECT_EQ(parse({{"name", 5}, {"total", -1}, {"pendingPhotos", 1.5}, {"ready", "yes"}, {"confirmed", "none"}}), PersonPage{});
}

TEST(PersonPageRanks, EqualScoresShareARankAndNaNIsNeverChosen) {
    const std::vector<Face> faces = {{{}, 1, 0, 0.9f}, {{}, 2, 0, 0.7f}, {{}, 3, 0, 0.7f}, {{}, 4, 0, NaN}, {{}, 5, 0, 0.5f}};
    PersonPage page;
    page.more = faces;
    page.more.push_back({{}, 6, 0, 0.95f});  // hidden: leaves the ranks
    const Shown shown = shown_suggestions(page, {{6, 0}});
    ASSERT_EQ(shown.faces.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(shown.faces[i].photo, faces[i].photo) << "in order";
    // A rank is the number of shown faces scoring at least as much: 0.9 has 1, each 0.7 has 3 and
    // 0.5 has 4. NaN compares with nothing and gets 0. Had the hidden 0.95 counted, the others
    // would each be one higher.
    const std::size_t ranks[] = {1, 3, 3, 0, 4};
    for (std::size_t i = 0; i < faces.size(); ++i) EXPECT_EQ(shown.rank_of(faces[i].score), ranks[i]) << i;
    EXPECT_EQ(at_or_above(faces, 0.7f), (std::vector<FaceKey>{{1, 0}, {2, 0}, {3, 0}})) << "confirming either 0.7 names both";
    EXPECT_EQ(at_or_above(faces, 0.95f), std::vector<FaceKey>{});
    EXPECT_EQ(at_or_above(faces, NaN), std::vector<FaceKey>{}) << "a NaN threshold chooses nothing";
}

// Ann is named on photo 2; photos 3 to 5 have unnamed faces the answer suggests.
struct AnnsPage : PeopleFrames {
    // Handed out afresh at each request, so a test may edit it after the first frame; the change
    // shows once the page is asked for again.
    json page_answer = {{"name", "Ann"},
                   {"total", 1},
                   {"ready", true},
                   {"pendingPhotos", 0},
                   {"confirmed", json::array({{{"photo", 2}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}}})},
                   {"more", json::array({{{"photo", 3}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}, {"score", 0.9}},
                                         {{"photo", 4}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}, {"score", 0.8}},
                                         {{"photo", 5}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}, {"score", 0.8}}})}};
    // Read when the engine is asked, so setting it alters nothing until the kept page goes out of
    // date.
    bool fail = false;

    // The order matters: the answer is in place before the person is shown, so the first frame
    // already asks for the scripted page, and `sent` is cleared last so tests see only their own
    // commands. The handler captures `this`, which ties the fixture to its address.
    AnnsPage() : PeopleFrames({{face_at(0.1, "Ann")}, {face_at(0.1)}, {face_at(0.1)}, {face_at(0.1)}}) {
        answer("faces.person", [this](const json& params) -> engine::cmd::Outcome {
            EXPECT_EQ(params, json({{"name", "Ann"}}));
            if (fail) return std::unexpected(engine::EngineError::failed("no", base::ErrorKind::Invalid));
            return page_answer;
        });
        app.panel_state().faces.people.hidden.clear();
        app.state().runtime.library.shown_person = "Ann";
        frame();
        sent.clear();
    }
    // Collects only the naming of several faces at once. Confirming a single face goes through
    // faces.setName and does not appear here.
    std::vector<json> named() const {
        std::vector<json> out;
        for (const auto& c : sent_as("faces.nameFaces")) out.push_back(c.params);
        return out;
    }
};

json faces_json(std::initializer_list<std::uint64_t> photos) {
    json out = json::array();
    for (const auto p : photos) out.push_back({{"photo", p}, {"index", 0}});
    return out;
}

TEST(PersonPage, IsAskedOncePerCatalogChangeAndDirectlyOfTheEngine) {
    AnnsPage f;
    // The fixture's own first frame has already asked, so the count starts at 1.
    const int first = f.asked["faces.person"];
    EXPECT_EQ(first, 1);
    f.frame();
    f.frame();
    EXPECT_EQ(f.asked["faces.person"], first) << "kept while nothing changed";
    EXPECT_TRUE(f.sent_as("faces.person").empty()) << "not through the command runner";
    // More faces indexed: asked again, but at most once a second.
    f.scan_reads(5);
    f.frame();
    EXPECT_EQ(f.asked["faces.person"], first);
    // A scan can index faces continually, so those changes are held back by the second. The naming
    // further down is asked about in the very next frame, without a wait.
    f.wait(1.0);
    f.frame();
    EXPECT_EQ(f.asked["faces.person"], first + 1);
    // A naming changes the catalog.
    ASSERT_TRUE(f.app.run_typed("faces.setName", json{{"id", 3}, {"index", 0}, {"name", "Ann"}}));
    f.frame();
    EXPECT_EQ(f.asked["faces.person"], first + 2);
}

TEST(PersonPage, TilesConfirmOneOrAllAtOrAboveAndHideForTheRun) {
    AnnsPage f;
    ASSERT_TRUE(f.widget("person-face:2:0"));
    for (const char* id : {"more-face:3:0", "more-face:4:0", "more-face:5:0", "more-face-above:4:0"}) EXPECT_TRUE(f.widget(id)) << id;

    // The body of one suggestion names it alone.
    const auto body = f.centre_of("more-face:3:0");
    f.move(body);
    f.click(body);
    // The single face goes through faces.setName, while ↑ uses faces.nameFaces even for its group.
    ASSERT_EQ(f.sent_as("faces.setName").size(), 1u);
    EXPECT_EQ(f.sent_as("faces.setName")[0].params, json({{"id", 3}, {"index", 0}, {"name", "Ann"}}));

    // ↑ on a 0.8 names both 0.8 faces and the better one.
    f.sent.clear();
    const auto above = f.centre_of("more-face-above:5:0");
    f.move(above);
    f.click(above);
    // The arrow goes by score and not by place: it is clicked on photo 5, yet photo 4 with the
    // same 0.8 is named too, along with the 0.9 of photo 3.
    EXPECT_EQ(f.named(), (std::vector<json>{{{"faces", faces_json({3, 4, 5})}, {"name", "Ann"}}}));

    // × hides the face from this page, from the ranks and from every later page.
    EXPECT_EQ(f.app.panel_state().faces.people.shown->shown->rank_of(0.8f), 3u);
    f.sent.clear();
    const auto w = *f.widget("more-face:3:0");
    // The cross is found by its distance from the tile's top right corner, 14 in from each side,
    // so this must follow any change to the tile's layout.
    const kit::Pos2 cross{w.x + w.width - 14, w.y + 14};
    f.move(cross);
    f.click(cross);
    // Hiding is kept in the panel's state and sends no command.
    EXPECT_TRUE(f.sent.empty());
    f.frame();
    EXPECT_FALSE(f.widget("more-face:3:0"));
    EXPECT_TRUE(f.app.panel_state().faces.people.hidden.contains({3, 0}));
    EXPECT_EQ(f.app.panel_state().faces.people.shown->shown->rank_of(0.8f), 2u) << "the 0.8 faces lose one rank";
    const auto again = f.centre_of("more-face-above:4:0");
    f.move(again);
    f.click(again);
    // Photo 3 is hidden and so is left out, although its 0.9 lies above the threshold.
    EXPECT_EQ(f.named(), (std::vector<json>{{{"faces", faces_json({4, 5})}, {"name", "Ann"}}}));
}

TEST(PersonPage, TheAKeyConfirmsAtOrAboveTheSuggestionUnderThePointerOnly) {
    struct Case {
        const char* name;
        shell::Modifiers modifiers;
        bool over_a_suggestion;
        bool dialog;
        bool names;
        bool typing = false;  // the search field has the keyboard
    };
    shell::Modifiers shift, alt, ctrl, super;
    shift.shift = true;
    alt.alt = true;
    // The control case sets `command` along with `ctrl`, so either one can be what stops the plain
    // key.
    ctrl.ctrl = ctrl.command = true;
    super.super = true;
    const Case cases[] = {
        {"plain", {}, true, false, true},      {"shift", shift, true, false, false}, {"alt", alt, true, false, false},
        {"ctrl", ctrl, true, false, false},    {"super", super, true, false, false}, {"not_over_one", {}, false, false, false},
        {"dialog_open", {}, true, true, false},
        {"text_field_focused", {}, true, false, false, true},
    };
    for (const auto& c : cases) {
        // A new page for each case, since a confirmation, a dialog or the focus would carry over
        // to the next.
        AnnsPage f;
        const auto over = c.over_a_suggestion ? f.centre_of("more-face:4:0") : f.centre_of("person-face:2:0");
        if (c.typing) {
            ASSERT_TRUE(f.widget("field:search"));
            f.app.kit().request_focus(text_field::field_id("field:search"));
            // The focus is only requested above; this frame lets the field take it before the key
            // arrives.
            f.frame();
        }
        f.move(over);
        f.frame();
        // Opened after the frame that put the pointer over the suggestion, so it is the dialog and
        // not a lost hover that has to stop the key.
        if (c.dialog) f.app.state().dialog = state::Dialog(state::dialogs::RenameKeyword{});
        f.key(GLFW_KEY_A, c.modifiers);
        // The pointer is over photo 4 at 0.8, so a confirmation names 3, 4 and 5, just as the
        // arrow does.
        const std::vector<json> expected =
            c.names ? std::vector<json>{{{"faces", faces_json({3, 4, 5})}, {"name", "Ann"}}} : std::vector<json>{};
        EXPECT_EQ(f.named(), expected) << c.name;
    }
}

TEST(PersonPage, HeaderButtonsAndAFailedAnswer) {
    {
        AnnsPage f;
        const auto rename = f.centre_of("person:rename");
        f.move(rename);
        f.click(rename);
        ASSERT_TRUE(f.app.state().dialog);
        const auto* dialog = f.app.state().dialog->as<state::dialogs::RenamePerson>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->person, "Ann");
    }
    {
        AnnsPage f;
        const auto photos = f.centre_of("person:photos");
        f.move(photos);
        f.click(photos);
        // The filter is set before the view changes, so the grid opens already narrowed to this
        // person.
        EXPECT_EQ(f.ids(), (std::vector<std::string>{"library.filter", "view.photoGrid"}));
        EXPECT_EQ(f.sent[0].params, json({{"person", "Ann"}}));
        EXPECT_EQ(f.app.state().view, state::ViewMode::PhotoGrid);
    }
    {
        // A confirmed face opens its photo; back returns to this page.
        AnnsPage f;
        const auto face = f.centre_of("person-face:2:0");
        f.move(face);
        f.click(face);
        EXPECT_EQ(f.ids(), (std::vector<std::string>{"library.select", "view.detail"}));
        EXPECT_EQ(f.app.state().view, state::ViewMode::Detail);
        // Leaving for the photo remembers the person apart from the shown one, and going back
        // restores the page from it.
        EXPECT_EQ(f.app.state().runtime.library.last_person, "Ann");
        f.app.state().right = state::RightPanel::Edit;  // back would close the crop tool first
        f.frame();
        ASSERT_TRUE(f.app.run_typed("view.back", json::object()));
        EXPECT_EQ(f.app.state().view, state::ViewMode::People);
        EXPECT_EQ(f.app.state().runtime.library.shown_person, "Ann");
    }
    {
        AnnsPage f;
        f.fail = true;
        // The page is kept while the catalog stands still, so a naming is needed to make it ask
        // again and meet the failure.
        f.app.run_typed("faces.setName", json{{"id", 3}, {"index", 0}, {"name", "Bo"}}).value();
        const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
        EXPECT_NE(std::ranges::find(texts, "No faces by that name"), texts.end());
        // The earlier answer is not kept when a new one fails: its suggestions go and the empty
        // text takes their place.
        EXPECT_FALSE(f.widget("more-face:4:0"));
    }
}

TEST(PersonPage, TheNoteUnderMoreSaysWhyThereAreNoSuggestions) {
    struct Case {
        const char* name;
        json more;
        std::uint64_t pending;
        std::string note;
    };
    const json one = json::array({{{"photo", 3}, {"index", 0}, {"rect", box(0.1, 0.2, 0.3, 0.5)}, {"score", 0.9}}});
    // The note depends on the suggestions first and then on the photos still waiting. With none of
    // either it says that nobody else looks alike so far.
    const Case cases[] = {
        {"suggestions", one, 0, "Faces that look like Ann. Click to confirm one, ↑ for all above, or × to hide."},
        {"scanning", json::array(), 5, "Looking through your photos… 5 left"},
        {"done", json::array(), 0, "No other faces look like Ann yet. Faces appear here as your photos are scanned."},
    };
    for (const auto& c : cases) {
        AnnsPage f;
        f.page_answer["more"] = c.more;
        f.page_answer["pendingPhotos"] = c.pending;
        // Naming a face under another name serves only to change the catalog, so that the next
        // frame asks again and receives the edited answer.
        f.app.run_typed("faces.setName", json{{"id", 4}, {"index", 0}, {"name", "Bo"}}).value();
        const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
        EXPECT_NE(std::ranges::find(texts, c.note), texts.end()) << c.name;
        EXPECT_FALSE(f.widget("faces:setup")) << c.name;
    }
}

}  // namespace
}  // namespace zorva::ui::panels::person
