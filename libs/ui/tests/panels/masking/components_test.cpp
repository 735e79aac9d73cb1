// The selected mask's components in the Masking tab, the real engine answering: row labels,
// the controls each kind shows, the luminance bar's handles by pointer, the sliders' gestures
// as undo steps, the in-place rename and the button row.

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "fixtures/bars_pictures.h"
#include "panels/masking/masking_fixture.h"
#include "zorva/json/read.h"
#include "zorva/json/write.h"
#include "zorva/ui/panels/control_slider.h"

namespace zorva::ui::masking_components {
namespace {

using namespace testing_support::masking;
using testing_support::Sent;
namespace masking = panels::masking;

// No name and an empty name are different things: without one the label falls back to the kind's
// display name, while an empty string is shown as it is.
ds::MaskComponent named(std::string_view kind, std::optional<std::string> name, ds::MaskOp op = ds::MaskOp::Add,
                        bool invert = false) {
    ds::MaskComponent c = component(kind, op);
    c.name = std::move(name);
    c.invert = invert;
    return c;
}

// One feather value is used for both ends. The Smoothness slider shows their sum, so a feather of
// 0.1 here reads as 20 percent.
ds::MaskComponent luminance(double lo, double hi, double feather = 0) {
    ds::MaskComponent c = component("luminanceRange");
    c.shape.value = ds::LuminanceRangeShape{lo, hi, feather, feather};
    return c;
}

ds::MaskComponent color_range(std::size_t samples, double refine) {
    ds::MaskComponent c = component("colorRange");
    ds::ColorRangeShape s;
    // The first coordinate moves by 0.1 per sample, so three samples start at 0.5, 0.6 and 0.7 and
    // none repeats another.
    for (std::size_t i = 0; i < samples; ++i) s.samples.push_back({0.5 + 0.1 * static_cast<double>(i), 0.02, -0.03});
    s.refine = refine;
    c.shape.value = s;
    return c;
}

// Gives a component a small computed selection, which is what makes the Edge slider appear for
// subject and background.
ds::MaskComponent with_seg(std::string_view kind) {
    ds::MaskComponent c = component(kind);
    // Four values for a grid with a side of 2, positive and negative in turn, so the selection is
    // neither empty nor full.
    const std::array<float, 4> logits{1, -1, 1, -1};
    const develop::segmask::SegMask seg = develop::segmask::SegMask::from_logits(2, logits);
    std::visit(
        [&](auto& s) {
            // The visitor is compiled for each shape in the variant, including those without a seg
            // member; the requires test keeps the assignment out of those. A kind without the
            // member therefore passes through unchanged and without an error.
            if constexpr (requires { s.seg; }) s.seg = seg;
        },
        c.shape.value);
    return c;
}

// Mask 1 of the photo, selected, with `components`.
struct ComponentsPanel : MaskingPanel {
    // Replaces the fixture mask's components with the given ones and draws the tab, so widgets can
    // be looked up at once. The log is cleared last: tests compare its first entry and its length
    // with what their own gesture sends.
    explicit ComponentsPanel(std::vector<ds::MaskComponent> components, float height = 1400) : MaskingPanel(1, height) {
        ds::Mask m = mask(1, "Mask 1", {});
        m.components = std::move(components);
        give_masks(app, 1, {m});
        app.session().library.active_mask = 1;
        frames(2);
        sent.clear();
    }
    // Reads the document itself, so an expectation sees what the engine stored and not what a
    // widget shows. The reference points into the document, so take it after the gesture rather
    // than before.
    const ds::MaskShape& shape(std::size_t i = 0) const { return doc_of(1).masks.at(0).components.at(i).shape; }
    const ds::LuminanceRangeShape& lum(std::size_t i = 0) const { return std::get<ds::LuminanceRangeShape>(shape(i).value); }
    kit::Rect bar(std::size_t i = 0) const { return widget(fmt::format("lumRange:{}", i)).rect; }
    // t is not clamped: -0.2 and 1.2 give points beyond the ends of the bar, which the limit tests
    // use to drag past them.
    float bar_x(double t) const { return bar().min.x + bar().width() * static_cast<float>(t); }
    // The pointer arrives in a frame of its own, then press and release come in the same frame.
    // The bar therefore has to react to a press that is never seen held down, and the last frame
    // shows the result.
    void click_at(float x, float y) {
        frame({shell::PointerMoved{x, y}});
        frame({shell::PointerButton{x, y, shell::Button::primary, true, {}},
               shell::PointerButton{x, y, shell::Button::primary, false, {}}});
        frame();
    }
    // A drag along the slider registered for `key` from its left end to three quarters.
    void drag_slider(std::string_view key) {
        const kit::Rect r = widget(fmt::format("slider:{}", key)).rect;
        // Starts two units inside the left end so that the press lands on the slider. Tests check
        // the direction of the change or the values' relation to each other, not an exact result
        // of the three quarters.
        drag(r.min.x + 2, r.center().y, r.min.x + r.width() * 0.75f, r.center().y);
    }
};

// A label is a sign for the operation, then the name, then the inverted mark. Subtract with the
// name "Sky fix" and invert gives "− Sky fix (inverted)"; an added component has no sign.
TEST(MaskingComponentLabels, PrefixNameAndInvertedSuffix) {
    struct Case {
        const char* what;
        ds::MaskComponent component;
        std::string label;
    };
    ds::MaskComponent prompt = component("prompt");
    std::get<ds::PromptShape>(prompt.shape.value).text = "red car";
    // Copied after the text is set, so the two prompts differ in the name alone: without a name
    // the text is shown in quotes, and with one the name wins.
    ds::MaskComponent named_prompt = prompt;
    named_prompt.name = "Car";
    const std::vector<Case> cases{
        {"an added brush", named("brush", std::nullopt), "Brush"},
        {"a subtracted linear", named("linear", std::nullopt, ds::MaskOp::Subtract), "− Linear Gradient"},
        {"an intersected radial", named("radial", std::nullopt, ds::MaskOp::Intersect), "∩ Radial Gradient"},
        {"a subtracting inverted sky with a name", named("sky", "Sky fix", ds::MaskOp::Subtract, true),
         "− Sky fix (inverted)"},
        {"an empty name is its own", named("subject", ""), ""},
        {"a prompt without a name", prompt, "“red car”"},
        {"a named prompt", named_prompt, "Car"},
        {"depth", named("depthRange", std::nullopt), "Depth Range"},
        {"people inverted", named("people", std::nullopt, ds::MaskOp::Add, true), "People (inverted)"},
        {"landscape", named("landscape", std::nullopt), "Landscape"},
        {"background", named("background", std::nullopt), "Background"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(masking::component_label(c.component), c.label);
    }
}

// The number in a widget's name is the component's position in the mask, and the rows run down the
// tab in that order.
TEST(MaskingComponents, RowsInOrderWithTheirLabelsAndOptionsButtons) {
    ComponentsPanel p({named("brush", std::nullopt), named("sky", "Sky fix", ds::MaskOp::Subtract, true)});
    EXPECT_TRUE(p.shows_label("Brush"));
    EXPECT_TRUE(p.shows_label("− Sky fix (inverted)"));
    EXPECT_LT(p.widget("component:0").rect.min.y, p.widget("component:1").rect.min.y);
    EXPECT_TRUE(p.has("button:componentMenu0"));
    EXPECT_TRUE(p.has("button:componentMenu1"));
    p.click("button:componentMenu1");
    EXPECT_FALSE(p.menu_entries().empty()) << "the options button opens the component's menu";
}

// The button row belongs to the mask and not to a component, so a mask that has lost its last
// component can still be filled, inverted or deleted.
TEST(MaskingComponents, AMaskWithoutComponentsShowsOnlyTheButtonRow) {
    ComponentsPanel p({});
    EXPECT_FALSE(p.has("component:0"));
    for (const char* name : {"button:maskAddComp", "button:maskSubComp", "button:maskIntComp", "button:maskInvert",
                             "icon:maskDelete"})
        EXPECT_TRUE(p.has(name)) << name;
}

// The flags stand for groups of controls: edge for the slider and its hint, refine for the slider
// and the samples row, luminance for the bar, Smoothness and the map switch. Comparing with has()
// also checks that a kind does not show another kind's controls.
TEST(MaskingComponents, EachKindShowsItsControls) {
    struct Case {
        const char* what;
        ds::MaskComponent component;
        bool edge, refine, luminance;
    };
    const std::vector<Case> cases{
        {"brush", component("brush"), false, false, false},
        {"linear", component("linear"), false, false, false},
        {"sky never", component("sky"), false, false, false},
        {"people", component("people"), false, false, false},
        {"subject not computed", component("subject"), false, false, false},
        {"subject computed", with_seg("subject"), true, false, false},
        {"background not computed", component("background"), false, false, false},
        {"background computed", with_seg("background"), true, false, false},
        {"object always", component("object"), true, false, false},
        {"prompt always", component("prompt"), true, false, false},
        {"colour range", color_range(2, 50), false, true, false},
        {"luminance range", luminance(0.2, 0.8), false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComponentsPanel p({c.component});
        EXPECT_EQ(p.has("slider:edge"), c.edge);
        EXPECT_EQ(p.shows_label("− harder border · + softer border"), c.edge);
        EXPECT_EQ(p.has("slider:refine"), c.refine);
        EXPECT_EQ(p.has("button:colorPick0"), c.refine) << "the samples row";
        EXPECT_EQ(p.has("lumRange:0"), c.luminance);
        EXPECT_EQ(p.has("slider:smoothness"), c.luminance);
        EXPECT_EQ(p.has("check:lumMap0"), c.luminance);
    }
}

// A drag sends many updates, and the begin and end commands around them are what makes them one
// undo step. The label given at the start is the one the undo entry carries.
TEST(MaskingComponents, RefineEdgeAndSmoothnessDragsAreOneUndoStepEachUnderTheirLabels) {
    struct Case {
        ds::MaskComponent component;
        const char* key;
        const char* label;
    };
    const std::vector<Case> cases{
        {color_range(3, 10), "refine", "Refine"},
        {component("object"), "edge", "Edge"},
        {luminance(0.2, 0.8, 0.05), "smoothness", "Smoothness"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ComponentsPanel p({c.component});
        expect_one_undo_step(p.app, 1, [&] { p.drag_slider(c.key); });
        EXPECT_EQ(p.app.session().library.stacks.undo.back().label, c.label);
        ASSERT_FALSE(p.sent.empty());
        EXPECT_EQ(p.sent.front(), (Sent{"develop.beginInteraction", {{"label", c.label}}}));
        EXPECT_EQ(p.sent.back(), (Sent{"develop.endInteraction", json::object()}));
        // Skips the first and last entries, which are checked above. Written as i + 1 < size
        // because size - 1 would wrap around on an empty list.
        for (std::size_t i = 1; i + 1 < p.sent.size(); ++i) EXPECT_EQ(p.sent[i].id, "mask.update");
    }
}

TEST(MaskingComponents, TheStoredShapesFollowTheSliders) {
    {
        ComponentsPanel p({color_range(3, 10)});
        p.drag_slider("refine");
        const auto& range = std::get<ds::ColorRangeShape>(p.shape().value);
        // Not an exact value, since the result depends on the slider's width; the drag to the
        // right has to raise the initial 10.
        EXPECT_GT(range.refine, 10);
        EXPECT_EQ(range.samples.size(), 3u) << "the samples travel with the refine value";
    }
    {
        ComponentsPanel p({luminance(0.2, 0.8, 0.1)});
        const auto* slider = p.listed(kit::Role::Slider, "Smoothness");
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->value, "20") << "both feathers summed, in percent";
        p.drag_slider("smoothness");
        const auto& lum = p.lum();
        // The slider has one value for two feathers, so a drag leaves both ends with the same
        // share of it. The range itself, 0.2 to 0.8, must come back exactly.
        EXPECT_EQ(lum.lo_feather, lum.hi_feather);
        EXPECT_GT(lum.lo_feather, 0.1);
        EXPECT_EQ(lum.lo, 0.2);
        EXPECT_EQ(lum.hi, 0.8);
        // Works back from the stored feathers to the number the slider should show, for example
        // 0.1 and 0.1 to 20. A whole double is formatted without decimals, which matches the
        // slider's text.
        const double shown = std::round((lum.lo_feather + lum.hi_feather) * 100);
        p.frames(1);
        EXPECT_EQ(p.listed(kit::Role::Slider, "Smoothness")->value, fmt::format("{}", shown));
    }
    {
        ComponentsPanel p({component("object")});
        p.drag_slider("edge");
        // The hint gives minus to a harder border and plus to a softer one, so a drag to the right
        // part of the slider ends above zero.
        EXPECT_GT(std::get<ds::ObjectShape>(p.shape().value).edge, 0);
    }
}

// The ends keep a gap of 0.01. A low end dragged past a high of 0.6 stops at 0.59, and a high end
// dragged past a low of 0.2 stops at 0.21. Below a high of 0.005 the gap would put the low end at
// -0.005, so it is held at 0.
TEST(MaskingLuminanceBar, HandlesMoveByClickAndDragWithinTheirLimits) {
    struct Case {
        const char* what;
        double lo, hi;
        double from;  // where the press lands, 0..1 along the bar
        std::optional<double> to;  // a drag's end; none for a click
        double want_lo, want_hi;
    };
    // A press takes the nearer handle: at 0.7 the high end, 0.1 away, beats the low one, 0.5 away.
    // The choice holds for the whole drag: going from 0.2 to 0.5 ends nearer to the high end at
    // 0.6, yet the low one keeps moving.
    const std::vector<Case> cases{
        {"a tie moves the low handle, which stops below the high one", 0.3, 0.3, 0.3, std::nullopt, 0.29, 0.3},
        {"a click moves the nearer handle", 0.2, 0.8, 0.7, std::nullopt, 0.2, 0.7},
        {"the low handle dragged to the right end", 0.2, 0.6, 0.2, 1.2, 0.59, 0.6},
        {"the high handle dragged to the left end", 0.2, 0.6, 0.6, -0.2, 0.2, 0.21},
        {"a dragged handle stays the one taken", 0.2, 0.6, 0.2, 0.5, 0.5, 0.6},
        {"a high of 0.005 gives a low of 0", 0.0, 0.005, 0.0, 0.8, 0.0, 0.005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComponentsPanel p({luminance(c.lo, c.hi, 0.05)});
        const float y = p.bar().center().y;
        if (c.to) {
            p.drag(p.bar_x(c.from), y, p.bar_x(*c.to), y);
        } else {
            p.click_at(p.bar_x(c.from), y);
        }
        // The position goes through float pixels on its way back to a fraction, so the ends are
        // compared with a small tolerance. The feathers are not recomputed and must be equal
        // exactly.
        EXPECT_NEAR(p.lum().lo, c.want_lo, 1e-6);
        EXPECT_NEAR(p.lum().hi, c.want_hi, 1e-6);
        EXPECT_EQ(p.lum().lo_feather, 0.05) << "the feathers are kept";
    }
}

// A drag needs the begin and end commands to join its updates; a click is a single update and
// already makes one undo step, so it goes out without them.
TEST(MaskingLuminanceBar, ADragIsOneUndoStepAndAClickOneOfItsOwn) {
    ComponentsPanel p({luminance(0.2, 0.8)});
    const float y = p.bar().center().y;
    expect_one_undo_step(p.app, 1, [&] { p.drag(p.bar_x(0.2), y, p.bar_x(0.5), y); });
    EXPECT_EQ(p.app.session().library.stacks.undo.back().label, "Luminance Range");
    EXPECT_EQ(p.sent.front(), (Sent{"develop.beginInteraction", {{"label", "Luminance Range"}}}));
    EXPECT_EQ(p.sent.back(), (Sent{"develop.endInteraction", json::object()}));
    ASSERT_TRUE(p.app.session().execute("edit.undo", json::object()));
    p.frames(1);
    // Exactly 0.2, because undo brings back the stored value and does not derive it from a pointer
    // position.
    EXPECT_EQ(p.lum().lo, 0.2) << "undo restores both ends";
    EXPECT_EQ(p.lum().hi, 0.8);

    p.sent.clear();
    // 0.9 is nearer to the high end at 0.8, so this click moves that one and leaves the low end
    // alone.
    expect_one_undo_step(p.app, 1, [&] { p.click_at(p.bar_x(0.9), y); });
    EXPECT_EQ(p.sent_ids(), std::vector<std::string>{"mask.update"}) << "a click opens no interaction";
}

// Checks the drawn pixels, as the registry knows where the bar is but not what is painted in it.
TEST(MaskingLuminanceBar, TheFrameShowsTheGreyStripsAndBothHandles) {
    ComponentsPanel p({luminance(0.25, 0.75)});
    const softpaint::ImageRgba shot = testing_support::live_picture(p.app.kit());
    const kit::Rect bar = p.bar();
    const auto pixel = [&](float x, float y) {
        // Pixels are stored row by row. The casts cut off the fraction, so a point picks the pixel
        // that contains it.
        return shot.pixels[static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)];
    };
    const float w = bar.width();
    const float strip_y = bar.min.y + 6.5f;
    for (int k = 0; k < 24; ++k) {
        // The middle of strip k, half a strip away from its neighbours, so a rounded border cannot
        // give the wrong grey.
        const float x = bar.min.x + w * (static_cast<float>(k) + 0.5f) / 24;
        // The handles cover the strips around their centres, so samples closer than 8 to one are
        // left out.
        if (std::abs(x - p.bar_x(0.25)) < 8 || std::abs(x - p.bar_x(0.75)) < 8) continue;
        SCOPED_TRACE(k);
        const auto px = pixel(x, strip_y);
        // Integer division: strip 0 is black, strip 12 is 127 and strip 23 is 244, so the last
        // strip does not reach full white.
        const int grey = 255 * k / 24;
        EXPECT_EQ(px.r, grey);
        EXPECT_EQ(px.g, grey);
        EXPECT_EQ(px.b, grey);
    }
    // The strip that starts at 0.75 has a grey of 191, so neither the white centre nor the dark
    // rim found there can come from the strip.
    for (const double t : {0.25, 0.75}) {
        const auto centre = pixel(p.bar_x(t), bar.center().y);
        EXPECT_EQ(centre.r, 255);
        EXPECT_EQ(centre.g, 255);
        const auto rim = pixel(p.bar_x(t) + 5, bar.center().y);
        EXPECT_LT(rim.r, 160) << "the disc's dark outline";
    }
}

// Switching on keeps the present overlay and mode and then shows colorOnBw; switching off puts the
// kept ones back. colorOnBw is the map's own look, so it is never restored as such but becomes
// "color".
TEST(MaskingLuminanceMap, TheSwitchKeepsAndRestoresTheOverlay) {
    struct Case {
        const char* what;
        bool overlay;
        std::string mode;
        // The switch positions applied one after another before the state is compared.
        std::vector<bool> switches;
        bool want_overlay;
        std::string want_mode;
    };
    // The last row step by step: the first on keeps whiteOnBlack and shows colorOnBw, the second
    // on keeps that colorOnBw in its place, and off then restores it as "color". whiteOnBlack is
    // lost on the way.
    const std::vector<Case> cases{
        {"on shows colour over black and white", false, "imageOnBlack", {true}, true, "colorOnBw"},
        {"on then off restores the overlay", false, "imageOnBlack", {true, false}, false, "imageOnBlack"},
        {"a kept colorOnBw comes back as color", true, "colorOnBw", {true, false}, true, "color"},
        {"off with nothing kept turns it off in color", true, "colorOnBw", {false}, false, "color"},
        {"on twice keeps the last state", true, "whiteOnBlack", {true, true, false}, true, "color"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state::UiState s;
        s.mask_overlay = c.overlay;
        s.mask_overlay_mode = c.mode;
        // Works on a plain UiState, so the rules are tested without a panel, a photo or a frame.
        for (const bool on : c.switches) masking::switch_luminance_map(s, on);
        EXPECT_EQ(s.mask_overlay, c.want_overlay);
        EXPECT_EQ(s.mask_overlay_mode, c.want_mode);
    }
}

TEST(MaskingLuminanceMap, TheCheckBoxSwitchesItAndSendsNothing) {
    ComponentsPanel p({luminance(0.2, 0.8)});
    p.app.state().mask_overlay = false;
    p.app.state().mask_overlay_mode = "imageOnBlack";
    p.frames(1);  // the overlay options above take their new height
    p.click("check:lumMap0");
    EXPECT_TRUE(p.app.state().mask_overlay);
    EXPECT_EQ(p.app.state().mask_overlay_mode, "colorOnBw");
    // The click goes to where the box was last drawn, and the changed mode can move it, so the tab
    // is drawn again first.
    p.frames(1);
    p.click("check:lumMap0");
    EXPECT_FALSE(p.app.state().mask_overlay);
    EXPECT_EQ(p.app.state().mask_overlay_mode, "imageOnBlack");
    // The overlay is part of the interface state and not of the photo, so the switch gives the
    // engine nothing to do.
    EXPECT_TRUE(p.sent.empty());
}

// On commit the trimmed text is compared with the stored name, not with the label shown. "Old"
// left as it is sends nothing, but an unnamed brush left at "Brush" has no stored name to match,
// so "Brush" is sent and becomes its name.
TEST(MaskingComponentRename, CommitAndEscape) {
    struct Case {
        const char* what;
        std::optional<std::string> name;
        std::string typed;  // replaces the field's text; empty keeps it
        int ending;         // GLFW key
        std::vector<Sent> want;
    };
    // Builds the whole expected log, so a row also fails if anything is sent besides the rename.
    const auto rename = [](std::string name) {
        return std::vector<Sent>{
            {"mask.component", {{"id", 1}, {"component", 0}, {"action", "rename"}, {"name", std::move(name)}}}};
    };
    const std::vector<Case> cases{
        {"a new name, trimmed", "Old", "  New  ", GLFW_KEY_ENTER, rename("New")},
        {"Escape sends nothing", "Old", "New", GLFW_KEY_ESCAPE, {}},
        {"its own name unchanged sends nothing", "Old", "", GLFW_KEY_ENTER, {}},
        {"the display name unchanged is still sent", std::nullopt, "", GLFW_KEY_ENTER, rename("Brush")},
        {"an empty text is sent as it is", "Old", " ", GLFW_KEY_ENTER, rename("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComponentsPanel p({named("brush", c.name)});
        p.double_click("component:0");
        ASSERT_TRUE(p.has("componentRename:0"));
        EXPECT_FALSE(p.has("component:0")) << "the field replaces the label";
        // The third part of the rename state is the text being edited. It starts from the name, or
        // from the kind's display name when there is none.
        EXPECT_EQ(std::get<2>(*p.app.state().renaming_component), c.name.value_or("Brush"));
        // The double click comes before the part under test, so whatever it sent is left out of
        // the comparison.
        p.sent.clear();
        // The field takes the keyboard with its whole text selected: typing replaces it.
        if (!c.typed.empty()) p.type(c.typed);
        p.key(c.ending);
        EXPECT_EQ(p.sent, c.want);
        EXPECT_FALSE(p.app.state().renaming_component);
        EXPECT_FALSE(p.has("componentRename:0"));
    }
}

// Losing the field to a click counts as Enter, not as Escape: the typed text is sent.
TEST(MaskingComponentRename, AClickElsewhereCommits) {
    ComponentsPanel p({named("brush", "Old")});
    p.double_click("component:0");
    p.type("Newer");
    p.click_away();
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent[0].params["name"], "Newer");
}

// The rename state holds a mask id, a component index and a text, but not the photo. After a
// restart the same numbers could match a component of another photo, so a rename without a known
// photo is dropped before it can be committed.
TEST(MaskingComponentRename, ARenameWhosePhotoIsUnknownIsDropped) {
    ComponentsPanel p({named("brush", "Old")});
    // As read from ui.json at start: the runtime knows no photo for it.
    p.app.state().renaming_component = state::RenamingComponent{1, 0, "Saved text"};
    p.frames(2);
    EXPECT_FALSE(p.app.state().renaming_component);
    EXPECT_FALSE(p.has("componentRename:0"));
    // With a rename still open this click would commit it, so an empty log shows that it is really
    // gone.
    p.click_away();
    EXPECT_TRUE(p.sent.empty()) << "nothing lands on this photo's component";
}

// The mask commands go out without an id and act on the active mask. The engine answers here, so
// the document is checked along with the log.
TEST(MaskingComponentButtons, EachButtonsCommandOrMenu) {
    ComponentsPanel p({component("brush")});
    p.click("button:maskInvert");
    EXPECT_EQ(p.sent, (std::vector<Sent>{{"mask.invert", json::object()}}));
    EXPECT_TRUE(p.doc_of(1).masks.at(0).invert);
    EXPECT_TRUE(p.listed(kit::Role::Button, "Invert")->selected) << "drawn selected while inverted";
    p.sent.clear();
    for (const char* button : {"button:maskAddComp", "button:maskSubComp", "button:maskIntComp"}) {
        SCOPED_TRACE(button);
        p.click(button);
        EXPECT_FALSE(p.menu_entries().empty()) << "the component kinds' menu";
        // Closes the menu before the next button is tried, so that an open menu does not take that
        // click and each check sees its own button's menu.
        p.key(GLFW_KEY_ESCAPE);
        p.click_away();
    }
    // Opening and closing the three menus sends nothing; a command goes out when an entry is
    // chosen.
    EXPECT_TRUE(p.sent.empty());
    // Comes last because it removes the one mask that the other buttons need.
    p.click("icon:maskDelete");
    EXPECT_EQ(p.sent, (std::vector<Sent>{{"mask.delete", json::object()}}));
    EXPECT_TRUE(p.doc_of(1).masks.empty());
}

// The button decides the operation and the menu entry the kind, so the new component shows whether
// both arrived: Subtract with Radial Gradient must give a radial that subtracts.
TEST(MaskingComponentButtons, AKindChosenFromTheirMenuIsAddedByTheEngine) {
    struct Case {
        const char* button;
        const char* entry;
        ds::MaskOp op;
        const char* kind;
    };
    const std::vector<Case> cases{
        {"button:maskAddComp", "Sky", ds::MaskOp::Add, "sky"},
        {"button:maskSubComp", "Radial Gradient", ds::MaskOp::Subtract, "radial"},
        {"button:maskIntComp", "Linear Gradient", ds::MaskOp::Intersect, "linear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        ComponentsPanel p({component("brush")});
        // Kept outside the undo check, since opening the menu edits nothing and the step has to
        // come from the chosen entry.
        p.click(c.button);
        expect_one_undo_step(p.app, 1, [&] { p.click_entry(c.entry); });
        const auto& parts = p.doc_of(1).masks.at(0).components;
        ASSERT_EQ(parts.size(), 2u);
        // New components go to the end, so index 1 is the added one and the brush stays at 0.
        EXPECT_EQ(parts[1].op, c.op);
        EXPECT_EQ(parts[1].shape.kind(), c.kind);
        EXPECT_EQ(p.app.session().library.stacks.undo.back().label, "Edit Mask");
        p.frames(2);
        EXPECT_TRUE(p.has("component:1")) << "the new component's row";
    }
}

}  // namespace
}  // namespace zorva::ui::masking_components
