// The mask row's menu, the component kinds menu and the component row's menu, opened as a
// user opens them: each entry's exact command through the real engine (one undo step that
// "edit.undo" and "edit.redo" walk), which entries are enabled or left out, and the menu
// closed after a choice whatever the command answered.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "panels/masking/masking_fixture.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::masking_menus {
namespace {

using namespace testing_support::masking;
namespace masking = panels::masking;

// Three masks, the middle one hidden.
struct ThreeMasks : MaskingPanel {
    // The middle mask has neighbours on both sides, so both moves work on it, and being hidden it
    // offers "Show Mask" where mask 1 offers "Hide Mask". Mask 3 ends with a linear gradient,
    // which the component tests below depend on.
    ThreeMasks() {
        give_masks(app, 1, {mask(1, "Brush", {"brush"}), mask(2, "Sky", {"sky"}, false), mask(3, "Radial", {"radial", "linear"})});
        frames(2);
    }
};

// `mask` is the row whose menu is opened. `params` is compared whole, so an extra or missing key
// fails the case.
struct MaskEntry {
    const char* label;
    std::uint32_t mask;
    const char* command;
    json params;
};

// Showing and hiding are the same toggle: mask.visible carries only the id, and the label follows
// the mask's present state. The moves differ only in the sign of delta, -1 being up.
TEST(MaskingMaskMenu, EachEntrySendsItsCommandAsOneUndoStepAndClosesTheMenu) {
    const std::vector<MaskEntry> cases{
        {"Duplicate Mask", 2, "mask.duplicate", {{"id", 2}}},
        {"Duplicate and Invert Mask", 2, "mask.duplicate", {{"id", 2}, {"invert", true}}},
        {"Invert Mask", 2, "mask.invert", {{"id", 2}}},
        {"Show Mask", 2, "mask.visible", {{"id", 2}}},
        {"Hide Mask", 1, "mask.visible", {{"id", 1}}},
        {"Move Up", 2, "mask.move", {{"id", 2}, {"delta", -1}}},
        {"Move Down", 2, "mask.move", {{"id", 2}, {"delta", 1}}},
        {"Delete Mask", 2, "mask.delete", {{"id", 2}}},
        {"Delete All Masks", 2, "mask.deleteAll", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new panel for each entry, since the entries change or delete the masks the next case
        // needs.
        ThreeMasks p;
        p.right_click("mask:" + std::to_string(c.mask));
        // Stops with a plain failure here; click_entry would throw if the entry were not listed.
        ASSERT_TRUE(p.listed(kit::Role::MenuItem, c.label));
        p.sent.clear();
        expect_one_undo_step(p.app, 1, [&] { p.click_entry(c.label); });
        ASSERT_GE(p.sent.size(), 1u);
        // Only the first command is fixed, so an entry may be followed by others.
        EXPECT_EQ(p.sent[0].id, c.command);
        EXPECT_EQ(p.sent[0].params, c.params);
        // The helper draws no frame after the click, so this still reads the frame that
        // click_entry drew last.
        EXPECT_TRUE(p.menu_entries().empty()) << "the menu closed";
    }
}

// "Move Up" is disabled for the first mask and "Move Down" for the last. With three masks, the
// third gives up but not down; a single mask is both first and last and gives neither.
TEST(MaskingMaskMenu, EntriesInOrderWithTheMovesEnabledByThePlaceInTheList) {
    struct Case {
        const char* name;
        std::size_t masks;
        std::uint32_t clicked;
        bool up, down;
    };
    for (const Case c : {Case{"first", 3, 1, false, true}, Case{"middle", 3, 2, true, true}, Case{"last", 3, 3, true, false},
                         Case{"only", 1, 1, false, false}}) {
        SCOPED_TRACE(c.name);
        MaskingPanel p;
        std::vector<ds::Mask> masks;
        // Ids run from 1 in list order, so `clicked` is both the id and the place in the list. The
        // masks are all visible, which is why the menu below reads "Hide Mask".
        for (std::uint32_t i = 1; i <= c.masks; ++i) masks.push_back(mask(i, "Mask " + std::to_string(i)));
        give_masks(p.app, 1, masks);
        p.frames(2);
        p.right_click("mask:" + std::to_string(c.clicked));
        EXPECT_EQ(p.menu_entries(),
                  (std::vector<std::string>{"Duplicate Mask", "Duplicate and Invert Mask", "Invert Mask", "Hide Mask",
                                            "Move Up", "Move Down", "Rename…", "Delete Mask", "Delete All Masks"}));
        EXPECT_EQ(p.listed(kit::Role::MenuItem, "Move Up")->enabled, c.up);
        EXPECT_EQ(p.listed(kit::Role::MenuItem, "Move Down")->enabled, c.down);
        EXPECT_TRUE(p.has("maskMenu:deleteAll"));
        // A disabled entry takes no click and leaves the menu open.
        p.sent.clear();
        // Reached by "first" and "only", the cases where the mask has nothing above it.
        if (!c.up) {
            p.click_entry("Move Up");
            EXPECT_TRUE(p.sent.empty());
            EXPECT_FALSE(p.menu_entries().empty());
        }
    }
}

// Choosing the rename only records it in the interface's state and sends nothing; the engine hears
// of it when the field is left with a new name. The field itself appears in a frame drawn after
// the choice.
TEST(MaskingMaskMenu, RenameStartsTheRenameOfThatMaskAndARefusedCommandStillClosesTheMenu) {
    ThreeMasks p;
    p.right_click("mask:3");
    p.click_entry("Rename…");
    EXPECT_TRUE(p.sent.empty());
    EXPECT_EQ(p.app.state().runtime.library.renaming_mask, (state::RenamingMask{1, 3, "Radial"}));
    EXPECT_TRUE(p.menu_entries().empty());
    p.frames(1);
    EXPECT_TRUE(p.has("maskRename:3"));

    ThreeMasks refused;
    // Only mask.invert gets an answer here, an error; for other commands the function gives none
    // of its own.
    testing_support::answer_commands(refused.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "mask.invert") return std::unexpected(CommandError("no such mask"));
        return std::nullopt;
    });
    refused.right_click("mask:1");
    refused.click_entry("Invert Mask");
    // A refused command is still recorded in `sent`, so this shows that the entry did ask the
    // engine.
    EXPECT_EQ(refused.sent_ids(), std::vector<std::string>{"mask.invert"});
    EXPECT_TRUE(refused.menu_entries().empty());
    ASSERT_TRUE(refused.app.state().runtime.toast) << "a menu's refusal is shown";
    EXPECT_EQ(refused.app.state().runtime.toast->text, "no such mask");
}

// The kinds menu of the "+" and "−" buttons under the selected mask.
struct KindsMenu : ThreeMasks {
    // The selection is set directly, not by a click, so no mask.select is sent. The frame must
    // come before the click, because the plus and minus buttons exist only under the selected row:
    // "maskPlus" becomes "button:maskPlus:3". Mask 3 is also the target of the commands, which
    // carry no mask id and work on the active mask.
    explicit KindsMenu(const char* button) {
        app.session().library.active_mask = 3;
        frames(1);
        click(std::string("button:") + button + ":3");
    }
};

// Labels in drawing order, the same order as the ids checked in the test below, so "Describe…" is
// the kind "prompt". Not all kinds a mask can hold are offered; colorRange and people, for
// instance, are absent.
const std::vector<std::string> ALL_KINDS{"Object", "Describe…", "Brush", "Linear Gradient", "Radial Gradient", "Sky",
                                         "Subject", "Luminance Range"};

// The operation is part of each entry's widget name, so "maskComp:add:sky" and
// "maskComp:subtract:sky" are different entries even though both menus show the same labels.
TEST(MaskingComponentMenu, ListsEveryKindForAddAndSubtractUnderTheirIds) {
    for (const auto& [button, op] : {std::pair{"maskPlus", "add"}, std::pair{"maskMinus", "subtract"}}) {
        SCOPED_TRACE(op);
        KindsMenu p(button);
        EXPECT_EQ(p.menu_entries(), ALL_KINDS);
        for (const char* kind : {"object", "prompt", "brush", "linear", "radial", "sky", "subject", "luminanceRange"})
            EXPECT_TRUE(p.has(fmt::format("maskComp:{}:{}", op, kind))) << kind;
    }
}

// Checks what the interface does around the command: which one it sends, which tool it picks up
// and what it hands the loupe. The test answers mask.addComponent itself; the test after this one
// covers the engine's side. "prompt" sends nothing yet and opens the description instead.
TEST(MaskingComponentMenu, EachKindStartsItsComponent) {
    struct Case {
        const char* kind;
        const char* button;
        std::optional<testing_support::Sent> sent;  // the first command
        const char* tool;                            // after a successful command
        bool fresh = false;                          // the loupe is handed the mask's last gradient
        bool describe = false;
    };
    const std::vector<Case> cases{
        {"linear", "maskPlus", testing_support::Sent{"mask.addComponent", {{"op", "add"}, {"kind", "linear"}}}, "linear", true},
        {"radial", "maskMinus", testing_support::Sent{"mask.addComponent", {{"op", "subtract"}, {"kind", "radial"}}}, "radial", true},
        {"sky", "maskPlus", testing_support::Sent{"mask.addComponent", {{"op", "add"}, {"kind", "sky"}}}, "", true},
        {"subject", "maskMinus", testing_support::Sent{"mask.addComponent", {{"op", "subtract"}, {"kind", "subject"}}}, "", true},
        {"luminanceRange", "maskPlus", testing_support::Sent{"mask.addComponent", {{"op", "add"}, {"kind", "luminanceRange"}}}, "", true},
        {"brush", "maskMinus", testing_support::Sent{"tool.brush", {{"op", "subtract"}}}, "brush"},
        {"object", "maskPlus", testing_support::Sent{"mask.addComponent", {{"op", "add"}, {"kind", "object"}}}, "object"},
        {"prompt", "maskMinus", std::nullopt, "", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        KindsMenu p(c.button);
        // The answer names mask 3 as the active one. As that mask already ends with a linear
        // gradient, even sky and luminanceRange, which are no gradients, leave a fresh gradient
        // with the loupe.
        testing_support::answer_commands(p.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id == "mask.addComponent") return json{{"activeMask", 3}};
            return std::nullopt;
        });
        p.sent.clear();
        // Clears any earlier value, so that one found after the click was set by it.
        p.app.panel_state().loupe.fresh_gradient.reset();
        // The entry's widget name holds the operation and not the button: "maskMinus" with
        // "radial" clicks "maskComp:subtract:radial".
        const std::string op = std::string_view(c.button) == "maskPlus" ? "add" : "subtract";
        p.click(fmt::format("maskComp:{}:{}", op, c.kind));
        if (c.sent) {
            ASSERT_FALSE(p.sent.empty());
            EXPECT_EQ(p.sent[0], *c.sent);
        } else {
            EXPECT_TRUE(p.sent.empty());
        }
        // linear, radial, brush and object each pick up the tool of their own name.
        EXPECT_EQ(p.app.state().tool, c.tool);
        EXPECT_EQ(p.app.state().runtime.mask_describe.has_value(), c.describe);
        EXPECT_TRUE(p.menu_entries().empty()) << "the menu closed";
        // The selected mask ends with a linear gradient, which an added shape hands the loupe.
        if (std::string_view(c.kind) != "brush") EXPECT_EQ(p.app.panel_state().loupe.fresh_gradient.has_value(), c.fresh);
    }
}

// No answers are set up here, so the command reaches the real engine and the document is what gets
// checked.
TEST(MaskingComponentMenu, TheEngineAppendsTheChosenComponent) {
    struct Case {
        const char* button;
        const char* entry;
        ds::MaskOp op;
        const char* kind;
    };
    const std::vector<Case> cases{
        {"maskPlus", "maskComp:add:linear", ds::MaskOp::Add, "linear"},
        {"maskMinus", "maskComp:subtract:radial", ds::MaskOp::Subtract, "radial"},
        {"maskMinus", "maskComp:subtract:sky", ds::MaskOp::Subtract, "sky"},
        {"maskPlus", "maskComp:add:luminanceRange", ds::MaskOp::Add, "luminanceRange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        KindsMenu p(c.button);
        expect_one_undo_step(p.app, 1, [&] { p.click(c.entry); });
        // Mask 3 sits at index 2 and began with two components, radial and linear, so the added
        // one makes three and must be the last. The helper's final redo has put it back in place.
        const auto& parts = p.doc_of(1).masks.at(2).components;
        ASSERT_EQ(parts.size(), 3u);
        EXPECT_EQ(parts.back().op, c.op);
        EXPECT_EQ(parts.back().shape.kind(), c.kind);
        // The redo also returned the step to the undo stack, so its label can be read there.
        EXPECT_EQ(p.app.session().library.stacks.undo.back().label, "Edit Mask");
        EXPECT_EQ(p.app.session().library.active_mask, 3u);
    }
}

// The tool and the loupe's gradient may be set only once the command has succeeded; otherwise the
// user would hold a tool for a component that does not exist.
TEST(MaskingComponentMenu, ARefusedComponentSetsNoToolAndNoFreshGradient) {
    KindsMenu p("maskPlus");
    testing_support::answer_commands(p.app, [](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
        if (id == "mask.addComponent") return std::unexpected(CommandError("refused for the test"));
        return std::nullopt;
    });
    p.click("maskComp:add:linear");
    // `sent` was not cleared before the click, so the last entry is compared. That also shows no
    // further command followed the refusal.
    EXPECT_EQ(p.sent_ids().back(), "mask.addComponent");
    EXPECT_EQ(p.app.state().tool, "");
    EXPECT_FALSE(p.app.panel_state().loupe.fresh_gradient);
    EXPECT_TRUE(p.menu_entries().empty());
    ASSERT_TRUE(p.app.state().runtime.toast) << "the refusal is shown";
    EXPECT_EQ(p.app.state().runtime.toast->text, "refused for the test");
}

// A component row of mask 1 (brush, linear, sky) with the row menu of component `index`.
struct RowMenu : MaskingPanel {
    // `shown` is only the name the menu displays, not the component's kind: with index 0 the menu
    // may say "Linear" while the component is the brush. `index` counts from 0, and `components`
    // cuts the list of kinds, so it must be 1 to 3.
    RowMenu(std::size_t index, std::string shown, std::size_t components = 3) : name(std::move(shown)) {
        std::vector<std::string_view> kinds{"brush", "linear", "sky"};
        kinds.resize(components);
        give_masks(app, 1, {mask(1, "Mask 1", kinds)});
        app.session().library.active_mask = 1;
        // Replaces the panel's drawing with a single bare row, so the menu is tested without the
        // component list around it. The function keeps `this` and reads `name` in every frame, so
        // the object must stay where it was built.
        draw = [this, index, components](kit::Ui& ui) {
            const auto [rect, row] = ui.allocate_exact_size({240, 30}, kit::Sense::click_only());
            // Gives the row a name, which right_click needs to find its centre.
            widgets::register_widget(ui.ctx(), "componentRow", rect);
            ui.context_menu(row, [&](kit::Ui& menu) { masking::component_row_menu(app, menu, 1, index, name, components); });
        };
        frames(2);
        right_click("componentRow");
    }
    std::string name;
};

// "Mode" is missing for index 0, as the first component has nothing before it to combine with. The
// component count changes only the delete label: removing the sole component takes the mask with
// it, and the label says so.
TEST(MaskingComponentRowMenu, EntriesWithTheModeOnlyAfterTheFirstComponentAndTheComposedLabels) {
    struct Case {
        const char* name;
        std::size_t index, components;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases{
        {"second of three", 1, 3,
         {"Invert", "Duplicate \"Linear\"", "Mode", "Intersect with", "Subtract", "Rename…", "Delete \"Linear\""}},
        {"first of three", 0, 3, {"Invert", "Duplicate \"Linear\"", "Intersect with", "Subtract", "Rename…", "Delete \"Linear\""}},
        {"the only one", 0, 1,
         {"Invert", "Duplicate \"Linear\"", "Intersect with", "Subtract", "Rename…", "Delete \"Linear\" (and the mask)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowMenu p(c.index, "Linear", c.components);
        EXPECT_EQ(p.menu_entries(), c.entries);
    }
}

// The component is index 1, the linear gradient between brush and sky. Operation changes share the
// action "op" and name the new mode in a separate key.
TEST(MaskingComponentRowMenu, EachEntrySendsItsComponentActionAsOneUndoStep) {
    struct Case {
        const char* label;
        std::size_t nth;
        bool in_mode;
        json params;
    };
    const std::vector<Case> cases{
        {"Invert", 0, false, {{"id", 1}, {"component", 1}, {"action", "invert"}}},
        {"Duplicate \"Linear\"", 0, false, {{"id", 1}, {"component", 1}, {"action", "duplicate"}}},
        {"Delete \"Linear\"", 0, false, {{"id", 1}, {"component", 1}, {"action", "delete"}}},
        {"Subtract", 0, true, {{"id", 1}, {"component", 1}, {"action", "op"}, {"op", "subtract"}}},
        {"Intersect", 0, true, {{"id", 1}, {"component", 1}, {"action", "op"}, {"op", "intersect"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RowMenu p(1, "Linear");
        // The pointer has to open "Mode" first. Its "Subtract" is then listed before the row
        // menu's own "Subtract", which opens the kinds, so nth 0 picks the mode. Without the
        // hover, "Intersect" would not be found and "Subtract" would match the wrong entry.
        if (c.in_mode) p.hover_entry("Mode");
        p.sent.clear();
        expect_one_undo_step(p.app, 1, [&] { p.click_entry(c.label, c.nth); });
        // Exactly one command here, so nothing may follow the action.
        ASSERT_EQ(p.sent.size(), 1u);
        EXPECT_EQ(p.sent[0].id, "mask.component");
        EXPECT_EQ(p.sent[0].params, c.params);
        EXPECT_TRUE(p.menu_entries().empty()) << "the menu closed";
    }
}

TEST(MaskingComponentRowMenu, TheSubmenusHoldTheKindsAndRenameStartsTheComponentsRename) {
    {
        RowMenu p(1, "Linear");
        p.hover_entry("Intersect with");
        EXPECT_TRUE(p.has("maskComp:intersect:linear"));
        EXPECT_FALSE(p.has("maskComp:intersect:brush")) << "no brush for intersect";
        EXPECT_EQ(p.all_listed(kit::Role::MenuItem, "Brush").size(), 0u);
        p.sent.clear();
        // The command names the operation and the kind but no mask; it goes to the active mask,
        // which RowMenu set to 1.
        p.click("maskComp:intersect:sky");
        EXPECT_EQ(p.sent, (std::vector<testing_support::Sent>{{"mask.addComponent", {{"op", "intersect"}, {"kind", "sky"}}}}));
        EXPECT_TRUE(p.menu_entries().empty()) << "the whole menu closed";
    }
    {
        // A new panel, as the choice above closed the menu. Brush is offered for subtract, unlike
        // for intersect.
        RowMenu p(1, "Linear");
        p.hover_entry("Subtract");
        EXPECT_TRUE(p.has("maskComp:subtract:brush"));
    }
    {
        RowMenu p(2, "Sky");
        p.click_entry("Rename…");
        // The 2 is the component's index, so the third one, and the rename starts from the name
        // the row showed.
        EXPECT_EQ(p.app.state().renaming_component, (state::RenamingComponent{1, 2, "Sky"}));
        EXPECT_TRUE(p.sent.empty());
        EXPECT_TRUE(p.menu_entries().empty());
    }
}

}  // namespace
}  // namespace zorva::ui::masking_menus
