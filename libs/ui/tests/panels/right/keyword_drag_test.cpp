// The Keyword List's row menu and its drags, by synthetic input over the drawn tools panel:
// a keyword dropped on another row or on the header, the cases that do nothing, the merge
// question, Escape, a window above the list, and photos from the grid dropped on a keyword
// with the toast that counts the new ones.

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/right/right_fixture.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/engine/session.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace zm = catalog::model;
namespace kinds = state::dialogs;
using nlohmann::json;
using state::RightPanel;
using testing_support::Sent;
using testing_support::right_panel::Panel;
using testing_support::right_panel::session_of;
using Texts = std::vector<std::string>;

// Three photos, all selected. The keywords A › B, C, Animals › Cat; every branch open.
struct Dragging : Panel {
    // The flag reaches both the session and the selection below, so passing false gives a fixture
    // with the same keywords and no selected photo.
    explicit Dragging(bool selected = true) : Panel(session_of(3, selected)) {
        app.state().right = RightPanel::Keywords;
        auto& s = app.session();
        if (selected) s.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
        EXPECT_TRUE(s.execute("keyword.create", json{{"name", "A"}}));
        // The parent is named by its path, so A is created first. From here on the keyword is
        // addressed as "A|B", the form used in widget names and command parameters.
        EXPECT_TRUE(s.execute("keyword.create", json{{"name", "B"}, {"parent", "A"}}));
        EXPECT_TRUE(s.execute("keyword.create", json{{"name", "C"}}));
        EXPECT_TRUE(s.execute("keyword.create", json{{"name", "Cat"}, {"parent", "Animals"}}));
        // Open branches are kept in lower case. C is listed although it has no children yet, so
        // that a keyword dropped into it is drawn at once as a row of its own.
        app.state().keyword_list_open = {"a", "animals", "c"};
        // The drag's chip and its end come after the panels, as in the program's frame.
        draw = [this](kit::Ui& ui) {
            // The panels are drawn first, then the optional cover window, then the drag feedback.
            // The callback captures this fixture's address, so a Dragging must stay where it was
            // built.
            panels::right::show(app, ui);
            if (cover) cover_window();
            panels::keyword_list::drag_feedback(app, app.kit());
        };
        frames(2);
        // Drops whatever the first frames recorded, so each test sees the commands of its own
        // input. Calls made directly on the session are not recorded here, which lets tests
        // prepare data without clearing again.
        sent.clear();
    }

    // The rectangle comes from what was drawn, so after a change to the keywords a frame has to
    // run before the position is asked for.
    kit::Pos2 centre(std::string_view name) const { return widget(name).rect.center(); }
    // A press on `from`, a move past the drag threshold, then the pointer over `to`, still held.
    void hold_over(std::string_view from, std::string_view to) {
        // Every step gets its own frame, because hover, press and drag start are told apart from
        // one frame to the next. The move by 12 and 3 while the button is down turns the press
        // into a drag.
        const kit::Pos2 a = centre(from);
        frame({shell::PointerMoved{a.x, a.y}});
        frame({shell::PointerButton{a.x, a.y, shell::Button::primary, true, {}}});
        frame({shell::PointerMoved{a.x + 12, a.y + 3}});
        // Looked up only after the drag has begun, so the position is taken from a frame drawn
        // during the drag. The further move by one pixel gives the target another frame under the
        // pointer before the caller checks its outline.
        const kit::Pos2 b = centre(to);
        frame({shell::PointerMoved{b.x, b.y}});
        frame({shell::PointerMoved{b.x + 1, b.y}});
    }
    void release() {
        // Lets go wherever the last move left the pointer, so a test may move it between hold_over
        // and release. The empty frame afterwards draws the result of the drop.
        const kit::Pos2 at = app.kit().input().pointer().value_or(kit::Pos2{0, 0});
        frame({shell::PointerButton{at.x, at.y, shell::Button::primary, false, {}}});
        frame();
    }
    void drag(std::string_view from, std::string_view to) {
        hold_over(from, to);
        release();
    }
    void secondary_click(std::string_view name) {
        const kit::Pos2 c = centre(name);
        frame({shell::PointerMoved{c.x, c.y}});
        // Press and release arrive in the same frame as one click; the extra frame lets the menu
        // be drawn before a test looks for its items.
        frame({shell::PointerButton{c.x, c.y, shell::Button::secondary, true, {}},
               shell::PointerButton{c.x, c.y, shell::Button::secondary, false, {}}});
        frame();
    }
    Texts sent_of(std::string_view id) const {
        Texts out;
        // Keeps the order in which the commands were sent. Parameters are compared as text with
        // their keys in alphabetical order, so an expected string must have "addKeywords" before
        // "ids".
        for (const auto& s : sent)
            if (s.id == id) out.push_back(zorva::json::dump_text(s.params));
        return out;
    }
    // No toast gives an empty string, so tests can compare the text without checking for a toast
    // first.
    std::string toast() const { return app.state().runtime.toast ? app.state().runtime.toast->text : std::string(); }

    // A window of the toolkit over the rectangle `cover`, in front every frame as the
    // dialogs' dim layer is.
    void cover_window() {
        // Position and size apply to the next Begin only, so they are set again in every frame.
        ImGui::SetNextWindowPos({cover->min.x, cover->min.y});
        ImGui::SetNextWindowSize({cover->width(), cover->height()});
        ImGui::Begin("cover", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
        // Repeated each frame so that the window stays above the panels even after a click has
        // raised another one. End must follow Begin whatever Begin returned.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        ImGui::End();
    }
    // While this is empty no window is drawn; cover_window dereferences it and so may run only
    // when it is set.
    std::optional<kit::Rect> cover;
};

TEST(KeywordListDrag, AKeywordDroppedOnARowMovesInsideItAndTheListFollows) {
    Dragging f;
    // The dragged keyword is also the selected row, so the test can see the selection follow it
    // from "A|B" to "C|B" when the path changes.
    f.app.state().runtime.keyword_list_selected = "A|B";
    f.hold_over("keywordRow:A|B", "keywordRow:C");
    EXPECT_EQ(f.app.state().runtime.dragged_keyword, "A|B");
    EXPECT_TRUE(f.has("keywordDrop:C")) << "the row under the pointer is outlined";
    EXPECT_TRUE(f.has("drag-keyword")) << "the chip follows the pointer";
    f.release();
    EXPECT_EQ(f.sent_of("keyword.move"), (Texts{R"({"keyword":"A|B","parent":"C"})"}));
    EXPECT_TRUE(catalog::keywords::has_keyword(f.app.session().library.catalog, "C|B"));
    EXPECT_EQ(f.app.state().runtime.keyword_list_selected, "C|B");
    // The move leaves the open branches as they were; C was already open, which is why the moved
    // row is found below.
    EXPECT_EQ(f.app.state().keyword_list_open, (Texts{"a", "animals", "c"}));
    EXPECT_FALSE(f.app.state().runtime.dragged_keyword);
    EXPECT_FALSE(f.has("drag-keyword"));
    EXPECT_TRUE(f.has("keywordRow:C|B"));
}

// An outline does not promise a change: A accepts its own child B as a drop, yet B is there
// already, so nothing is sent. Dropping A on "A|B" would put a keyword inside itself, so that row
// is not even outlined.
TEST(KeywordListDrag, DropsThatChangeNothingRunNoCommand) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool outlined;
    };
    for (const auto& c : std::vector<Case>{
             {"onto its own parent", "keywordRow:A|B", "keywordRow:A", true},
             {"onto a keyword below itself", "keywordRow:A", "keywordRow:A|B", false},
             {"onto itself", "keywordRow:C", "keywordRow:C", false},
             {"a top-level keyword onto the header", "keywordRow:C", "keywordList:topLevel", false},
         }) {
        Dragging f;
        f.hold_over(c.from, c.to);
        // Takes the part after the colon, so "keywordRow:A|B" is checked as "keywordDrop:A|B" and
        // the header as "keywordDrop:topLevel".
        const std::string target = std::string(c.to).substr(std::string(c.to).find(':') + 1);
        EXPECT_EQ(f.has("keywordDrop:" + target), c.outlined) << c.what;
        f.release();
        // The streamed message is evaluated only when the check fails, so front() is never called
        // on an empty list.
        EXPECT_TRUE(f.sent.empty()) << c.what << ": " << f.sent.front().id;
        EXPECT_FALSE(f.app.state().dialog) << c.what;
        EXPECT_FALSE(f.app.state().runtime.dragged_keyword) << c.what;
    }
}

TEST(KeywordListDrag, TheHeaderTakesAKeywordToTheTopLevelOrAsksToMerge) {
    Dragging f;
    f.hold_over("keywordRow:Animals|Cat", "keywordList:topLevel");
    EXPECT_TRUE(f.shows_label("Drop here for the top level") ||
                f.listed(kit::Role::Button, "Drop here for the top level"))
        << "the header's title during a drag";
    f.release();
    // The top level is sent as a null parent, not as an empty name or a missing key.
    EXPECT_EQ(f.sent_of("keyword.move"), (Texts{R"({"keyword":"Animals|Cat","parent":null})"}));
    EXPECT_TRUE(catalog::keywords::has_keyword(f.app.session().library.catalog, "Cat"));

    // A top-level B exists: the move would merge two keywords, which is asked first.
    Dragging g;
    ASSERT_TRUE(g.app.session().execute("keyword.create", json{{"name", "B"}}));
    // The new top-level B adds a row, so the list is drawn again before the drag reads its
    // positions.
    g.frames(2);
    g.drag("keywordRow:A|B", "keywordList:topLevel");
    EXPECT_TRUE(g.sent.empty());
    ASSERT_TRUE(g.app.state().dialog);
    const auto* merge = std::get_if<kinds::MergeKeyword>(&g.app.state().dialog->value);
    ASSERT_TRUE(merge);
    // No command has run yet: the dialog holds the dragged path and the target, where an empty
    // parent means the top level.
    EXPECT_EQ(*merge, (kinds::MergeKeyword{"A|B", std::nullopt}));
}

TEST(KeywordListDrag, EscapeAndAWindowAboveTheListHoldTheDropBack) {
    Dragging f;
    f.hold_over("keywordRow:A|B", "keywordRow:C");
    f.frame({shell::Key{GLFW_KEY_ESCAPE, true, false, {}}});
    EXPECT_FALSE(f.app.state().runtime.dragged_keyword) << "Escape ends the drag";
    // The button is still down after Escape, so the release comes later and must not count as a
    // drop.
    f.release();
    EXPECT_TRUE(f.sent.empty());

    Dragging g;
    g.hold_over("keywordRow:A|B", "keywordRow:C");
    ASSERT_TRUE(g.has("keywordDrop:C"));
    // The cover appears only once the drag is over the row, so the outline is seen first and then
    // has to vanish.
    g.cover = g.widget("keywordRow:C").rect;
    const kit::Pos2 at = g.centre("keywordRow:C");
    g.frame({shell::PointerMoved{at.x, at.y}});
    // The toolkit finds the window under the pointer at the start of a frame, from the windows of
    // the frame before. The first move draws the cover, and this second one is the first to notice
    // it.
    g.frame({shell::PointerMoved{at.x + 1, at.y}});
    EXPECT_FALSE(g.has("keywordDrop:C")) << "the window above the row takes the pointer";
    g.release();
    EXPECT_TRUE(g.sent.empty());
    EXPECT_TRUE(catalog::keywords::has_keyword(g.app.session().library.catalog, "A|B"));
}

// The command goes to all three dragged photos in their dragged order, even when each has the
// keyword already. Only the toast leaves those out: with one carrier it counts 3 - 1 = 2, with
// three it counts 0.
TEST(KeywordListDrag, PhotosDroppedOnAKeywordGetItAndTheToastCountsTheNewOnes) {
    struct Case {
        std::vector<std::uint64_t> carrying;  // photos that have the keyword already
        const char* toast;
    };
    for (const auto& c : std::vector<Case>{
             {{1}, "Added “Animals › Cat” to 2 photos"},
             {{1, 2}, "Added “Animals › Cat” to 1 photo"},
             {{1, 2, 3}, "Added “Animals › Cat” to 0 photos"},
         }) {
        Dragging f;
        // One of them written another way: it counts as the same keyword.
        for (const auto id : c.carrying)
            ASSERT_TRUE(f.app.session().execute("photo.setMeta",
                                              json{{"ids", {id}}, {"keywords", {id == 1 ? "animals | cat" : "Animals|Cat"}}}));
        f.frames(2);
        f.sent.clear();
        const kit::Pos2 at = f.centre("keywordRow:Animals|Cat");
        // Puts the photos into the drag state directly, without a press in the grid. That is why
        // the frames below hold just a move over the row and a release.
        f.app.state().runtime.library.dragged = {3, 1, 2};
        f.frame({shell::PointerMoved{at.x, at.y}});
        EXPECT_TRUE(f.has("keywordDrop:Animals|Cat"));
        f.frame({shell::PointerButton{at.x, at.y, shell::Button::primary, false, {}}});
        EXPECT_EQ(f.sent_of("photo.setMeta"), (Texts{R"({"addKeywords":["Animals|Cat"],"ids":[3,1,2]})"})) << c.toast;
        EXPECT_EQ(f.toast(), c.toast);
        EXPECT_TRUE(f.app.state().runtime.library.dragged.empty());
    }
}

TEST(KeywordListDrag, TheDropToastIsComposedPerLanguage) {
    using panels::keyword_list::added_text_in;
    // The language is an argument here, so the shared setting stays untouched and nothing has to
    // be restored.
    EXPECT_EQ(added_text_in(i18n::Locale::English, "Places|Paris", 1), "Added “Places › Paris” to 1 photo");
    EXPECT_EQ(added_text_in(i18n::Locale::German, "Beach", 2), "„Beach“ zu 2 Fotos hinzugefügt");
}

TEST(KeywordListMenu, ItemsRunTheirCommandsAndOpenTheForms) {
    struct Case {
        const char* key;
        Texts commands;  // id and parameters
    };
    for (const auto& c : std::vector<Case>{
             {"keywordMenu:defaultParent", {R"(keyword.setDefaultParent {"keyword":"Animals|Cat"})"}},
             {"keywordMenu:add", {R"(photo.setMeta {"addKeywords":["Animals|Cat"]})"}},
             {"keywordMenu:remove", {R"(photo.setMeta {"removeKeywords":["Animals|Cat"]})"}},
             {"keywordMenu:show", {R"(library.filter {"keyword":"Animals|Cat"})"}},
             {"keywordMenu:purge", {"keyword.purgeUnused {}"}},
         }) {
        Dragging f;
        f.secondary_click("keywordRow:Animals|Cat");
        ASSERT_TRUE(f.has(c.key)) << c.key;
        f.click(c.key);
        Texts seen;
        // Two view commands that may come along with an item are left out, so each case compares
        // only the command it is about.
        for (const auto& s : f.sent)
            if (s.id != "view.allPhotos" && s.id != "library.browse") seen.push_back(s.id + " " + zorva::json::dump_text(s.params));
        EXPECT_EQ(seen, c.commands) << c.key;
        EXPECT_FALSE(f.app.state().runtime.keyword_list_selected) << "the menu does not select its row";
    }

    Dragging f;
    f.secondary_click("keywordRow:Animals|Cat");
    f.click("keywordMenu:create");
    ASSERT_TRUE(f.app.state().dialog);
    const auto* tag = std::get_if<kinds::KeywordTag>(&f.app.state().dialog->value);
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->parent, "Animals|Cat");
    EXPECT_TRUE(tag->inside);
    EXPECT_FALSE(tag->editing);
    // Without the reset the next check could find this old form and pass by mistake. It also ends
    // the value that tag points to, so tag is assigned again before its next use.
    f.app.state().dialog.reset();
    f.secondary_click("keywordRow:A|B");
    f.click("keywordMenu:edit");
    tag = f.app.state().dialog ? std::get_if<kinds::KeywordTag>(&f.app.state().dialog->value) : nullptr;
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->editing, "A|B");
    // The form gets only the last part of the path as the name, while editing keeps the whole path
    // "A|B".
    EXPECT_EQ(tag->name, "B");
    f.app.state().dialog.reset();
    f.secondary_click("keywordRow:C");
    f.click("keywordMenu:delete");
    const auto* gone = f.app.state().dialog ? std::get_if<kinds::DeleteKeyword>(&f.app.state().dialog->value) : nullptr;
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, (kinds::DeleteKeyword{"C", 0}));
}

TEST(KeywordListMenu, TheDefaultParentIsTickedAndTurnedOffThere) {
    Dragging f;
    ASSERT_TRUE(f.app.session().execute("keyword.setDefaultParent", json{{"keyword", "C"}}));
    f.frames(2);
    f.secondary_click("keywordRow:C");
    EXPECT_TRUE(f.listed(kit::Role::Selectable, "\u2713 Put New Keywords Inside This Keyword"));
    f.click("keywordMenu:defaultParent");
    // Choosing the ticked item sends null and so clears the default parent. The call that set it
    // went straight to the session, so this is the only one recorded.
    EXPECT_EQ(f.sent_of("keyword.setDefaultParent"), (Texts{R"({"keyword":null})"}));
    f.secondary_click("keywordRow:A");
    EXPECT_TRUE(f.listed(kit::Role::Selectable, "Put New Keywords Inside This Keyword")) << "no tick on another row";
}

TEST(KeywordListMenu, GivingAndTakingNeedAPhoto) {
    Dragging f(false);
    ASSERT_TRUE(f.app.session().selected().empty());
    f.secondary_click("keywordRow:C");
    for (const char* key : {"keywordMenu:add", "keywordMenu:remove"}) {
        // The key is compared as a string, by content; the items are then found by their visible
        // label, which must match the English text.
        const auto* item = f.listed(kit::Role::Selectable, key == std::string("keywordMenu:add")
                                                                ? "Add to Selected Photos"
                                                                : "Remove from Selected Photos");
        ASSERT_TRUE(item) << key;
        EXPECT_FALSE(item->enabled) << key;
    }
    f.click("keywordMenu:add");
    EXPECT_TRUE(f.sent.empty());
}

TEST(KeywordListForms, TheCreateFormShowsItsFieldsAndMakesTheKeyword) {
    Dragging f;
    // Replaces the fixture's own drawing to add the dialogs, so the cover and the drag chip are
    // not drawn in this test. The callback is a member of f, so its reference to f cannot outlive
    // it.
    f.draw = [&f](kit::Ui& ui) {
        panels::right::show(f.app, ui);
        panels::dialogs::show(f.app);
    };
    // Selecting the row first is what makes C the parent in the command checked below.
    f.click("keywordRow:C");
    f.click("keywordList:create");
    f.frames(2);
    for (const char* name : {"field:keywordTagName", "field:keywordSynonyms", "check:keywordInside",
                             "check:keywordIncludeOnExport", "check:keywordExportContaining",
                             "check:keywordExportSynonyms", "check:keywordPerson", "check:keywordAddToSelected"})
        EXPECT_TRUE(f.has(name)) << name;
    f.frame({shell::Text{"Dune"}});  // the name field holds the keyboard
    f.click("check:keywordAddToSelected");
    f.click("button:dialogOk");
    // Must stop the test on a wrong count, because front() on the next line needs an element.
    ASSERT_EQ(f.sent_of("keyword.create").size(), 1u);
    const json sent = zorva::json::parse_text(f.sent_of("keyword.create").front());
    EXPECT_EQ(sent["name"], "Dune");
    EXPECT_EQ(sent["parent"], "C");
    EXPECT_EQ(sent["addToSelected"], true);
    EXPECT_FALSE(f.app.state().dialog);
    EXPECT_TRUE(catalog::keywords::has_keyword(f.app.session().library.catalog, "C|Dune"));

    // Editing shows neither where a new keyword goes nor the selection's box.
    f.app.state().dialog = state::Dialog(panels::keyword_list::edit_dialog(f.app, "C|Dune"));
    f.frames(2);
    EXPECT_TRUE(f.has("field:keywordTagName"));
    EXPECT_FALSE(f.has("check:keywordInside"));
    EXPECT_FALSE(f.has("check:keywordAddToSelected"));
}

TEST(KeywordListForms, WithoutASelectionTheNewKeywordCannotGoToSelectedPhotos) {
    Dragging f;
    f.draw = [&f](kit::Ui& ui) {
        panels::right::show(f.app, ui);
        panels::dialogs::show(f.app);
    };
    // Empties the selection but keeps the three photos, so the box is disabled for want of a
    // selection and not of photos.
    ASSERT_TRUE(f.app.run_typed("library.select", {{"ids", json::array()}}));
    ASSERT_TRUE(f.app.session().library.view.selection.empty());
    // The sidebar's new-keyword action opens it so, with nothing selected.
    f.app.state().dialog = state::Dialog(panels::keyword_list::create_dialog(f.app));
    f.frames(2);
    ASSERT_TRUE(f.has("field:keywordTagName"));
    ASSERT_TRUE(f.has("check:keywordAddToSelected"));
    f.frame({shell::Text{"Dune"}});
    f.click("check:keywordAddToSelected");  // disabled: the click changes nothing
    f.click("button:dialogOk");
    ASSERT_EQ(f.sent_of("keyword.create").size(), 1u);
    EXPECT_EQ(zorva::json::parse_text(f.sent_of("keyword.create").front())["addToSelected"], false);
}

// The tooltip window's height, or none while no hover text shows.
std::optional<float> tooltip_height() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    // The toolkit keeps a tooltip's window after it disappears, so finding it is not enough;
    // Active tells whether it is in use now.
    return w && w->Active ? std::optional(w->Size.y) : std::nullopt;
}

TEST(KeywordListRowTexts, APartAboveTheRowSpeaksAlone) {
    const auto hover = [](Dragging& f, kit::Pos2 at) {
        f.frame({shell::PointerMoved{at.x, at.y}});
        // The same position is sent twice, so the hover text is looked for one frame after the
        // pointer has arrived.
        f.frame({shell::PointerMoved{at.x, at.y}});
        return tooltip_height();
    };
    Dragging none(false);
    EXPECT_FALSE(hover(none, none.centre("keywordCheck:C"))) << "no photo: the box shows no hover text";
    const kit::Rect row = none.widget("keywordRow:C").rect;
    // The height of the row's own text is the measure for the checks below: if a part's text and
    // the row's were shown together, the tooltip would be taller than this.
    const auto one_line = hover(none, {row.center().x - 20, row.center().y});
    ASSERT_TRUE(one_line) << "the row's own hover text";

    Dragging some;
    const auto box = hover(some, some.centre("keywordCheck:C"));
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, *one_line) << "the box's text alone, not the row's under it";
    const auto show = hover(some, some.centre("keywordShow:C"));
    ASSERT_TRUE(show);
    EXPECT_EQ(*show, *one_line);
}

}  // namespace
}  // namespace zorva::ui
