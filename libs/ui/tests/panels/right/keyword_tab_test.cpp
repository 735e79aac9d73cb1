// The Keywords tab's keyword field driven frame by frame in the tools panel: what Return, the
// arrows and clicks on the completion list add to the selection (the commands recorded), the
// field's text and focus after each, a field scrolled out of view, a failing command, and the
// painter row and suggestions.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/right/right_fixture.h"
#include "zorva/engine/session.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/panels/right/hold.h"
#include "zorva/ui/panels/right/keywording.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/text_field.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
using nlohmann::json;
using panels::right::OffersRecord;
using state::RightPanel;
using testing_support::right_panel::Panel;
using testing_support::right_panel::session_of;
using Texts = std::vector<std::string>;

// Press and release differ only in the second value. Tests send both, so that no key stays held
// down between steps.
shell::Event press_of(int key, shell::Modifiers mods = {}) { return shell::Key{key, true, false, mods, std::nullopt}; }
shell::Event release_of(int key, shell::Modifiers mods = {}) { return shell::Key{key, false, false, mods, std::nullopt}; }

// Three photos, the first two selected, on the Keywords tab of a library that knows
// Places|Paris, People|Paris and Beach.
struct Tab : Panel {
    explicit Tab(float height = 900) : Panel(session_of(3), height) {
        app.state().right = RightPanel::Keywords;
        // The order matters: a parent is created before its children. A null parent puts the
        // keyword at the top level. Paris exists under two parents, so typing "Pa" gives two
        // offers.
        for (const auto& [name, parent] : {std::pair<const char*, json>{"Places", nullptr}, {"Paris", "Places"},
                                           {"People", nullptr}, {"Paris", "People"}, {"Beach", nullptr}})
            EXPECT_TRUE(app.session().execute("keyword.create", json{{"name", name}, {"parent", parent}}));
        // Photo 3 is left out of the selection, so tests can use it to see that nothing reaches a
        // photo outside it, or as a source of suggestions.
        app.session().library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}};
        frames(2);
        sent.clear();
    }
    kit::Context& ctx() { return app.kit(); }
    // A real click gives the field the focus. Press and release go in separate frames, and one
    // more frame lets the panel draw with the focus in place.
    void focus() {
        const kit::Pos2 c = widget("field:keyword").rect.center();
        frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
        frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
        frame();
    }
    void type(std::string text) {
        // The whole string arrives as one event and goes in at the cursor, so a second call
        // carries on from the first: "Pa" and then "r" make "Par". The extra frame draws the
        // offers for the new text.
        frame({shell::Text{std::move(text)}});
        frame();
    }
    void key(int k, shell::Modifiers mods = {}) {
        frame({press_of(k, mods), release_of(k, mods)});
        frame();
    }
    // Compares with the id built from the field's constant, the same id a test uses to ask for the
    // focus without a click.
    bool focused() { return ctx().focused() == text_field::field_id(panels::right::KEYWORD_FIELD); }
    std::string text() {
        // The text is read from the kit's store, not from the drawn widget. An entry that was
        // never written counts as empty text.
        const auto* t = ctx().get_temp<std::string>(kit::Id::of("kw-input"));
        return t ? *t : std::string();
    }
    // The keyword lists "photo.setMeta" was given to add, in order.
    std::vector<Texts> added() const {
        std::vector<Texts> out;
        for (const auto& s : sent)
            if (s.id == "photo.setMeta") out.push_back(s.params.at("addKeywords").get<Texts>());
        return out;
    }
    // The offered paths drawn, in the list's order.
    Texts offered() const {
        Texts out;
        for (std::size_t i = 0; i < registry.size(); ++i) {
            const std::string& name = registry[i].name;
            // The colon in the prefix keeps out "kwCompleteAt:" and "kwCompleteCreate", which
            // begin with the same letters. The prefix is 11 characters long.
            if (name.starts_with("kwComplete:")) out.push_back(name.substr(11));
        }
        return out;
    }
    std::optional<std::string> highlighted() const {
        for (std::size_t i = 0; i < registry.size(); ++i)
            if (registry[i].name.starts_with("kwCompleteAt:")) return registry[i].name.substr(13);
        return std::nullopt;
    }
    Texts keywords_of(std::uint64_t id) const {
        return Texts(app.session().library.catalog.find_photo(zm::PhotoId{id})->meta.keywords);
    }
};

TEST(KeywordTabField, ReturnAddsTheTypedKeywords) {
    struct Case {
        const char* what;
        std::string typed;
        std::vector<Texts> added;
        std::string left;  // the field's text afterwards
    };
    // Commas alone still send one command, with an empty list, and clear the field. Blanks alone
    // send nothing and stay. The blanks around a bar are removed, so "Trips | Lisbon" is added as
    // "Trips|Lisbon".
    const std::vector<Case> cases = {
        {"two words and a final comma", "sun, sea, ", {{"sun", "sea"}}, ""},
        {"only commas", ",,,", {{}}, ""},
        {"only blanks send nothing", "   ", {}, "   "},
        {"an empty field sends nothing", "", {}, ""},
        {"a path is kept as one keyword", "Trips | Lisbon", {{"Trips|Lisbon"}}, ""},
    };
    for (const auto& c : cases) {
        // Each case gets a new tab, so text, focus and recorded commands from the one before
        // cannot leak in.
        Tab f;
        f.focus();
        if (!c.typed.empty()) f.type(c.typed);
        f.key(GLFW_KEY_ENTER);
        EXPECT_EQ(f.added(), c.added) << c.what;
        EXPECT_EQ(f.text(), c.left) << c.what;
    }
}

// Offers are made for the word after the last comma. In "Pa," nothing follows it, so the list
// disappears, Down finds nothing to highlight, and Return adds the typed text without the empty
// last part.
TEST(KeywordTabField, RightAfterACommaThereAreNoOffers) {
    Tab f;
    f.focus();
    f.type("Pa");
    EXPECT_EQ(f.offered().size(), 2u);
    EXPECT_TRUE(f.has("kwCompleteCreate")) << "Pa names no keyword the library knows";
    f.type(",");
    EXPECT_TRUE(f.offered().empty());
    f.key(GLFW_KEY_DOWN);
    EXPECT_FALSE(f.highlighted());
    f.key(GLFW_KEY_ENTER);
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"Pa"}})) << "Return reached the field";
}

// The word being completed is replaced by the offer, and the words before it are added as typed.
// From "sun, Pa" the command gets "sun" and the full path of the first offer, in one list.
TEST(KeywordTabField, DownThenReturnAddsTheWordsBeforeAndTheOffer) {
    Tab f;
    f.focus();
    f.type("sun, Pa");
    // The test takes the order of the two offers from the screen rather than fixing it, so it does
    // not depend on which Paris comes first.
    const Texts offered = f.offered();
    ASSERT_EQ(offered.size(), 2u);
    f.key(GLFW_KEY_DOWN);
    EXPECT_EQ(f.highlighted(), offered[0]);
    f.key(GLFW_KEY_ENTER);
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"sun", offered[0]}}));
    EXPECT_EQ(f.text(), "");
    // The field has the focus again only after further frames are drawn, so the check waits for
    // them.
    f.frames(2);
    EXPECT_TRUE(f.focused()) << "the field asks for the focus back";
    EXPECT_EQ(f.keywords_of(1), (Texts{"sun", offered[0]}));
    EXPECT_EQ(f.keywords_of(2), (Texts{"sun", offered[0]}));
    EXPECT_TRUE(f.keywords_of(3).empty());
}

TEST(KeywordTabField, TheArrowsMoveTheHighlight) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, shell::Modifiers>> keys;
        std::optional<std::size_t> lit;  // index among the offers
    };
    shell::Modifiers alt;
    alt.alt = true;
    // There are two offers, at 0 and 1. Down goes from none to 0, then 1, and a third press stays
    // at 1. Up goes from 1 to 0 and from 0 to none, without jumping round to the end.
    const std::vector<Case> cases = {
        {"Down from nothing goes to the first", {{GLFW_KEY_DOWN, {}}}, 0},
        {"Down stops at the last", {{GLFW_KEY_DOWN, {}}, {GLFW_KEY_DOWN, {}}, {GLFW_KEY_DOWN, {}}}, 1},
        {"Up from the first clears it", {{GLFW_KEY_DOWN, {}}, {GLFW_KEY_UP, {}}}, std::nullopt},
        {"Up from the second goes back", {{GLFW_KEY_DOWN, {}}, {GLFW_KEY_DOWN, {}}, {GLFW_KEY_UP, {}}}, 0},
        {"Up with nothing highlighted", {{GLFW_KEY_UP, {}}}, std::nullopt},
        {"a modified arrow does nothing", {{GLFW_KEY_DOWN, alt}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Tab f;
        f.focus();
        f.type("Pa");
        const Texts offered = f.offered();
        ASSERT_EQ(offered.size(), 2u);
        for (const auto& [k, mods] : c.keys) f.key(k, mods);
        EXPECT_EQ(f.highlighted(), c.lit ? std::optional(offered[*c.lit]) : std::nullopt) << c.what;
        // The arrows must leave the focus in the field, or the next key would no longer reach it.
        EXPECT_TRUE(f.focused()) << c.what;
    }
}

// Once the highlight is cleared, Return belongs to the field again: the plain "Pa" is added and
// neither offer is taken.
TEST(KeywordTabField, UpClearingTheHighlightLetsReturnSubmitTheText) {
    Tab f;
    f.focus();
    f.type("Pa");
    f.key(GLFW_KEY_DOWN);
    f.key(GLFW_KEY_UP);
    f.key(GLFW_KEY_ENTER);
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"Pa"}}));
}

TEST(KeywordTabField, TypingDropsTheHighlight) {
    Tab f;
    f.focus();
    f.type("Pa");
    f.key(GLFW_KEY_DOWN);
    ASSERT_TRUE(f.highlighted());
    f.type("r");
    // "Par" still matches both keywords. The highlight is therefore gone because of the typing,
    // not because the list became empty.
    EXPECT_EQ(f.offered().size(), 2u);
    EXPECT_FALSE(f.highlighted());
}

TEST(KeywordTabField, ClickingAnOfferOrTheCreateRow) {
    Tab f;
    f.focus();
    // "be" finds Beach whatever its case, and the words before it go along with the click just as
    // they do with Return.
    f.type("sun, be");
    ASSERT_EQ(f.offered(), (Texts{"Beach"}));
    f.click("kwComplete:Beach");
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"sun", "Beach"}}));
    EXPECT_EQ(f.text(), "");
    f.frames(1);
    EXPECT_TRUE(f.focused()) << "the field takes the focus back after a click in the list";

    f.sent.clear();
    // Lisbon is unknown to the library, so only the row that creates it is left. Clicking it
    // submits the whole text, including "sand".
    f.type("sand, Lisbon");
    EXPECT_TRUE(f.offered().empty());
    ASSERT_TRUE(f.has("kwCompleteCreate"));
    f.click("kwCompleteCreate");
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"sand", "Lisbon"}})) << "the whole text";
    f.frames(1);
    EXPECT_TRUE(f.focused());
}

TEST(KeywordTabField, EscapePutsTheTextBackAndAddsNothing) {
    Tab f;
    f.focus();
    f.type("Pa");
    f.key(GLFW_KEY_ESCAPE);
    // The field was empty when it took the focus, so that is the text it goes back to.
    EXPECT_EQ(f.text(), "");
    EXPECT_TRUE(f.added().empty());
}

TEST(KeywordTabField, AFieldOutOfViewOffersNothing) {
    Tab f;
    // The tab drawn with its top edge cut off, as when scrolled: the field's centre is hidden.
    f.draw = [&f](kit::Ui& ui) {
        // Only the clip rectangle changes, starting at 30 instead of the top. The tab keeps its
        // layout, so the field stays where it was and is merely cut off.
        kit::Ui tab(ui.ctx(), ui.painter().with_clip_rect({{0, 30}, {270, 900}}), ui.max_rect(), kit::Id::of("tab"));
        panels::right::keywording(f.app, tab);
    };
    f.frames(2);
    // The focus is asked for by id, because the centre a click would aim at is hidden.
    f.ctx().request_focus(text_field::field_id(panels::right::KEYWORD_FIELD));
    f.frames(2);
    f.type("Pa");
    f.key(GLFW_KEY_DOWN);
    EXPECT_TRUE(f.offered().empty());
    f.key(GLFW_KEY_ENTER);
    // The record the panel keeps between frames tells the two reasons for an empty list apart:
    // here the field is hidden, although "Pa" would have had offers.
    const auto* record = f.ctx().get_temp<OffersRecord>(kit::Id::of("kw-offers"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->hidden);
    EXPECT_FALSE(record->highlighted) << "no offers were computed while hidden";
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"Pa"}})) << "Return submitted the text itself";
}

TEST(KeywordTabField, AFailingAddKeepsTheTextAndSaysWhy) {
    Tab f;
    testing_support::answer_commands(f.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        // Only this command is answered with an error. The empty answer below leaves every other
        // command without a prepared reply.
        if (id == "photo.setMeta") return std::unexpected(CommandError::ui("the library is read-only"));
        return std::nullopt;
    });
    f.focus();
    f.type("sun");
    f.key(GLFW_KEY_ENTER);
    // The attempt is recorded even though it failed, which shows that the text stayed because of
    // the error and not because Return did nothing.
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"sun"}}));
    EXPECT_EQ(f.text(), "sun");
    ASSERT_TRUE(f.app.state().runtime.toast);
    EXPECT_EQ(f.app.state().runtime.toast->text, "the library is read-only");
}

TEST(KeywordTabPainter, StartsAndStopsPainting) {
    Tab f;
    // The painter has a field of its own, so the focus helper above, which clicks the keyword
    // field, cannot be used.
    const kit::Pos2 c = f.widget("field:keywordPainter").rect.center();
    f.frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    f.type(" Birds ");
    f.key(GLFW_KEY_ENTER);
    ASSERT_EQ(f.sent_ids(), (Texts{"tool.keywordPainter"}));
    EXPECT_EQ(f.sent.back().params, (json{{"keyword", " Birds "}})) << "as shown, untrimmed";
    // The command carries the text with its blanks, and the state it leads to holds the trimmed
    // keyword.
    EXPECT_EQ(f.app.state().runtime.library.keyword_painter, "Birds");
    f.frames(1);
    EXPECT_TRUE(f.listed(kit::Role::Button, "Stop"));
    const kit::WidgetInfo* field = nullptr;
    // The field is found by its role and its text, which still has the blanks while painting goes
    // on.
    for (const auto& w : f.app.kit().widgets())
        if (w.role == kit::Role::TextInput && w.value == " Birds ") field = &w;
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->enabled) << "the painter field is disabled while painting";
    f.sent.clear();
    // Painting is stopped with this button, labelled "Stop" by now. A null keyword in the command
    // means no painting.
    f.click("button:keywordPaint");
    EXPECT_EQ(f.sent.back(), (testing_support::Sent{"tool.keywordPainter", json{{"keyword", nullptr}}}));
    EXPECT_FALSE(f.app.state().runtime.library.keyword_painter);
}

TEST(KeywordTabSuggestions, ButtonsByTheChipDisplay) {
    Tab f;
    // A photo carrying Beach with People|Pauline makes it a suggestion beside Beach.
    EXPECT_TRUE(f.app.session().execute("keyword.create", json{{"name", "Pauline"}, {"parent", "People"}}));
    // Photo 3 is not selected. It links Pauline to Beach, and the selected photos then get Beach
    // alone, which leaves Pauline to be suggested to them.
    EXPECT_TRUE(f.app.session().execute("photo.setMeta", json{{"ids", {3}}, {"addKeywords", {"Beach", "People|Pauline"}}}));
    EXPECT_TRUE(f.app.session().execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {"Beach"}}}));
    f.app.state().settings.keyword_chips = state::KeywordChips::Paths;
    f.frames(2);
    ASSERT_TRUE(f.has("kwSuggest:People|Pauline"));
    EXPECT_TRUE(f.listed(kit::Role::Button, "+ People › Pauline"));
    // Grouped display shortens the label to the last level, but the widget's name and the added
    // keyword keep the full path.
    f.app.state().settings.keyword_chips = state::KeywordChips::Grouped;
    f.frames(2);
    EXPECT_TRUE(f.listed(kit::Role::Button, "+ Pauline")) << "a leaf no other suggestion shares";
    f.sent.clear();
    f.click("kwSuggest:People|Pauline");
    EXPECT_EQ(f.added(), (std::vector<Texts>{{"People|Pauline"}}));
    EXPECT_EQ(f.keywords_of(1), (Texts{"Beach", "People|Pauline"}));
}

// A suggestion that comes before the pressed one between the press and the release moves
// another suggestion under the pointer: the release there adds nothing.
TEST(KeywordTabSuggestions, APressStaysWithItsSuggestionWhenAnotherComesFirst) {
    Tab f;
    EXPECT_TRUE(f.app.session().execute("photo.setMeta", json{{"ids", {3}}, {"addKeywords", {"Beach", "Pauline"}}}));
    EXPECT_TRUE(f.app.session().execute("photo.setMeta", json{{"ids", {1, 2}}, {"addKeywords", {"Beach"}}}));
    f.app.state().settings.keyword_chips = state::KeywordChips::Paths;
    f.frames(2);
    ASSERT_TRUE(f.has("kwSuggest:Pauline"));
    const kit::Pos2 c = f.widget("kwSuggest:Pauline").rect.center();
    // Only the press is sent. The button stays down while the list of suggestions changes below.
    f.frame({shell::PointerMoved{c.x, c.y}, shell::PointerButton{c.x, c.y, shell::Button::primary, true, {}}});
    // Aardvark now also occurs together with Beach, on photo 3, and is placed ahead of Pauline,
    // where the pointer is resting.
    EXPECT_TRUE(f.app.session().execute("photo.setMeta", json{{"ids", {3}}, {"addKeywords", {"Aardvark"}}}));
    f.sent.clear();
    f.frame({shell::PointerButton{c.x, c.y, shell::Button::primary, false, {}}});
    // Makes sure the swap really took place. If Aardvark were elsewhere, the empty list of
    // additions would not show that a moved suggestion ignores the release.
    ASSERT_TRUE(f.widget("kwSuggest:Aardvark").rect.contains(c)) << "the new suggestion came under the pointer";
    EXPECT_TRUE(f.added().empty());
}

}  // namespace
}  // namespace zorva::ui
