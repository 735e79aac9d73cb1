// The keyword chip: its label fitted by a fixed-width measure, its size with the 24-point
// floor, its ids with and without the remove button, its registry names, the removal's toast
// and the context menu by partial state.

#include "zorva/ui/panels/keyword_chip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/right/right_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::keywording {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using testing_support::right_panel::Panel;
using testing_support::right_panel::session_of;

// Six points a character, whatever the character.
float six_a_character(std::string_view text) {
    float n = 0;
    // A UTF-8 continuation byte has the top bits 10 and adds nothing, so "Zoë" with its four bytes
    // counts three characters and measures 18 points.
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    return 6 * n;
}

// The width passed in is the room for the label alone, and the mark for a partial chip has to fit
// in it too: "Beach *" is seven characters, exactly 42 points.
TEST(KeywordChipLabel, FitsWholeOrKeepsTheEnd) {
    struct Case {
        const char* text;
        bool partial;
        float width;
        const char* label;
    };
    // Cut labels lose whole characters from the front, then any blank left behind the ellipsis.
    // "…France › Paris" is 15 characters, 90 points; the blank before France would still fit in 96
    // but is dropped. In 54 points "…› Paris" takes 48 for the same reason. At 11 points two
    // characters (12) are too many, yet the ellipsis and the partial mark stay, so "… *" is 18
    // points wide and overruns its room.
    const std::vector<Case> cases = {
        {"Beach", false, 30, "Beach"},
        {"Beach", true, 42, "Beach *"},
        {"Places|Paris", false, 200, "Places › Paris"},
        {"Places|Europe|France|Paris", false, 96, "…France › Paris"},
        {"Places|Europe|France|Paris", true, 108, "…France › Paris *"},
        {"Places|Europe|France|Paris", false, 54, "…› Paris"},  // the blank after a cut level goes
        {"Places|Europe|France|Paris", false, 11, "…"},         // not even one character
        {"Places|Europe|France|Paris", true, 11, "… *"},
        {"Zoë|Ärger", false, 30, "…rger"},  // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(chip_label(c.text, c.partial, six_a_character, c.width), c.label) << c.text << " in " << c.width;
}

// The tools panel's fixture drawing chips in place of the panel; photo 1 active, all three
// selected, each carrying Places|Paris and the first two Beach.
struct Chips : Panel {
    // The checks here are EXPECT because gtest's ASSERT returns from the function, which a
    // constructor doesn't allow. The seeding commands name their photos by id, so they don't
    // depend on the selection.
    Chips() : Panel(session_of(3)) {
        auto& s = app.session();
        s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
        EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1, 2, 3}}, {"addKeywords", {"Places|Paris"}}}));
        EXPECT_TRUE(s.execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {"Beach"}}}));
        // The closure holds this and reads shown_chips anew in each frame, so a test may change
        // the chips later, but a Chips object must stay where it was built.
        draw = [this](kit::Ui& ui) {
            for (const Chip& c : shown_chips) {
                const ChipResponse r = chip(ui, c.name, c.name, c.partial(), true, 240);
                drawn.push_back(r);
                chip_acts(app, ui, c, r);
            }
        };
    }
    // Two frames run before a test looks up or clicks a chip's widgets. Clearing sent afterwards
    // makes sent[0] the first command of the interaction under test.
    void show(std::vector<Chip> chips) {
        shown_chips = std::move(chips);
        frames(2);
        sent.clear();
    }
    // An empty string stands for no toast, which lets a case expect silence with "".
    std::string toast() const { return app.state().runtime.toast ? app.state().runtime.toast->text : std::string(); }
    std::vector<Chip> shown_chips;
    std::vector<ChipResponse> drawn;
};

TEST(KeywordChip, SizeKeepsTheFloorAndIdsTellTheRemoveButton) {
    Chips f;
    // It stays empty until a frame runs the drawing closure, so the ASSERT below also proves that
    // the closure ran.
    std::optional<ChipSize> narrow;
    std::vector<kit::Id> ids;
    f.draw = [&](kit::Ui& ui) {
        narrow = chip_size(ui, "Places|Europe|France|Paris", false, true, 40);
        ids = {chip(ui, "Beach", "Beach", false, true, 200).body.id, chip(ui, "beach", "beach", false, false, 200).body.id};
    };
    f.frames(1);
    // The measure has to use the same font and size as the chip, or the expected labels and widths
    // below would be cut at another place.
    const auto font = [](std::string_view t) { return kit::Galley::layout(t, {.size = 13, .family = kit::PROPORTIONAL_FAMILY}).size().x; };
    ASSERT_TRUE(narrow);
    // The remove button and the margins take 30 of the 40 points. The 10 left are under the floor,
    // so the label is fitted to 24 instead.
    EXPECT_EQ(narrow->label, chip_label("Places|Europe|France|Paris", false, font, 24)) << "24 points, not 40 - 30";
    // The labels for 24 and 10 points must differ, otherwise the check above would pass without
    // any floor.
    EXPECT_NE(narrow->label, chip_label("Places|Europe|France|Paris", false, font, 10));
    EXPECT_FLOAT_EQ(narrow->width, 30 + font(narrow->label));
    EXPECT_GT(narrow->width, 40) << "wider than it was given";
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
}

// Beach is on 2 of 3 photos and so partial, Places|Paris on 3 of 3 and so not. The registry names
// carry the full path with its bar, not the label shown.
TEST(KeywordChip, RegistryNamesByPartialState) {
    Chips f;
    f.show({{"Beach", 2, 3}, {"Places|Paris", 3, 3}});
    EXPECT_TRUE(f.has("keywordChip:Beach"));
    EXPECT_TRUE(f.has("keywordChipRemove:Beach"));
    EXPECT_TRUE(f.has("keywordChipPartial:Beach"));
    EXPECT_TRUE(f.has("keywordChip:Places|Paris"));
    EXPECT_FALSE(f.has("keywordChipPartial:Places|Paris"));
}

TEST(KeywordChip, RemovingTellsOnlyFromTwoPhotos) {
    struct Case {
        Chip chip;
        const char* toast;
    };
    for (const auto& c : std::vector<Case>{
             {{"Places|Paris", 3, 3}, "Removed “Places › Paris” from 3 photos. Edit ▸ Undo puts it back."},
             {{"Beach", 1, 3}, ""},
         }) {
        // A new fixture for each case keeps the first case's toast from being read as the
        // second's, which expects none.
        Chips f;
        f.show({c.chip});
        f.click("keywordChipRemove:" + c.chip.name);
        ASSERT_EQ(f.sent.size(), 1u) << c.chip.name;
        EXPECT_EQ(f.sent[0].id, "photo.setMeta");
        // The command carries the stored path and no photo ids, while the toast writes the same
        // path with "›" between its levels.
        EXPECT_EQ(f.sent[0].params, (json{{"removeKeywords", {c.chip.name}}}));
        EXPECT_EQ(f.toast(), c.toast);
    }
    Chips f;
    // The constructor's own photo.setMeta calls have run by now, so the keywords are in place and
    // just the removal meets this error. Other commands get nullopt, which gives no answer for
    // them.
    testing_support::answer_commands(f.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "photo.setMeta") return std::unexpected(CommandError{"the library is read-only"});
        return std::nullopt;
    });
    // Two photos would be enough for the removal toast, so the error text below shows that a
    // failure takes its place.
    f.show({{"Beach", 2, 3}});
    f.click("keywordChipRemove:Beach");
    EXPECT_EQ(f.toast(), "the library is read-only") << "a failure shows as an error toast";
}

TEST(KeywordChip, TheMenuOffersAddingOnlyOnAPartialChip) {
    // The pointer first moves onto the chip in a frame of its own, then presses and releases the
    // secondary button in one frame. The last frame lets the opened menu draw and register its
    // entries before a test asks for them.
    const auto open_menu = [](Chips& f, const std::string& name) {
        const kit::Pos2 c = f.widget("keywordChip:" + name).rect.center();
        f.frame({shell::PointerMoved{c.x, c.y}});
        f.frame({shell::PointerButton{c.x, c.y, shell::Button::secondary, true, {}},
                 shell::PointerButton{c.x, c.y, shell::Button::secondary, false, {}}});
        f.frame();
    };
    Chips f;
    f.show({{"Beach", 2, 3}, {"Places|Paris", 3, 3}});
    open_menu(f, "Places|Paris");
    EXPECT_FALSE(f.has("keywordChipMenu:add"));
    for (const char* id : {"keywordChipMenu:remove", "keywordChipMenu:show", "keywordChipMenu:edit"}) EXPECT_TRUE(f.has(id)) << id;

    // A second fixture starts with no menu open; the one opened on f would still be there.
    Chips g;
    g.show({{"Beach", 2, 3}});
    open_menu(g, "Beach");
    ASSERT_TRUE(g.has("keywordChipMenu:add"));
    g.click("keywordChipMenu:add");
    ASSERT_FALSE(g.sent.empty());
    // Adding sends the chip's own path, again without photo ids, to fill in the photos that lack
    // it.
    EXPECT_EQ(g.sent[0].params, (json{{"addKeywords", {"Beach"}}}));
    // The click on the add entry ended the first menu's work, so the menu is opened afresh for the
    // next entry.
    open_menu(g, "Beach");
    g.click("keywordChipMenu:edit");
    // The pointer is null both when no dialog is open and when the open one is of another kind, so
    // one ASSERT covers both.
    const auto* tag = g.app.state().dialog ? std::get_if<state::dialogs::KeywordTag>(&g.app.state().dialog->value) : nullptr;
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->editing, "Beach");
}

TEST(KeywordChip, ComposedTexts) {
    EXPECT_EQ(partial_text_in(i18n::Locale::English, 2, 5), "On 2 of 5 selected photos");
    EXPECT_EQ(partial_text_in(i18n::Locale::German, 2, 5), "On 2 of 5 selected photos") << "English until translated";
    // Braces in a keyword must come through as they are: the name is put into the text as a value
    // and must not be read as a placeholder.
    EXPECT_EQ(removed_text_in(i18n::Locale::English, "a{b}", 2), "Removed “a{b}” from 2 photos. Edit ▸ Undo puts it back.");
}

}  // namespace
}  // namespace zorva::ui::keywording
