// The mask list of the Masking tab: rows and their icons, selection and visibility through
// the engine, the in-place rename (and a rename that outlives its photo), the header's
// buttons and the empty list.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "panels/masking/masking_fixture.h"
#include "zorva/ui/widgets/text_field.h"

namespace zorva::ui::masking_list {
namespace {

using namespace testing_support::masking;
namespace masking = panels::masking;
using icons::Icon;

// mask_icon is called directly on hand-built masks, with no panel or engine involved. Only the
// first component counts: {"brush", "sky"} must give Brush although a sky follows. A mask without
// components falls back to the Masking icon.
TEST(MaskingListIcons, TheFirstComponentsKindChoosesTheIcon) {
    struct Case {
        std::vector<std::string_view> kinds;
        Icon icon;
    };
    const std::vector<Case> cases{
        {{}, Icon::Masking},
        {{"brush", "sky"}, Icon::Brush},
        {{"linear"}, Icon::Gradient},
        {{"radial"}, Icon::Ring},
        {{"colorRange"}, Icon::Eyedropper},
        {{"luminanceRange"}, Icon::Contrast},
        {{"depthRange"}, Icon::Contrast},
        {{"subject"}, Icon::Person},
        {{"background"}, Icon::Person},
        {{"object"}, Icon::Person},
        {{"prompt"}, Icon::Person},
        {{"people"}, Icon::Person},
        {{"sky"}, Icon::Sky},
        {{"landscape"}, Icon::Sky},
    };
    for (const auto& c : cases) {
        // The empty case has no kinds[0] to read, so its trace name is given separately.
        SCOPED_TRACE(c.kinds.empty() ? "none" : c.kinds[0]);
        EXPECT_EQ(masking::mask_icon(mask(1, "M", c.kinds)), c.icon);
    }
}

TEST(MaskingList, AnEmptyListShowsItsHintAndNothingElse) {
    MaskingPanel p;
    p.frames(2);
    EXPECT_TRUE(p.shows_label("No masks yet. Choose a mask type above."));
    EXPECT_TRUE(p.shows_label("Masks"));
    const auto* remove_all = p.listed(kit::Role::Button, "Delete All Masks");
    ASSERT_NE(remove_all, nullptr);
    EXPECT_FALSE(remove_all->enabled);
    // The click goes to the button's place even though it is disabled, so the empty `sent` below
    // shows that the disabled state really blocks the command and is not just announced.
    p.click("icon:maskDeleteAll");
    EXPECT_TRUE(p.sent.empty());
    EXPECT_FALSE(p.has("dropdown:maskOverlayMode")) << "no overlay options without masks";
}

// Three masks: a brush, a hidden sky, and one with a name too long for its row.
constexpr const char* LONG_NAME = "Subject with a name far too long for the row of the list";
// The masks are stored before the first frames are drawn, and `sent` is emptied, so each test
// starts with the rows on screen and counts only its own commands. The tests rely on ids matching
// places in the list: mask 2 is masks[1] in the document.
struct ListPanel : MaskingPanel {
    explicit ListPanel(std::size_t photos = 1) : MaskingPanel(photos) {
        give_masks(app, 1, {mask(1, "Brush", {"brush"}), mask(2, "Sky", {"sky"}, false), mask(3, LONG_NAME, {"subject"})});
        sent.clear();
        frames(2);
    }
};

// ImGui keeps a tooltip's window after it disappears, so finding it by name is not enough; Active
// tells whether it is being drawn now. The name is ImGui's internal one for the first tooltip, and
// before any tooltip has been drawn the lookup gives null.
bool tooltip_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

TEST(MaskingList, RowsInOrderWithTheHiddenMasksEyeAlwaysAndTheOthersOnlyUnderThePointer) {
    ListPanel p;
    const float y1 = p.widget("mask:1").rect.min.y, y2 = p.widget("mask:2").rect.min.y, y3 = p.widget("mask:3").rect.min.y;
    EXPECT_LT(y1, y2);
    EXPECT_LT(y2, y3);
    EXPECT_EQ(p.widget("mask:1").rect.height(), 30);
    EXPECT_FALSE(p.has("maskVisible:1"));
    ASSERT_TRUE(p.has("maskVisible:2")) << "a hidden mask shows its closed eye";
    EXPECT_FALSE(p.has("maskVisible:3"));
    // With the pointer on row 1, its eye joins the one row 2 has anyway, while row 3 stays
    // without.
    p.hover("mask:1");
    EXPECT_TRUE(p.has("maskVisible:1"));
    EXPECT_TRUE(p.has("maskVisible:2"));
    EXPECT_FALSE(p.has("maskVisible:3"));
    // The toggles announce the mask's visibility as their selected state.
    const auto eyes = p.all_listed(kit::Role::Button, "Show mask");
    // The two eyes come in drawing order: mask 1, visible and under the pointer, then mask 2,
    // hidden. Mask 3 must not be listed either, or the count would be 3.
    ASSERT_EQ(eyes.size(), 2u);
    EXPECT_TRUE(eyes[0]->selected);
    EXPECT_FALSE(eyes[1]->selected);
    EXPECT_NE(p.listed(kit::Role::Button, "Brush"), nullptr);
}

TEST(MaskingList, ALongNameIsCutAndShownWholeOnHover) {
    ListPanel p;
    const kit::Rect row = p.widget("mask:3").rect, name = p.widget("maskName:3").rect;
    // The name starts 32 in from the row's left edge and may take the row's width less 64, which
    // leaves at least 32 free on the right. In a row 240 wide it spans at most 176, from 32 to
    // 208.
    EXPECT_LE(name.width(), row.width() - 64);
    EXPECT_FLOAT_EQ(name.min.x, row.min.x + 32);
    p.hover("mask:3");
    EXPECT_TRUE(tooltip_shown());
    p.hover("mask:1");
    EXPECT_FALSE(tooltip_shown()) << "a name that fits has no hover text";
}

TEST(MaskingList, SelectingAndShowingGoThroughTheEngine) {
    ListPanel p;
    p.click("mask:2");
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent[0], (testing_support::Sent{"mask.select", {{"id", 2}}}));
    EXPECT_EQ(p.app.session().library.active_mask, 2u);
    // The plus and minus buttons belong to the selected row, so a frame has to be drawn with the
    // new selection before they can be looked up.
    p.frames(1);
    EXPECT_TRUE(p.has("button:maskPlus:2")) << "the selected row's buttons";
    EXPECT_TRUE(p.has("button:maskMinus:2"));
    EXPECT_FALSE(p.has("button:maskPlus:1"));
    // The label is the true minus sign, as in the menus' tests; a plain hyphen would not match it.
    EXPECT_NE(p.listed(kit::Role::Button, "−"), nullptr);

    // Drops the mask.select of the click above. The helper's own undo and redo go straight to the
    // session and add nothing to `sent`, so the whole list can be compared after it.
    p.sent.clear();
    expect_one_undo_step(p.app, 1, [&] { p.click("maskVisible:2"); });
    EXPECT_EQ(p.sent, (std::vector<testing_support::Sent>{{"mask.visible", {{"id", 2}}}})) << "the toggle is no row click";
    // The helper finishes with a redo, so the document is left as the click made it: the sky mask,
    // hidden at first, is now visible.
    EXPECT_TRUE(p.doc_of(1).masks[1].visible);
}

TEST(MaskingList, TheHeaderDeletesAllAndFlipsTheOverlays) {
    ListPanel p;
    expect_one_undo_step(p.app, 1, [&] { p.click("icon:maskDeleteAll"); });
    EXPECT_EQ(p.sent, (std::vector<testing_support::Sent>{{"mask.deleteAll", json::object()}})) << "at once, no question";

    // A second panel is needed because the first one's redo left it without masks. The overlay
    // switches change only the interface's state, hence no commands and no undo step.
    ListPanel q;
    q.click("icon:maskOverlay");
    EXPECT_FALSE(q.app.state().mask_overlay);
    q.click("icon:maskOverlayAll");
    EXPECT_TRUE(q.app.state().mask_overlay_all);
    EXPECT_TRUE(q.sent.empty());
    const auto* all = q.listed(kit::Role::Button, "Show all overlays (Ctrl+Shift+O)");
    ASSERT_NE(all, nullptr) << "with the bound shortcut";
    EXPECT_TRUE(all->selected);
    EXPECT_NE(q.listed(kit::Role::Button, "Show overlay (O)"), nullptr);
    // The label takes its shortcut from the keymap when it is drawn, so a changed binding shows
    // after one frame.
    q.app.state().settings.keymap["view.maskOverlayAll"] = "";
    q.frames(1);
    EXPECT_NE(q.listed(kit::Role::Button, "Show all overlays"), nullptr) << "no shortcut, no parentheses";
}

TEST(MaskingListRename, ADoubleClickOpensTheFieldAndLeavingItRenames) {
    ListPanel p;
    p.double_click("mask:1");
    ASSERT_TRUE(p.has("maskRename:1"));
    // The rename is kept as photo, mask id and starting name. The photo is part of it because ids
    // repeat between photos.
    EXPECT_EQ(p.app.state().runtime.library.renaming_mask, (state::RenamingMask{1, 1, "Brush"}));
    EXPECT_EQ(p.app.kit().focused(), text_field::field_id("maskRename:1")) << "focused as it appears";
    p.sent.clear();
    // The typed text replaces the old name instead of joining it. Spaces at both ends are dropped
    // and the inner one stays.
    p.type("  Soft brush ");
    expect_one_undo_step(p.app, 1, [&] { p.click_away(); });
    EXPECT_EQ(p.sent, (std::vector<testing_support::Sent>{{"mask.rename", {{"id", 1}, {"name", "Soft brush"}}}}));
    EXPECT_FALSE(p.app.state().runtime.library.renaming_mask);
    EXPECT_FALSE(p.has("maskRename:1"));
    EXPECT_EQ(p.doc_of(1).masks[0].name, "Soft brush");
}

TEST(MaskingListRename, EscapeBlankAndUnchangedNamesSendNothing) {
    struct Case {
        const char* name;
        const char* typed;
        int key;  // 0: the field is left by a click elsewhere
    };
    // Blank and " Brush " are judged after trimming: the first leaves no name, the second leaves
    // the old one.
    for (const Case c : {Case{"escape", "Other", GLFW_KEY_ESCAPE}, Case{"blank", "   ", 0}, Case{"unchanged", " Brush ", 0},
                         Case{"unchanged by Return", "Brush", GLFW_KEY_ENTER}}) {
        SCOPED_TRACE(c.name);
        ListPanel p;
        p.double_click("mask:1");
        p.sent.clear();
        p.type(c.typed);
        if (c.key) {
            p.key(c.key);
        } else {
            p.click_away();
        }
        EXPECT_TRUE(p.sent.empty());
        EXPECT_FALSE(p.app.state().runtime.library.renaming_mask);
        p.frames(1);
        EXPECT_TRUE(p.has("mask:1")) << "the normal row is back";
        EXPECT_EQ(p.doc_of(1).masks[0].name, "Brush");
    }
}

TEST(MaskingListRename, ARenameBegunOnAnotherPhotoEndsWithoutRenamingThisOne) {
    // Both photos own a mask with id 1, so a rename applied by id alone would hit the wrong
    // photo's mask.
    ListPanel p(2);
    give_masks(p.app, 2, {mask(1, "Other photo's mask", {"sky"})});
    p.double_click("mask:1");
    p.type("Renamed");
    p.sent.clear();
    // The press that takes the keyboard from the field also shows another photo before the
    // panel draws, as a click on the filmstrip does.
    bool switch_photo = true;
    // std::exchange makes the switch happen in the first draw only; later frames simply show photo
    // 2.
    p.draw = [&](kit::Ui& ui) {
        if (std::exchange(switch_photo, false)) {
            p.app.session().library.view.active = zm::PhotoId{2};
            p.app.session().library.view.selection = {zm::PhotoId{2}};
            // A selection left over from photo 1 could also name a mask of photo 2, since the ids
            // overlap.
            p.app.session().library.active_mask.reset();
        }
        panels::right::show(p.app, ui);
    };
    const ds::DevelopSettings before = p.doc_of(2);
    p.click_away();
    EXPECT_TRUE(p.sent.empty());
    EXPECT_FALSE(p.app.state().runtime.library.renaming_mask);
    EXPECT_EQ(p.doc_of(2), before);
    EXPECT_EQ(p.doc_of(1).masks[0].name, "Brush");
    // This row is now photo 2's mask 1, drawn normally and without a rename field.
    EXPECT_TRUE(p.has("mask:1"));
    EXPECT_FALSE(p.has("maskRename:1"));
}

}  // namespace
}  // namespace zorva::ui::masking_list
