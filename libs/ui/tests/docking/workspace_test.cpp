// The workspace: panel ids, the default arrangement, validation, actions with the closed
// panels' places, showing, revealing and exposure; and its JSON form.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/docking/json.h"

namespace zorva::ui::docking {
namespace {

namespace act = model::actions;
using model::Zone;

// A tab group holding just this panel, which is also its active tab.
Node one(Panel p) { return model::tabs<Panel>({p}, 0); }

// Nothing is validated here, so the tests can also build layouts that break a rule. No panel is
// recorded as hidden.
Workspace with_root(Node root) {
    Workspace w;
    w.layout.root = std::move(root);
    return w;
}

Workspace parsed(std::string_view text) {
    auto w = Workspace::read(zorva::json::parse_text(text));
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a successful read.
    EXPECT_TRUE(w) << w.error();
    // After a failed read the caller goes on with an empty workspace, and its own comparisons fail
    // as well instead of the test crashing.
    return w ? *w : Workspace{};
}

TEST(DockPanels, IdsParseExactly) {
    for (const Panel p : PANELS) EXPECT_EQ(parse_panel(panel_id(p)), p);
    // No trimming and no folding of case takes place, and the message repeats the text exactly as
    // given, spaces included.
    for (const char* text : {"Canvas", " tools", "tools ", "", "grid"})
        EXPECT_EQ(parse_panel(text).error(), std::string("Unknown panel: ") + text);
}

TEST(DockPanels, PermissionsAndLimits) {
    EXPECT_EQ(permissions(Panel::Canvas), (model::Permissions{false, false, false, false}));
    for (const Panel p : {Panel::Library, Panel::Tools, Panel::Presets}) EXPECT_EQ(permissions(p), model::Permissions{});
    // The order is least width, least height, greatest width, greatest height. The side panels'
    // width ranges are the ones that the width keys are held to in the handover, such as 200 … 480
    // for the library.
    EXPECT_EQ(panel_limits(Panel::Canvas), (SizeLimits{360, 160, 1'000'000, 1'000'000}));
    EXPECT_EQ(panel_limits(Panel::Library), (SizeLimits{200, 120, 480, 1'000'000}));
    EXPECT_EQ(panel_limits(Panel::Tools), (SizeLimits{250, 120, 520, 1'000'000}));
    EXPECT_EQ(panel_limits(Panel::Presets), (SizeLimits{250, 120, 520, 1'000'000}));
}

TEST(DockWorkspace, TheDefaultValidatesAndIsWrittenAsExpected) {
    const Workspace w = Workspace::standard();
    EXPECT_TRUE(w.validate());
    // Compared as JSON values, so spacing and the order of members do not matter. The three nested
    // splits each fix the width of the side panel (268, 270 and 300), which leaves the canvas
    // whatever remains of the window.
    EXPECT_EQ(workspace_value(w), zorva::json::parse_text(R"({"layout": {"root": {"Split": {"axis": "Horizontal",
        "size": {"FixedFirst": 268.0}, "first": {"Tabs": {"panels": ["library"], "active": 0}},
        "second": {"Split": {"axis": "Horizontal", "size": {"FixedSecond": 270.0},
          "first": {"Split": {"axis": "Horizontal", "size": {"FixedSecond": 300.0},
            "first": {"Tabs": {"panels": ["canvas"], "active": 0}}, "second": {"Tabs": {"panels": ["presets"], "active": 0}}}},
          "second": {"Tabs": {"panels": ["tools"], "active": 0}}}}}}, "floating": []}, "hidden": []})"));
}

TEST(DockWorkspace, ValidationNamesTheFirstBrokenRule) {
    // The fields in order: floating rectangle, anchor, placement, size, stack state, sibling. This
    // place is to the left of the tools, with no window, size or stack entry remembered.
    const Location beside_tools{std::nullopt, Panel::Tools, Placement::split(Zone::Left), std::nullopt, std::nullopt, {}};
    // The smallest valid workspace, and the base for the cases below that break one rule about
    // hidden panels.
    const Workspace alone_canvas = with_root(one(Panel::Canvas));
    struct Case {
        const char* name;
        Workspace workspace;
        std::string error;  // empty: valid
    };
    // Takes the workspace by value, so each case changes its own copy and alone_canvas stays as it
    // is for the next one.
    auto with = [](Workspace w, auto change) {
        change(w);
        return w;
    };
    // Some cases break more than one rule and so fix the order of the checks: the five hidden
    // entries are also duplicates of each other, yet the error is the one about their number.
    const Case cases[] = {
        {"one_panel_group", alone_canvas, ""},
        {"empty_layout", Workspace{}, "The panel layout must contain its document view and bounded hidden panels"},
        {"shared_group", with_root(model::tabs<Panel>({Panel::Canvas, Panel::Tools})),
         "The document view cannot share a tab group"},
        {"in_a_stack", with_root(model::stack<Panel>({{Panel::Canvas, true, std::nullopt}})),
         "The document view cannot be collapsed"},
        {"floating", with(Workspace{}, [](Workspace& w) { w.layout.floating.push_back({{Panel::Canvas}, 0, {0, 0, 400, 300}}); }),
         "The document view cannot float"},
        {"five_hidden",
         with(alone_canvas, [&](Workspace& w) { w.hidden.assign(5, HiddenPanel{Panel::Library, beside_tools}); }),
         "The panel layout must contain its document view and bounded hidden panels"},
        {"hidden_and_shown",
         with(Workspace::standard(), [&](Workspace& w) { w.hidden.push_back({Panel::Tools, beside_tools}); }),
         "A hidden panel has an invalid or duplicate identity"},
        {"hidden_twice", with(alone_canvas, [&](Workspace& w) {
             // Either entry alone would be valid, as the case hidden_anchor_gone shows; only the
             // repeated identity breaks the rule.
             w.hidden = {{Panel::Library, beside_tools}, {Panel::Library, beside_tools}};
         }),
         "A hidden panel has an invalid or duplicate identity"},
        {"hidden_canvas", with(alone_canvas, [&](Workspace& w) { w.hidden = {{Panel::Canvas, beside_tools}}; }),
         "A hidden panel has an invalid or duplicate identity"},
        {"hidden_over_canvas", with(alone_canvas, [](Workspace& w) {
             // Restoring this entry would put the library into the canvas's tab group, which the
             // rule behind shared_group forbids.
             w.hidden = {{Panel::Library, {std::nullopt, Panel::Canvas, Placement::tab(), std::nullopt, std::nullopt, {}}}};
         }),
         "A hidden panel cannot restore over the document view"},
        {"hidden_center_of_canvas", with(alone_canvas, [](Workspace& w) {
             // A split at the center names no side to divide, so it counts as landing on the
             // canvas itself and gets the same refusal as a tab.
             w.hidden = {{Panel::Library,
                          {std::nullopt, Panel::Canvas, Placement::split(Zone::Center), std::nullopt, std::nullopt, {}}}};
         }),
         "A hidden panel cannot restore over the document view"},
        // Its anchor is gone: still valid, it comes back beside the document view.
        {"hidden_anchor_gone", with(alone_canvas, [&](Workspace& w) { w.hidden = {{Panel::Library, beside_tools}}; }), ""},
        {"panel_twice", with_root(split(SizeKind::Ratio, 0.5f, one(Panel::Canvas), one(Panel::Canvas))),
         "panel occurs in more than one docking location"},
    };
    for (const auto& c : cases) {
        const auto got = c.workspace.validate();
        // A valid workspace is turned into an empty text, so one comparison serves the valid and
        // the invalid cases.
        EXPECT_EQ(got ? std::string() : got.error(), c.error) << c.name;
    }
}

TEST(DockWorkspace, ClosingRecordsThePlaceAndRefusalsChangeNothing) {
    Workspace w = Workspace::standard();
    ASSERT_TRUE(w.apply(Action{act::Close<Panel>{Panel::Library}}));
    ASSERT_EQ(w.hidden.size(), 1u);
    EXPECT_EQ(w.hidden[0].first, Panel::Library);
    // The split between the library and the rest disappears with the library. Its size has to be
    // kept in the recorded place, or the panel could not come back 268 wide.
    EXPECT_EQ(w.hidden[0].second.size, SplitSize::fixed_first(268));
    EXPECT_TRUE(w.validate());
    const Workspace before = w;
    // The first three ask the canvas to close, float or move, which it does not permit. The last
    // moves a panel that may move, but into the canvas's tab group, and is refused with the same
    // message.
    const Action refused[] = {
        Action{act::Close<Panel>{Panel::Canvas}},
        Action{act::Float<Panel>{Panel::Canvas, {0, 0, 400, 300}}},
        Action{act::Move<Panel>{Panel::Canvas, Panel::Tools, Placement::split(Zone::Left)}},
        Action{act::Move<Panel>{Panel::Presets, Panel::Canvas, Placement::tab()}},
    };
    for (const auto& a : refused) {
        EXPECT_EQ(w.apply(a).error(), "this panel does not allow the requested docking operation");
        // A refused action must leave the layout and the list of hidden panels as they were, since
        // callers go on using the workspace after an error.
        EXPECT_EQ(w, before);
    }
    // The library is already hidden, so this is a missing source and not a missing permission. The
    // comparison after it also shows that no second hidden entry was recorded.
    EXPECT_EQ(w.apply(Action{act::Close<Panel>{Panel::Library}}).error(),
              "source panel is not present in the docking layout");
    EXPECT_EQ(w, before);
}

TEST(DockWorkspace, AFloatingPanelClosedComesBackInItsWindow) {
    Workspace w = Workspace::standard();
    ASSERT_TRUE(w.apply(Action{act::Float<Panel>{Panel::Presets, {40, 50, 300, 400}}}));
    // The tools join as the last tab, so the window holds the presets and then the tools.
    ASSERT_TRUE(w.apply(Action{act::Move<Panel>{Panel::Tools, Panel::Presets, Placement::tab()}}));
    ASSERT_TRUE(w.set_visible(Panel::Presets, false));
    ASSERT_EQ(w.hidden.size(), 1u);
    const Location& at = w.hidden[0].second;
    // Three things are recorded: the window's rectangle, the neighbor that can find the window
    // again, and the tab to be inserted before. Without the last one the order of the tabs could
    // not be restored.
    EXPECT_EQ(at.floating, (model::FloatRect{40, 50, 300, 400}));
    EXPECT_EQ(at.anchor, Panel::Tools);
    EXPECT_EQ(at.placement, Placement::tab(Panel::Tools));
    ASSERT_TRUE(w.set_visible(Panel::Presets, true));
    ASSERT_EQ(w.layout.floating.size(), 1u);
    // The presets are first again, because they were put back before the tools and not at the end.
    EXPECT_EQ(w.layout.floating[0].panels, (std::vector<Panel>{Panel::Presets, Panel::Tools}));
    // Its window gone meanwhile, it opens in one of its own at the same rectangle.
    ASSERT_TRUE(w.set_visible(Panel::Presets, false));
    // This takes the last panel out of the window, and the window goes with it. The presets'
    // anchor is now hidden too, so only the recorded rectangle can bring them back.
    ASSERT_TRUE(w.set_visible(Panel::Tools, false));
    ASSERT_TRUE(w.set_visible(Panel::Presets, true));
    ASSERT_EQ(w.layout.floating.size(), 1u);
    // The tools stay hidden: showing a panel does not bring back the neighbor it was anchored to.
    EXPECT_EQ(w.layout.floating[0].panels, std::vector<Panel>{Panel::Presets});
    EXPECT_EQ(w.layout.floating[0].rect, (model::FloatRect{40, 50, 300, 400}));
}

TEST(DockWorkspace, ShowingAndHiding) {
    // No panel is recorded as hidden here, so the calls below have no remembered place to use.
    Workspace bare = with_root(one(Panel::Canvas));
    // Never placed: it opens to the right of the document view (the library to the left).
    ASSERT_TRUE(bare.set_visible(Panel::Presets, true));
    ASSERT_TRUE(bare.set_visible(Panel::Library, true));
    // The panels are listed from left to right, so this one comparison checks the side each panel
    // opened on.
    EXPECT_EQ(bare.layout.panels(), (std::vector<Panel>{Panel::Library, Panel::Canvas, Panel::Presets}));
    // Already so: nothing changes.
    const Workspace before = bare;
    EXPECT_TRUE(bare.set_visible(Panel::Presets, true));
    // The tools were never placed, so hiding them must not invent a hidden entry; the comparison
    // with the earlier workspace would show one.
    EXPECT_TRUE(bare.set_visible(Panel::Tools, false));
    EXPECT_EQ(bare, before);
    // Hidden and shown again: back at its place.
    Workspace w = Workspace::standard();
    ASSERT_TRUE(w.set_visible(Panel::Presets, false));
    EXPECT_FALSE(w.contains(Panel::Presets));
    ASSERT_TRUE(w.set_visible(Panel::Presets, true));
    // Equality covers the list of hidden panels too, so the entry made by hiding has to be gone
    // again, and the presets back at their width of 300 beside the canvas.
    EXPECT_EQ(w, Workspace::standard());
}

TEST(DockWorkspace, ExposureAndReveal) {
    // The canvas takes the left half. The right half holds a tab group with the tools in front of
    // the presets, and a stack whose only entry, the library, is collapsed.
    Workspace w = with_root(split(SizeKind::Ratio, 0.5f, one(Panel::Canvas),
                                  split(SizeKind::Ratio, 0.5f, model::tabs<Panel>({Panel::Tools, Panel::Presets}, 0),
                                        model::stack<Panel>({{Panel::Library, false, std::nullopt}}))));
    ASSERT_TRUE(w.validate());
    EXPECT_TRUE(w.exposed(Panel::Canvas));
    EXPECT_TRUE(w.exposed(Panel::Tools));
    // Being part of the layout is not enough: a panel in a tab group is exposed only while its tab
    // is the active one.
    EXPECT_FALSE(w.exposed(Panel::Presets)) << "behind the active tab";
    EXPECT_FALSE(w.exposed(Panel::Library)) << "a collapsed stack entry";
    // Revealing activates the presets' tab, which puts the tools behind it; a group shows one
    // panel at a time.
    ASSERT_TRUE(w.reveal(Panel::Presets));
    EXPECT_TRUE(w.exposed(Panel::Presets));
    EXPECT_FALSE(w.exposed(Panel::Tools));
    // In a stack, revealing means opening the collapsed entry.
    ASSERT_TRUE(w.reveal(Panel::Library));
    EXPECT_TRUE(w.exposed(Panel::Library));
    // A panel that is nowhere in the layout is simply not exposed; asking about it is no error.
    EXPECT_FALSE(Workspace{}.exposed(Panel::Canvas));
    ASSERT_TRUE(w.set_visible(Panel::Tools, false));
    EXPECT_FALSE(w.exposed(Panel::Tools));
}

// ---- the JSON form ------------------------------------------------------------------------

TEST(DockWorkspaceJson, ReadingLooksAtTheFormOnly) {
    const char* TABS = R"({"Tabs": {"panels": ["canvas"], "active": 0}})";
    struct Case {
        const char* name;
        std::string json;
        bool reads;
    };
    // Wraps a root in a complete layout with no floating windows, so that only the root's own form
    // decides whether a case reads.
    const auto layout = [](std::string root) { return R"({"layout": {"root": )" + root + R"(, "floating": []}})"; };
    // Whether the arrangement makes sense is left to validate(): a tab group without panels reads,
    // although the canvas is missing. Refused are wrong types, names in another case, missing
    // required members and arrays of the wrong length. An anchor without a placement fails, while
    // a member that is not known is ignored. Some records may also be written as arrays in field
    // order, such as a stack entry of panel, open and height, and then none may be left out.
    const Case cases[] = {
        {"no_members", "{}", true},
        {"layout_only", layout(TABS), true},
        {"array_form_empty", "[]", true},
        {"layout_without_floating", R"({"layout": {"root": null}})", false},
        {"layout_without_root", R"({"layout": {"floating": []}})", true},
        {"empty_tabs", layout(R"({"Tabs": {"panels": [], "active": 0}})"), true},
        {"active_negative", layout(R"({"Tabs": {"panels": [], "active": -1}})"), false},
        {"active_fraction", layout(R"({"Tabs": {"panels": [], "active": 1.5}})"), false},
        {"bare_variant_name", layout(R"("Tabs")"), false},
        {"two_variants", layout(R"({"Tabs": {"panels": [], "active": 0}, "Stack": {"entries": []}})"), false},
        {"panel_other_case", layout(R"({"Tabs": {"panels": ["Canvas"], "active": 0}})"), false},
        {"zone_name", R"({"hidden": [["library", {"placement": {"Split": "Left"}}]]})", true},
        {"zone_null_payload", R"({"hidden": [["library", {"placement": {"Split": {"Left": null}}}]]})", true},
        {"zone_lower_case", R"({"hidden": [["library", {"placement": {"Split": "left"}}]]})", false},
        {"location_without_placement", R"({"hidden": [["library", {"anchor": "tools"}]]})", false},
        {"location_other_member", R"({"hidden": [["library", {"placement": {"Tab": {}}, "x": 1}]]})", true},
        {"pair_of_three", R"({"hidden": [["library", {"placement": {"Tab": {}}}, 1]]})", false},
        {"rect_of_three", R"({"layout": {"floating": [{"panels": [], "active": 0, "rect": [1, 2, 3]}]}})", false},
        {"stack_entry_array", layout(R"({"Stack": {"entries": [["tools", true, null]]}})"), true},
        {"stack_entry_short", layout(R"({"Stack": {"entries": [["tools", true]]}})"), false},
        {"size_two_kinds", layout(R"({"Split": {"axis": "Vertical", "size": {"Ratio": 0.5, "FixedFirst": 3},
             "first": {"Tabs": {"panels": [], "active": 0}}, "second": {"Tabs": {"panels": [], "active": 0}}}})"), false},
    };
    for (const auto& c : cases) {
        const auto got = Workspace::read(zorva::json::parse_text(c.json));
        // The error is added to the message only when the read failed, since a successful result
        // has none to give.
        EXPECT_EQ(got.has_value(), c.reads) << c.name << (got ? "" : ": " + got.error());
    }
    // Missing members come from the default.
    EXPECT_EQ(parsed("{}"), Workspace::standard());
    // The default fills in member by member: the layout given here is used although it is empty,
    // and only the absent list of hidden panels is taken from the default.
    EXPECT_EQ(parsed(R"({"layout": {"root": null, "floating": []}})").hidden, Workspace::standard().hidden);
    const Workspace sibling = parsed(R"({"hidden": [["library", {"placement": {"Split": "Left"}}]]})");
    // Of a hidden panel's place only the placement is required; the sibling left out here reads as
    // an empty list.
    EXPECT_TRUE(sibling.hidden.at(0).second.sibling.empty());
    EXPECT_EQ(sibling.hidden.at(0).second.placement, Placement::split(Zone::Left));
}

TEST(DockWorkspaceJson, TheFileMemberIsReadFromTheTextWithRepeatsRefused) {
    const std::string tabs = R"({"layout": {"root": {"Tabs": {"panels": ["canvas"], "active": 0}}, "floating": []}})";
    // Counts levels, not splits: the innermost tab group is the first, and each pass wraps one
    // split around the text so far. deep(64) is thus 63 splits above the canvas's group.
    const auto deep = [](int nodes) {
        std::string node = R"({"Tabs": {"panels": ["canvas"], "active": 0}})";
        for (int i = 1; i < nodes; ++i)
            node = R"({"Split": {"axis": "Vertical", "size": {"Ratio": 0.25}, "first": {"Tabs": {"panels": [], "active": 0}}, "second": )" +
                   node + "}}";
        return R"({"layout": {"root": )" + node + R"(, "floating": []}})";
    };
    struct Case {
        const char* name;
        std::string text;
        bool reads;
        bool present;
    };
    // A missing member and a null both read well and give no workspace. Repeated names are refused
    // only for the docking member and inside it: the language given twice is not this reader's
    // concern. These checks need the text, because a parsed nlohmann value keeps just one of two
    // equal keys. 64 levels still read, while 80 are refused.
    const Case cases[] = {
        {"missing", R"({"language": "de"})", true, false},
        {"null", R"({"docking": null})", true, false},
        {"plain", R"({"docking": )" + tabs + "}", true, true},
        {"other_key_twice", R"({"language": "de", "docking": )" + tabs + R"(, "language": "fr"})", true, true},
        {"docking_twice", R"({"docking": )" + tabs + R"(, "docking": )" + tabs + "}", false, false},
        {"member_twice_inside",
         R"({"docking": {"layout": {"root": {"Tabs": {"panels": [], "panels": ["canvas"], "active": 0}}, "floating": []}}})",
         false, false},
        {"deepest", R"({"docking": )" + deep(64) + "}", true, true},
        {"too_deep", R"({"docking": )" + deep(80) + "}", false, false},
    };
    for (const auto& c : cases) {
        // Two layers: the outer result says whether the text could be read, the inner optional
        // whether it held a workspace.
        const auto got = read_docking_member(c.text);
        ASSERT_EQ(got.has_value(), c.reads) << c.name;
        // When a refusal was expected there is no inner value to look at, hence the guard.
        if (got) EXPECT_EQ(got->has_value(), c.present) << c.name;
    }
}

TEST(DockWorkspaceJson, TheWrittenExampleReadsToItsRecord) {
    // Every member is written out here, nulls included, with the numbers as floats. The canvas is
    // absent, which reading accepts because it checks the form only.
    const Workspace w = parsed(R"({"layout": {"root": {"Split": {"axis": "Horizontal", "size": {"FixedFirst": 260.0},
        "first": {"Tabs": {"panels": ["library"], "active": 0}}, "second": {"Stack": {"entries": [{"panel": "tools",
        "open": true, "height": null}]}}}}, "floating": []}, "hidden": [["presets", {"floating": null, "anchor": "tools",
        "placement": {"Tab": {"before": null}}, "size": null, "stack": [false, 240.0], "sibling": []}]]})");
    Workspace expected;
    expected.layout.root =
        split(SizeKind::FixedFirst, 260, one(Panel::Library), model::stack<Panel>({{Panel::Tools, true, std::nullopt}}));
    // Built field by field and not by reading, so that a member read into the wrong field shows
    // up. The stack pair [false, 240.0] means a collapsed entry with a height of 240, and the null
    // "before" means a tab without a given neighbor.
    expected.hidden = {{Panel::Presets,
                        {std::nullopt, Panel::Tools, Placement::tab(), std::nullopt, model::StackState{false, 240.0f}, {}}}};
    EXPECT_EQ(w, expected);
}

TEST(DockWorkspaceJson, RandomValidWorkspacesWriteAndReadBack) {
    // A fixed seed and a generator of our own give the same workspaces on every platform, so a
    // failure can be repeated.
    std::uint64_t seed = 0x5eed;
    const auto next = [&](std::uint64_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, as it works modulo a power
        // of two. The shift drops the lowest 33 bits and leaves 31 better ones for the remainder.
        return (seed >> 33) % n;
    };
    // The canvas is left out as a source, since each action on it would be refused; as an anchor
    // it can still be drawn.
    const Panel movable[] = {Panel::Library, Panel::Tools, Panel::Presets};
    const Zone zones[] = {Zone::Center, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom};
    std::vector<Workspace> seen{Workspace::standard()};
    for (int round = 0; round < 40; ++round) {
        Workspace w = Workspace::standard();
        for (int step = 0; step < 12; ++step) {
            const Panel p = movable[next(3)];
            const Panel anchor = PANELS[next(4)];
            // The fractions .25 and .5 are exact in binary, so a difference after reading back
            // comes from the writer or the reader and not from rounding here.
            const model::FloatRect rect{float(next(500)) + 0.25f, float(next(400)), 200.0f + float(next(300)), 150.5f};
            Action a;
            // Six of the seven draws choose an action. The seventh shows the panel directly, which
            // puts closed ones back into play, and its continue goes on with the next step because
            // there is no action to apply.
            switch (next(7)) {
                case 0: a = Action{act::Close<Panel>{p}}; break;
                case 1: a = Action{act::Float<Panel>{p, rect}}; break;
                case 2: a = Action{act::Move<Panel>{p, anchor, Placement::split(zones[next(5)])}}; break;
                case 3: a = Action{act::Move<Panel>{p, anchor, Placement::tab()}}; break;
                case 4: a = Action{act::SetStackOpen<Panel>{p, next(2) == 0}}; break;
                case 5: a = Action{act::Activate<Panel>{p}}; break;
                default: (void)w.set_visible(p, true); continue;
            }
            (void)w.apply(a);
            // The action's result is ignored on purpose: a draw may well be refused, such as a tab
            // on the canvas. Done or refused, the workspace has to be valid.
            ASSERT_TRUE(w.validate());
        }
        seen.push_back(w);
    }
    // One as deep as a layout may be.
    Node deep = one(Panel::Canvas);
    // 63 splits above the canvas's group make 64 levels, the same depth that the file member still
    // reads. The empty tab groups beside them are accepted by validate().
    for (int i = 1; i < 64; ++i) deep = split(SizeKind::Ratio, 0.5f, model::tabs<Panel>({}), std::move(deep));
    seen.push_back(with_root(std::move(deep)));
    ASSERT_TRUE(seen.back().validate());
    for (const auto& w : seen) {
        const std::string text = zorva::json::to_text(w);
        const auto back = Workspace::read(zorva::json::parse_text(text));
        // Stops at the first failure, because the lines below use the value that was read.
        ASSERT_TRUE(back) << back.error() << "\n" << text;
        EXPECT_EQ(*back, w) << text;
        // Equal workspaces must also give equal text, so saving, loading and saving again leaves
        // the stored form unchanged.
        EXPECT_EQ(zorva::json::to_text(*back), text);
    }
}

}  // namespace
}  // namespace zorva::ui::docking
