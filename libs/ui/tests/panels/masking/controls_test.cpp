// The masking tab's brush options, colour samples row and overlay options, drawn alone with
// the application's real UI commands; what they change is the UI state only.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/bars_pictures.h"
#include "panels/right/right_fixture.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/masking.h"

namespace zorva::ui::masking_controls {
namespace {

using namespace testing_support::right_panel;
namespace masking = panels::masking;

// The draw callback captures this, so a panel has to stay where it was built: a copy would go on
// drawing through the first object's app.
struct OverlayPanel : Panel {
    explicit OverlayPanel(float height = 900) : Panel(session_of(1), height) {
        draw = [this](kit::Ui& ui) { masking::overlay_options(app, ui); };
    }
};

// The draw callback reads samples anew on each frame, so a test can set the count after
// construction as long as it draws a frame afterwards. The 2 passed to the row goes with the name
// button:colorPick2 that the pick test clicks.
struct BrushPanel : Panel {
    explicit BrushPanel(float height = 900) : Panel(session_of(1), height) {
        draw = [this](kit::Ui& ui) {
            masking::brush_options(app, ui);
            masking::color_samples_row(app, ui, 2, samples);
        };
    }
    std::size_t samples = 3;
};

// Reads the first slider in the last frame's list. A missing slider is reported as a failure of
// its own, because the plain false returned would satisfy the tests that expect a disabled slider.
bool slider_enabled(const Panel& p) {
    for (const auto& w : p.app.kit().widgets())
        if (w.role == kit::Role::Slider) return w.enabled;
    ADD_FAILURE() << "no slider listed";
    return false;
}

// Takes the first combo box listed, so one drawn ahead of the mode list would be read instead.
// With none listed the result is empty, which matches no expected label.
std::string shown_mode(const Panel& p) {
    for (const auto& w : p.app.kit().widgets())
        if (w.role == kit::Role::ComboBox) return w.label;
    return {};
}

struct ModeCase {
    const char* stored;
    const char* shown;
    // One flag for two things: whether the swatches are drawn and whether the opacity slider is
    // enabled while the overlay is on.
    bool colours;
};

TEST(MaskingOverlayOptions, EachModeShowsItsLabelAndOnlyColourModesTheSwatchesAndOpacity) {
    // The last two rows hold an unknown mode and an empty one: both have to look like "color", so
    // a stored value the list doesn't know still shows a label.
    const std::vector<ModeCase> cases{
        {"color", "Color Overlay", true},          {"colorOnBw", "Color Overlay on B&W", true},
        {"imageOnBlack", "Image on Black", false}, {"imageOnWhite", "Image on White", false},
        {"whiteOnBlack", "White on Black", false}, {"sepia", "Color Overlay", true},
        {"", "Color Overlay", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        OverlayPanel p;
        p.app.state().mask_overlay_mode = c.stored;
        p.frames(2);
        EXPECT_EQ(shown_mode(p), c.shown);
        EXPECT_TRUE(p.has("dropdown:maskOverlayMode"));
        for (const auto& rgb : masking::OVERLAY_SWATCHES)
            EXPECT_EQ(p.has("maskOverlayColor:" + masking::hex6(rgb)), c.colours);
        EXPECT_EQ(slider_enabled(p), c.colours);
        // The slider needs both a colour mode and the overlay itself: for "color" it goes from
        // enabled to disabled here, for "imageOnBlack" it stays disabled.
        p.app.state().mask_overlay = false;
        p.frames(1);
        EXPECT_FALSE(slider_enabled(p)) << "the opacity is off while the overlay is";
    }
}

TEST(MaskingOverlayOptions, ChoosingAModeSendsItAndTurnsTheOverlayOn) {
    OverlayPanel p;
    // Switched off first, so that finding it on at the end can only come from the choice.
    p.app.state().mask_overlay = false;
    p.frames(2);
    p.click("dropdown:maskOverlayMode");
    ASSERT_TRUE(p.has("maskOverlayMode:imageOnWhite")) << "the list opens on a click";
    p.click("maskOverlayMode:imageOnWhite");
    // Exactly one command: opening the list sends nothing, and the overlay comes on without a
    // second command.
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent[0].id, "view.maskOverlayMode");
    EXPECT_EQ(p.sent[0].params, (json{{"mode", "imageOnWhite"}}));
    EXPECT_EQ(p.app.state().mask_overlay_mode, "imageOnWhite");
    EXPECT_TRUE(p.app.state().mask_overlay);
    p.frames(1);
    EXPECT_FALSE(p.has("maskOverlayMode:color")) << "the list closes after a choice";
}

TEST(MaskingOverlayOptions, ASwatchSendsItsColourAndIsNamedByIt) {
    OverlayPanel p;
    p.frames(2);
    // The name holds the colour's hex digits: 28, 6e and f0 are 40, 110 and 240, the numbers
    // expected in the command and in the state.
    p.click("maskOverlayColor:286ef0");
    ASSERT_EQ(p.sent.size(), 1u);
    EXPECT_EQ(p.sent[0].id, "view.maskOverlayColor");
    EXPECT_EQ(p.sent[0].params, (json{{"color", {40, 110, 240}}}));
    EXPECT_EQ(p.app.state().mask_overlay_color, (std::array<std::uint8_t, 3>{40, 110, 240}));
    EXPECT_NE(p.listed(kit::Role::Button, "Overlay color #286ef0"), nullptr);
}

TEST(MaskingOverlayOptions, ShowPinsGoesThroughTheCommandAndTheToolOverlayRowFollowsIt) {
    OverlayPanel p;
    p.frames(2);
    // Seen here first, so that its absence later is due to the pins being switched off.
    EXPECT_TRUE(p.has("dropdown:toolOverlay"));
    p.click("check:maskPins");
    ASSERT_EQ(p.sent_ids(), (std::vector<std::string>{"view.maskPins"}));
    EXPECT_EQ(p.sent[0].params, (json{{"show", false}}));
    EXPECT_FALSE(p.app.state().mask_pins);
    p.frames(1);
    EXPECT_FALSE(p.has("dropdown:toolOverlay"));
}

TEST(MaskingOverlayOptions, OpacityIsWrittenWithoutACommand) {
    OverlayPanel p;
    p.frames(2);
    const auto* slider = [&]() -> const kit::WidgetInfo* {
        for (const auto& w : p.app.kit().widgets())
            if (w.role == kit::Role::Slider) return &w;
        return nullptr;
    }();
    ASSERT_NE(slider, nullptr);
    // The rectangle is copied before the next frame, since slider points into the kit's list of
    // widgets.
    const kit::Rect r = slider->rect;
    // Nine tenths along the width and 4 points above the lower edge: for a slider from x 100 to
    // 300 the click lands at 280, well past the middle, hence a value over 50.
    const float x = r.min.x + r.width() * 0.9f, y = r.max.y - 4;
    // The pointer moves in a frame of its own, so it already rests on the slider when the press
    // arrives.
    p.frame({shell::PointerMoved{x, y}});
    p.frame({shell::PointerButton{x, y, shell::Button::primary, true, {}},
             shell::PointerButton{x, y, shell::Button::primary, false, {}}});
    p.frames(1);
    EXPECT_GT(p.app.state().mask_overlay_opacity, 50.0f);
    EXPECT_TRUE(p.sent.empty());
}

TEST(MaskingBrushOptions, AddAndEraseSwitchAndTheCheckBoxesWriteTheirFields) {
    BrushPanel p;
    p.app.state().brush_erase = true;
    p.frames(2);
    // No frame may be added between this press and the look at Erase below: a later frame would
    // list Erase unselected even if the click's own frame had drawn it wrongly.
    p.press("button:brushAdd");
    EXPECT_FALSE(p.app.state().brush_erase);
    // In the frame of the click Erase is already drawn unselected.
    const auto* erase = p.listed(kit::Role::Button, "Erase");
    ASSERT_NE(erase, nullptr);
    EXPECT_FALSE(erase->selected);
    p.click("button:brushErase");
    EXPECT_TRUE(p.app.state().brush_erase);
    p.click("check:brushAutoMask");
    EXPECT_TRUE(p.app.state().brush_auto_mask);
    p.click("check:brushPressure");
    EXPECT_FALSE(p.app.state().brush_pressure);
    EXPECT_TRUE(p.sent.empty());
}

TEST(MaskingBrushOptions, PickTogglesTheColourRangeTool) {
    struct Case {
        const char* before;
        const char* after;
    };
    // A second pick clears the tool, while a pick during another tool replaces it: "brush" becomes
    // "colorRange", not empty.
    for (const Case c : {Case{"", "colorRange"}, Case{"colorRange", ""}, Case{"brush", "colorRange"}}) {
        SCOPED_TRACE(c.before);
        BrushPanel p;
        p.app.state().tool = c.before;
        p.frames(2);
        p.click("button:colorPick2");
        EXPECT_EQ(p.app.state().tool, c.after);
    }
}

TEST(MaskingBrushOptions, SamplesAreCountedInEnglishWords) {
    // Zero takes the plural just as five does; only one is singular.
    for (const auto& [n, text] : std::vector<std::pair<std::size_t, std::string>>{{0, "0 samples"}, {1, "1 sample"}, {5, "5 samples"}}) {
        BrushPanel p;
        p.samples = n;
        p.frames(2);
        EXPECT_TRUE(p.shows_label(text)) << text;
    }
}

// Draws four frames, giving the font atlas a non-null texture id ahead of each, and takes the
// picture from the kit after the last.
softpaint::ImageRgba shot_of(Panel& p) {
    for (int i = 0; i < 4; ++i) {
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        p.frames(1);
    }
    return testing_support::live_picture(p.app.kit());
}

TEST(MaskingControlsShots, OverlayOptionsAndBrushOptions) {
    {
        OverlayPanel p(180);
        testing_support::expect_same_as_reference(shot_of(p), "masking-overlay-color.png");
    }
    {
        OverlayPanel p(180);
        p.app.state().mask_overlay_mode = "imageOnBlack";
        testing_support::expect_same_as_reference(shot_of(p), "masking-overlay-image-on-black.png");
    }
    {
        BrushPanel p(120);
        p.app.state().tool = "colorRange";
        testing_support::expect_same_as_reference(shot_of(p), "masking-brush-options.png");
    }
}

TEST(MaskingOverlayOptions, OnlyTheExactColourIsOutlined) {
    // A swatch's outline is drawn in the 2-point ring around its fill.
    const auto ring_pixel = [](Panel& p, std::string_view digits) {
        const auto shot = shot_of(p);
        const kit::Rect r = p.widget("maskOverlayColor:" + std::string(digits)).rect;
        // Half a point below the swatch's top edge, at the middle of its width, is inside the
        // ring. Points are used as pixel positions, which holds at one pixel per point: a top edge
        // at 12 reads row 12.
        const auto x = static_cast<std::size_t>(r.min.x + r.width() / 2), y = static_cast<std::size_t>(r.min.y + 0.5f);
        return shot.pixels[y * shot.width + x];
    };
    OverlayPanel exact;
    const auto outlined = ring_pixel(exact, "e61e28");
    OverlayPanel other;
    // One step of red away from e61e28, which is 230, 30, 40: a nearly equal colour must not be
    // outlined either.
    other.app.state().mask_overlay_color = {231, 30, 40};
    const auto bare = ring_pixel(other, "e61e28");
    EXPECT_NE(outlined, bare);
    EXPECT_EQ(bare, ring_pixel(other, "28c846")) << "no swatch is outlined for a colour none of them has";
}

}  // namespace
}  // namespace zorva::ui::masking_controls
