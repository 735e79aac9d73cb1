// The People view over the engine: the same cards in the dock and in the central view, the
// empty screens, the last person's button, where the unnamed section starts, and the cards'
// clicks and menu.
#include <gtest/gtest.h>

#include "fixtures/people_frames.h"
#include "shown_texts_checked.h"
#include "zorva/ui/panels/people/people.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::people {
namespace {

using nlohmann::json;
using testing_support::face_at;
using testing_support::PeopleFrames;

// Returns the cards in the order the registry holds them, so comparing two results checks the
// order as well as the content. The back button shares the "person:" prefix and is left out by
// name.
std::vector<std::string> cards_of(const ZorvaApp& app) {
    std::vector<std::string> out;
    for (const auto& w : app.control_state().widget_registry)
        if (w.name.starts_with("person:") && w.name != "person:back") out.push_back(w.name);
    return out;
}

// Compares whole texts, not parts of them, so "1 photo" is not found inside a longer line.
bool shown(const std::vector<std::string>& texts, std::string_view text) {
    return std::ranges::find(texts, text) != texts.end();
}

TEST(PeopleView, TheDockAndTheCentralViewShowTheSameCards) {
    // The photos get ids from 2 up. Ann is on two of them and Bo on one, which gives the order of
    // the cards and the texts "2 photos" and "1 photo"; the last, photo 4, holds the unnamed face.
    PeopleFrames f({{face_at(0.1, "Ann"), face_at(0.5, "Bo")}, {face_at(0.1, "Ann")}, {face_at(0.1)}});
    const auto docked_texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    const auto docked = cards_of(f.app);
    EXPECT_EQ(docked, (std::vector<std::string>{"person:Ann", "person:Bo"})) << "most photos first";
    EXPECT_TRUE(f.widget("unnamed-face:4:0"));
    EXPECT_TRUE(shown(docked_texts, "Named People"));
    EXPECT_TRUE(shown(docked_texts, "2 photos"));
    EXPECT_TRUE(shown(docked_texts, "1 photo"));
    EXPECT_FALSE(shown(docked_texts, "People is not available yet"));

    // Fullscreen moves People from the dock to the central view. The catalog is untouched, so any
    // difference in the cards would come from the view itself.
    f.app.state().fullscreen = true;
    const auto central_texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    EXPECT_EQ(cards_of(f.app), docked);
    EXPECT_TRUE(f.widget("unnamed-face:4:0"));
    EXPECT_FALSE(shown(central_texts, "People is not available yet"));
}

TEST(PeopleView, TheSetUpBannerSitsBetweenTheHeaderAndTheUnnamedFaces) {
    // No model installed: the banner's next step, under the title, above the unnamed section.
    PeopleFrames f({{face_at(0.1)}});
    // Recognition is enabled and its runtime is present, so the empty model list is the one thing
    // left for the banner to ask for.
    f.answer("faces.models.list", [](const json&) -> engine::cmd::Outcome {
        return json{{"dir", "/m"}, {"runtime", true}, {"embedder", "arc"}, {"enabled", true}, {"models", json::array()}};
    });
    f.wait(2.0);  // past the model list's reading
    const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
    EXPECT_TRUE(shown(texts, "Face recognition needs a model to suggest names: a one-time download, in Settings."));
    const auto step = f.widget("faces:setup");
    const auto all = f.widget("unnamed:selectAll");
    // Both widgets must exist before their positions are read, as dereferencing an empty optional
    // is undefined behaviour.
    ASSERT_TRUE(step && all);
    // y grows downwards, so the smaller value is the higher widget.
    EXPECT_LT(step->y, all->y);
}

TEST(PeopleView, EmptyScreensSayWhereNamesComeFromOrWhichFiltersHideThem) {
    {
        PeopleFrames f(testing_support::PhotosFaces{{}});
        const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
        EXPECT_TRUE(shown(texts, "No people yet"));
    }
    {
        PeopleFrames f({{face_at(0.1, "Ann")}});
        // Ann is in the library but her photo does not pass the rating filter, so the screen has
        // to speak of the filters and not claim that there are no people yet.
        f.app.run_typed("library.filter", json{{"rating", 5}}).value();
        const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
        EXPECT_TRUE(shown(texts, "No named people in these photos"));
        EXPECT_TRUE(shown(texts, "Remove a filter above, or choose Clear all"));
    }
    {
        // Unnamed faces only: the short line, and the unnamed section under it.
        PeopleFrames f({{face_at(0.1)}});
        const auto texts = zorva_test::shown_texts::laid_out_during([&] { f.frame(); });
        EXPECT_TRUE(shown(texts, "No named people yet. Name the faces below to start."));
        const auto tile = f.widget("unnamed-face:2:0");
        const auto all = f.widget("unnamed:selectAll");
        ASSERT_TRUE(tile && all);
        // The header's button is 26 points below the section's line, the first tile 70.
        EXPECT_NEAR(tile->y - all->y, 44, 1e-3);
    }
}

TEST(PeopleView, TheLastPersonButtonAndTheCards) {
    PeopleFrames f({{face_at(0.1, "Ann")}, {face_at(0.1, "Bo")}});
    f.app.state().runtime.library.last_person = "Ann";
    f.frame();
    ASSERT_TRUE(f.widget("people:last"));
    // Nobody in the catalog is called Cy, so the remembered name has no card and the button has to
    // disappear rather than lead to an empty page.
    f.app.state().runtime.library.last_person = "Cy";
    f.frame();
    EXPECT_FALSE(f.widget("people:last")) << "not for someone no longer in the list";

    const auto card = f.centre_of("person:Bo");
    f.move(card);
    f.click(card);
    EXPECT_EQ(f.sent_as("view.person").size(), 1u);
    EXPECT_EQ(f.app.state().runtime.library.shown_person, "Bo");
    f.frame();
    // Opening a person replaces the cards: the back button appears and Ann's card is gone.
    EXPECT_TRUE(f.widget("person:back"));
    EXPECT_FALSE(f.widget("person:Ann"));

    f.sent.clear();
    const auto back = f.centre_of("person:back");
    f.move(back);
    f.click(back);
    EXPECT_EQ(f.sent_as("view.people").size(), 1u);
    f.frame();
    // The remembered name was Cy before Bo's card was clicked. The button is back because opening
    // Bo made him the last person, and the click below confirms that it leads to him.
    ASSERT_TRUE(f.widget("people:last"));
    const auto last = f.centre_of("people:last");
    f.move(last);
    f.click(last);
    EXPECT_EQ(f.app.state().runtime.library.shown_person, "Bo");

    // The card's menu renames.
    f.app.run_typed("view.people", json::object()).value();
    f.frame();
    const auto ann = f.centre_of("person:Ann");
    f.move(ann);
    // A secondary press and release at the same point within one frame opens the menu. The next
    // frame draws it, and without that frame its rename item would have no position to look up.
    f.frame({shell::PointerButton{ann.x, ann.y, shell::Button::secondary, true, {}},
             shell::PointerButton{ann.x, ann.y, shell::Button::secondary, false, {}}});
    f.frame();
    const auto rename = f.centre_of("personMenu:rename");
    f.move(rename);
    f.click(rename);
    ASSERT_TRUE(f.app.state().dialog);
    // as gives a null pointer when the open dialog is of another type, so this check has to come
    // before the person is read.
    ASSERT_TRUE(f.app.state().dialog->as<state::dialogs::RenamePerson>());
    EXPECT_EQ(f.app.state().dialog->as<state::dialogs::RenamePerson>()->person, "Ann");
}

}  // namespace
}  // namespace zorva::ui::panels::people
