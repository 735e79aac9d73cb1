// The buttons and the preview-only notice driven by scripted frames in a hidden window: ids,
// sizes, hover texts, what a click returns, what is registered, and a gallery of their looks
// in a dark and a light theme against reference pictures.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>

#include "reference_picture.h"
#include "with_fonts.h"
#include "zorva/ui/widgets/button.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets::buttons_window_test {
namespace {

using button::Button;
using button::ButtonKind;
using button::ButtonSize;
using kit::Color32;
using kit::Rect;
using kit::Ui;
using kit::testing::Step;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using theme::ThemeKind;

// The frames are drawn at this size and the gallery's reference pictures are two of them side by
// side, 960 by 440, so a change here also calls for new reference pictures.
constexpr int WIDTH = 480, HEIGHT = 440;

// Runs `steps` with the UI fonts installed; each frame's registry is kept.
std::vector<raster::Rgba8Image> run(const std::vector<Step>& steps, std::vector<Registry>& registries,
                                    const std::function<void(Ui&, std::size_t)>& draw) {
    // The pictures returned are those of the steps whose last member is true, not one for each
    // step: two steps with one such flag give a single picture. The registries are there for
    // frames without a picture too.
    return testing::run_with_fonts(steps, registries, draw, WIDTH, HEIGHT);
}

// Whether a hover text is shown in this frame.
bool hover_text_shown() {
    // ImGui gives its first tooltip window this name and keeps the window after the tooltip has
    // gone, so finding it proves nothing yet. Active tells whether it was begun in the current
    // frame, which is why the tests ask right after drawing the widget, inside the same frame.
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
}

TEST(DialogButton, KeylessIdsFollowThePlaceKeyedIdsRepeat) {
    std::vector<Registry> registries;
    std::vector<kit::Id> ids;
    run({{{}}}, registries, [&](Ui& ui, std::size_t) {
        // Two buttons alike in everything but their place: without a key, the place alone must
        // tell their ids apart.
        ids.push_back(Button{.label = "Cancel"}.show(ui).id);
        ids.push_back(Button{.label = "Cancel"}.show(ui).id);
        ids.push_back(Button{.label = "OK"}.widget("button:dialogOk").show(ui).id);
        // The label differs but the key is the same, so the id must repeat: the label has no part
        // in a keyed id.
        ids.push_back(Button{.label = "Other"}.widget("button:dialogOk").show(ui).id);
        // Same key and label as two lines above; the salt alone must change the id.
        ids.push_back(Button{.label = "OK", .id_salt = kit::Id::of("export")}.widget("button:dialogOk").show(ui).id);
    });
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(ids[2], ids[3]);
    EXPECT_NE(ids[2], ids[4]) << "the salt";
    ASSERT_EQ(registries.size(), 1u);
    EXPECT_NE(find(registries[0], "button:dialogOk"), nullptr);
}

TEST(DialogButton, HoverTextAlsoWhenDisabledOrInADisabledArea) {
    struct Case {
        const char* name;
        // A button can be disabled by its own flag or by the area around it; the cases switch off
        // one at a time, so each way is tested separately.
        bool enabled, area_enabled;
        std::optional<std::string_view> label, hover, accessible;
        bool shown;
    };
    // The accessible label becomes the hover text when there is no visible label, as in the last
    // case. Beside a visible label it does not, so the fourth case expects no hover text although
    // it has an accessible one.
    const Case cases[] = {
        {"enabled_with_hover", true, true, "Save", "Saves it", std::nullopt, true},
        {"disabled_button_still_explains", false, true, "Save", "Saves it", std::nullopt, true},
        {"disabled_area_still_explains", true, false, "Save", "Saves it", std::nullopt, true},
        {"label_without_hover_none", true, true, "Save", std::nullopt, "Save the file", false},
        {"icon_only_uses_accessible_label", true, true, std::nullopt, std::nullopt, "Rotate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Registry> registries;
        std::vector<bool> shown;
        // The first frame brings the pointer over the button and the second has no new input. The
        // expectation is checked on the second, when the pointer is already resting there.
        run({{{move(20, 15)}}, {{}}}, registries, [&](Ui& ui, std::size_t) {
            ui.set_enabled(c.area_enabled);
            Button b{.label = c.label, .accessible_label = c.accessible, .hover = c.hover, .enabled = c.enabled};
            // With no label the button needs something to show, so the icon is set just for the
            // icon-only case.
            if (!c.label) b.icon = icons::Icon::Info;
            b.show(ui);
            shown.push_back(hover_text_shown());
        });
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1], c.shown);
    }
}

TEST(TextButton, AtLeast37By24AndRegisteredUnderItsKey) {
    std::vector<Registry> registries;
    float short_text = 0, long_text = 0;
    run({{{}}}, registries, [&](Ui& ui, std::size_t) {
        // The size and family must be those the button itself uses, since the widths measured here
        // are compared exactly with the registered rectangle. The measuring happens inside the
        // frame, where the UI fonts are installed.
        const auto layout = kit::TextLayout{.size = 11.5f, .family = theme::SEMIBOLD_FAMILY};
        short_text = kit::Galley::layout("Go", layout).size().x;
        long_text = kit::Galley::layout("Reload from Disk", layout).size().x;
        text_button(ui, "go", "Go", false);
        text_button(ui, "reload", "Reload from Disk", true);
    });
    ASSERT_EQ(registries.size(), 1u);
    const RegistryEntry* go = find(registries[0], "button:go");
    const RegistryEntry* reload = find(registries[0], "button:reload");
    ASSERT_TRUE(go && reload);
    // A precondition of the next check: the text and its 18 points of padding must stay below 37,
    // or the width would come from the text and the minimum would not be tested.
    ASSERT_LT(short_text + 18, 37);
    EXPECT_EQ(go->rect.size(), (kit::Vec2{37, 24}));
    // Above the minimum the width is the text's own plus 18, not rounded; the height stays 24.
    EXPECT_EQ(reload->rect.size(), (kit::Vec2{long_text + 18, 24}));
}

TEST(IconButton, HoverBackgroundOnlyWhenEnabledActiveAlways) {
    struct Case {
        const char* name;
        bool active, enabled;
        std::optional<Color32> background;  // none: the panel shows through
    };
    const theme::Tokens t = theme::Tokens::for_kind(ThemeKind::Charcoal);
    // The pointer is over the button in each case. Active takes the selected fill whether enabled
    // or not, and without active a disabled button gets no fill at all.
    const Case cases[] = {
        {"enabled_hovered", false, true, theme::scaled(t.control_hover, 0.7f)},
        {"disabled_hovered_nothing", false, false, std::nullopt},
        {"active_disabled_selected", true, false, t.selected},
        {"active_enabled_selected", true, true, t.selected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Registry> registries;
        const auto frames = run({{{move(20, 20)}}, {{}, 0.1, true}}, registries, [&](Ui& ui, std::size_t) {
            // The panel is painted first so that the pixel read later has a known colour under a
            // translucent fill, or where there is no fill.
            ui.painter().rect_filled(ui.max_rect(), 0, t.panel);
            icon_button(ui, "rotate", icons::Icon::Info, c.active, c.enabled, "Rotate", 40, 40);
        });
        ASSERT_EQ(frames.size(), 1u);
        // Just inside the 32-point background's corner (it starts 4 points in), away from the icon.
        const raster::Rgba8 p = frames[0].at(6, 8);
        // The translucent hover fill (premultiplied) over the panel.
        const Color32 want = c.background.value_or(t.panel);
        // The fill is premultiplied, so it is added as it is and just the colour under it is
        // scaled. A fill value of 40 with alpha 128 over 100 gives 40 + 100 * 127 / 255 = 89.8,
        // rounded to 90. An opaque fill comes out unchanged.
        const auto over = [&](std::uint8_t fill, std::uint8_t under) {
            return static_cast<std::uint8_t>(std::lround(fill + under * (255.0 - want.a) / 255.0));
        };
        EXPECT_EQ((Color32{p.r, p.g, p.b, 255}), (Color32{over(want.r, t.panel.r), over(want.g, t.panel.g), over(want.b, t.panel.b), 255}));
        // The button is registered in the disabled cases as well.
        EXPECT_NE(find(registries.back(), "icon:rotate"), nullptr);
    }
}

TEST(DropdownWithin, HoverTextOnlyWhenTheTextWasCut) {
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "fits");
        std::vector<Registry> registries;
        std::vector<bool> shown;
        run({{{move(12, 10)}}, {{}}}, registries, [&](Ui& ui, std::size_t) {
            // The limit of 120 is the same for both texts; the long one does not fit in it and the
            // short one does, so the cut is the one thing that differs.
            dropdown_within(ui, "sort", cut ? "Capture time, newest first and then by name" : "Name", {.size = 13},
                            Color32{200, 200, 200, 255}, 120);
            shown.push_back(hover_text_shown());
        });
        const RegistryEntry* e = find(registries.back(), "dropdown:sort");
        ASSERT_NE(e, nullptr);
        // Cut or not, the widget must keep within the width it was given.
        EXPECT_LE(e->rect.width(), 120);
        EXPECT_EQ(shown.back(), cut);
    }
}

TEST(PreviewOnlyNotice, TrueOnlyInTheClickFrameAndTheReasonOnHover) {
    std::vector<Registry> registries;
    std::vector<bool> clicked, hover;
    kit::Pos2 at;
    // The button's place is read from the first frame's registry.
    run({{{}}}, registries, [&](Ui& ui, std::size_t) { preview_only_notice(ui, "edit", "Sony ARW 4.0 (lossless)"); });
    const RegistryEntry* b = find(registries.back(), "button:reloadPreviewOnly:edit");
    ASSERT_NE(b, nullptr);
    // The centre is copied out here because the entry belongs to the registries, which are cleared
    // below; the pointer to it must not be used after that. The second run draws the same notice,
    // so the place still holds.
    at = b->rect.center();
    EXPECT_NE(find(registries.back(), "notice:previewOnly:edit"), nullptr);
    registries.clear();
    // Move onto the button, press, release, an idle frame, then move to a corner of the notice
    // away from the button.
    run({{{move(at.x, at.y)}}, {{press(at.x, at.y)}}, {{release(at.x, at.y)}}, {{}}, {{move(5, 5)}}}, registries,
        [&](Ui& ui, std::size_t) {
            clicked.push_back(preview_only_notice(ui, "edit", "Sony ARW 4.0 (lossless)"));
            hover.push_back(hover_text_shown());
        });
    // The click is reported in the release frame, index 2, not on the press, and it is not
    // repeated in the idle frame after it.
    EXPECT_EQ(clicked, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_TRUE(hover[4]) << "the box's hover text";
}

// ---- the gallery -----------------------------------------------------------------------

void gallery(Ui& ui, ThemeKind kind, std::optional<kit::Id>& focus) {
    kit::Context& ctx = ui.ctx();
    // Applied when the theme differs, so normally in the first frame alone. This has to come
    // before the tokens are read, or that frame would be painted in the previous theme's colours.
    if (theme::kind(ctx) != kind) theme::apply_kind(ctx, kind);
    const theme::Tokens t = theme::tokens(ctx);
    ui.painter().rect_filled(ui.max_rect(), 0, t.panel);
    ui.add_space(8);
    // The order is part of the widget names below: hover-1 is the Secondary button and press-0 the
    // Primary one, and the gallery test looks them up by those names.
    const ButtonKind kinds[] = {ButtonKind::Primary, ButtonKind::Secondary, ButtonKind::Danger, ButtonKind::Quiet};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k);
        ui.horizontal([&](Ui& row) {
            row.add_space(8);
            Button{.label = "Export", .kind = kinds[k]}.show(row);
            Button{.label = "Export", .kind = kinds[k]}.widget("button:hover-" + n).show(row);
            Button{.label = "Export", .kind = kinds[k]}.widget("button:press-" + n).show(row);
            Button{.label = "Export", .enabled = false, .kind = kinds[k]}.show(row);
            const kit::Response r =
                Button{.label = "Export", .kind = kinds[k], .icon = icons::Icon::Folder}.widget("button:focus-" + n).show(row);
            // Row 2 is the Danger row. The id kept in focus makes the request happen once; a
            // caller that runs the gallery again must reset it first, or the new run would not ask
            // for the focus.
            if (k == 2 && !focus) {
                focus = r.id;
                ctx.request_focus(r.id);
            }
        });
        ui.add_space(6);
    }
    ui.horizontal([&](Ui& row) {
        row.add_space(8);
        Button{.accessible_label = "Rotate", .size = ButtonSize::Small, .icon = icons::Icon::Info}.show(row);
        Button{.label = "Cancel", .min_width = 72, .size = ButtonSize::Medium}.show(row);
        Button{.label = "Visit the Website", .min_width = 260, .size = ButtonSize::Large, .kind = ButtonKind::Primary}.show(row);
    });
    ui.add_space(6);
    ui.horizontal([&](Ui& row) {
        row.add_space(8);
        text_button(row, "auto", "Auto", false);
        text_button(row, "selected", "Selected", true);
        icon_button(row, "a", icons::Icon::Crop, false, true, "Crop", 28, 28);
        icon_button(row, "b", icons::Icon::Crop, true, true, "Crop", 40, 40);
        icon_button(row, "c", icons::Icon::Crop, false, false, "Crop", 28, 28);
        dropdown_within(row, "sort", "Capture time and then file name", theme::text_style(ctx, theme::TextStyle::Body),
                        t.text_dim, 140);
    });
    ui.add_space(6);
    // The notice gets an area of its own, 8 points in from the left and 300 wide, so its layout
    // does not depend on the window's width.
    ui.child_at(Rect::from_min_size(ui.cursor() + kit::Vec2{8, 0}, {300, 200}), kit::Direction::TopDown,
                [&](Ui& area) { preview_only_notice(area, "edit", "Sony ARW 4.0 (lossless)"); });
}

struct GalleryCase {
    // Serves as the test's suffix and as part of the picture's file name: charcoal reads
    // data/buttons-charcoal.png.
    const char* name;
    ThemeKind kind;
};

class ButtonGallery : public ::testing::TestWithParam<GalleryCase> {};

TEST_P(ButtonGallery, MatchesItsReference) {
    const GalleryCase& c = GetParam();
    std::vector<Registry> registries;
    std::optional<kit::Id> focus;
    // A first run without input, just to learn where the two buttons are; the second run points at
    // their centres.
    run({{{}}}, registries, [&](Ui& ui, std::size_t) { gallery(ui, c.kind, focus); });
    const RegistryEntry* hover = find(registries.back(), "button:hover-1");
    const RegistryEntry* press_on = find(registries.back(), "button:press-0");
    ASSERT_TRUE(hover && press_on);
    const kit::Pos2 h = hover->rect.center(), p = press_on->rect.center();
    // Two looks side by side: a Secondary button hovered, then a Primary one pressed; the
    // Danger row's icon button holds the keyboard focus in both.
    focus.reset();
    // Each pointer change comes a frame before the picture that shows it. The button is never
    // released, so the second picture still has it pressed.
    const auto frames = run({{{}}, {{move(h.x, h.y)}}, {{}, 0.2, true}, {{move(p.x, p.y)}}, {{press(p.x, p.y)}}, {{}, 0.4, true}},
                            registries, [&](Ui& ui, std::size_t) { gallery(ui, c.kind, focus); });
    ASSERT_EQ(frames.size(), 2u);
    zorva_test::Rgba8Picture got{2 * WIDTH, HEIGHT, std::vector<std::uint8_t>(2 * WIDTH * HEIGHT * 4)};
    for (std::size_t f = 0; f < 2; ++f)
        for (std::size_t y = 0; y < HEIGHT; ++y)
            for (std::size_t x = 0; x < WIDTH; ++x) {
                const raster::Rgba8& px = frames[f].at(x, y);
                // Each output row holds a row of both frames, the second starting WIDTH pixels in.
                // For frame 1, x 10, y 2 the offset is (2 * 960 + 480 + 10) * 4 = 9640.
                std::uint8_t* o = &got.rgba[(y * 2 * WIDTH + f * WIDTH + x) * 4];
                o[0] = px.r, o[1] = px.g, o[2] = px.b, o[3] = 255;
            }
    zorva_test::expect_matches_reference(
        std::filesystem::path(ZORVA_TEST_DIR) / "data" / (std::string("buttons-") + c.name + ".png"), got);
    // Exact token colours: a Primary button at rest, a Secondary one hovered.
    const theme::Tokens t = theme::Tokens::for_kind(c.kind);
    // Read 3 points in from the left edge at half height, where the button's plain fill is
    // expected. Frame 0 is the hovered look, frame 1 the pressed one.
    const raster::Rgba8 hovered = frames[0].at(static_cast<std::size_t>(hover->rect.min.x + 3), static_cast<std::size_t>(h.y));
    EXPECT_EQ((Color32{hovered.r, hovered.g, hovered.b, 255}), t.control_hover);
    const raster::Rgba8 pressed = frames[1].at(static_cast<std::size_t>(press_on->rect.min.x + 3), static_cast<std::size_t>(p.y));
    // The fill is optional and is dereferenced unchecked, so this relies on a pressed Primary
    // button having one.
    EXPECT_EQ((Color32{pressed.r, pressed.g, pressed.b, 255}), *button::look(t, ButtonKind::Primary, button::ButtonState::Pressed).fill);
}

// A theme added here needs a reference picture under its name, and the name must suit a GoogleTest
// test name: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Themes, ButtonGallery,
                         ::testing::Values(GalleryCase{"charcoal", ThemeKind::Charcoal}, GalleryCase{"silver", ThemeKind::Silver}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorva::ui::widgets::buttons_window_test
