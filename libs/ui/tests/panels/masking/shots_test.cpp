// Pictures of the Masking tab's list and menus drawn headless, against committed PNGs; the
// empty list read back by tesseract; and the glyphs of the tab's texts in the UI fonts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures/bars_pictures.h"
#include "panels/masking/masking_fixture.h"
#include "png_file.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/develop/mask_effects.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::masking_shots {
namespace {

using namespace testing_support::masking;

// The panel in the UI fonts: installed, then once more for the characters first drawn.
softpaint::ImageRgba shot_of(MaskingPanel& p) {
    (void)p.app.fonts().update(0, 1);
    // These frames have to run before the second update. Drawing them is what makes the panel ask
    // for its characters, so an update straight after the first would have nothing new to add.
    p.frames(2);
    (void)p.app.fonts().update(1.5, 1);
    for (int i = 0; i < 4; ++i) {
        // The picture is drawn headless, so no renderer hands the font atlas a texture id. ImGui
        // takes 0 to mean no texture, hence a non-zero id, set again ahead of each frame.
        ImGui::GetIO().Fonts->SetTexID(ImTextureID(std::uintptr_t{1}));
        p.frames(1);
    }
    return testing_support::live_picture(p.app.kit());
}

// Three masks, the middle one hidden, the last one selected with a long name and a Describe
// field open under it.
struct ThreeMasks : MaskingPanel {
    // The height is a parameter because an open menu or field needs room under the list. Mask 3 is
    // made active only after the masks exist, and the two closing frames draw the rows, so a test
    // can click them by name straight after construction.
    explicit ThreeMasks(float height) : MaskingPanel(1, height) {
        give_masks(app, 1, {mask(1, "Brush", {"brush"}), mask(2, "Sky", {"sky"}, false),
                            mask(3, "Subject with a name far too long for its row", {"subject"})});
        app.session().library.active_mask = 3;
        app.state().runtime.mask_describe = state::PendingDescribe{"add", ""};
        frames(2);
    }
};

TEST(MaskingShots, TheListWithThreeMasksAndTheEmptyList) {
    {
        // Each panel lives in a block of its own, so it is destroyed before the next is built and
        // no selection, menu or pointer position carries over from one picture to the next.
        ThreeMasks p(560);
        testing_support::expect_same_as_reference(shot_of(p), "masking-list-three.png");
    }
    {
        MaskingPanel p(1, 480);
        testing_support::expect_same_as_reference(shot_of(p), "masking-list-empty.png");
    }
}

TEST(MaskingShots, EachMenuOpen) {
    {
        ThreeMasks p(560);
        // The menu is opened on mask 2, the hidden one, while mask 3 stays selected, so the
        // picture shows a menu on a row that is not the selected one.
        p.right_click("mask:2");
        testing_support::expect_same_as_reference(shot_of(p), "masking-menu-mask.png");
    }
    {
        ThreeMasks p(560);
        // The Describe field is closed and a frame drawn first. The click then goes to the place
        // the plus button has without the field, not to where it was before.
        p.app.state().runtime.mask_describe.reset();
        p.frames(1);
        p.click("button:maskPlus:3");
        testing_support::expect_same_as_reference(shot_of(p), "masking-menu-components.png");
    }
    {
        MaskingPanel p(1, 300, 520);
        give_masks(p.app, 1, {mask(1, "Mask 1", {"brush", "linear"})});
        // Replaces the panel's own drawing with a single bare row. Registering the rectangle under
        // a name is what lets right_click find it, and the menu hangs on that row's response. The
        // menu's arguments match the mask above: mask 1, index 1, the second of its two
        // components.
        p.draw = [&p](kit::Ui& ui) {
            const auto [rect, row] = ui.allocate_exact_size({240, 30}, kit::Sense::click_only());
            widgets::register_widget(ui.ctx(), "componentRow", rect);
            ui.context_menu(row, [&](kit::Ui& menu) { panels::masking::component_row_menu(p.app, menu, 1, 1, "Linear Gradient", 2); });
        };
        // The row must have been drawn and registered before it can be clicked by name.
        p.frames(2);
        p.right_click("componentRow");
        p.hover_entry("Subtract");
        testing_support::expect_same_as_reference(shot_of(p), "masking-menu-component-row.png");
    }
}

// The selected mask's section alone for one component of each shaped kind.
TEST(MaskingShots, TheComponentSections) {
    struct Case {
        const char* file;
        ds::MaskComponent component;
    };
    ds::MaskComponent range = component("colorRange");
    range.shape.value = ds::ColorRangeShape{{{0.6, 0.05, 0.02}, {0.5, -0.03, 0.04}, {0.7, 0.0, -0.05}}, 40};
    ds::MaskComponent lum = component("luminanceRange", ds::MaskOp::Subtract);
    lum.shape.value = ds::LuminanceRangeShape{0.3, 0.7, 0.1, 0.1};
    // Subtract and invert are both set here, so one picture covers the operation, the inversion
    // and the range together.
    lum.invert = true;
    ds::MaskComponent object = component("object", ds::MaskOp::Intersect);
    // Only the edge is changed, and the rest of the shape stays as component() built it. std::get
    // throws if "object" ever stops being built as an ObjectShape, so such a change shows at once.
    std::get<ds::ObjectShape>(object.shape.value).edge = 35;
    object.name = "Red car";
    const std::vector<Case> cases{{"masking-components-color-range.png", range},
                                  {"masking-components-luminance.png", lum},
                                  {"masking-components-object-edge.png", object}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        MaskingPanel p(1, 260);
        // The drawing lambda holds this list by reference, so it must outlive every frame drawn
        // through p.draw. The last of them runs inside shot_of.
        const std::vector<ds::MaskComponent> list{c.component};
        p.draw = [&p, &list](kit::Ui& ui) {
            panels::masking::components(p.app, ui, 1, false, list, theme::tokens(ui.ctx()).icon);
        };
        testing_support::expect_same_as_reference(shot_of(p), c.file);
    }
}

engine::cmd::mask_effects::MaskEffect shot_effect(std::string name, std::string group, bool favorite, double exposure) {
    engine::cmd::mask_effects::MaskEffect e;
    e.name = std::move(name);
    e.group = std::move(group);
    e.favorite = favorite;
    e.adjust.exposure = exposure;
    // The effect goes through normalized() before it enters the library, so the names and values
    // the menu shows are the normalized ones, not necessarily those typed in the fixture.
    return std::move(e).normalized();
}

// The mask-effect menu of a brush mask whose settings match "Soft Light", over a library of
// favourites and groups.
struct EffectMenu : MaskingPanel {
    EffectMenu() : MaskingPanel(1, 760, 420) {
        // Two effects have no group, two are in Portrait and two in Landscape. One favourite is
        // ungrouped and one sits in a group, while Landscape has none. The six exposures all
        // differ, so a mask's exposure can match one effect at most.
        app.session().library.prefs.mask_effects = {
            shot_effect("Soft Light", "", true, 0.3),  shot_effect("Brighten", "", false, 1),
            shot_effect("Warm Skin", "Portrait", true, 0.1), shot_effect("Smooth Skin", "Portrait", false, 0.2),
            shot_effect("Blue Sky", "Landscape", false, -0.4), shot_effect("Golden  Hour", "Landscape", false, 0.6)};
        ds::Mask m = mask(1, "Mask 1", {"brush"});
        // 0.3 is the exposure of "Soft Light" alone; "Smooth Skin" at 0.2 is the nearest other.
        // Changing either number loses the checked row that the first menu picture relies on.
        m.adjust.exposure = 0.3;
        give_masks(app, 1, {m});
        app.session().library.active_mask = 1;
        // The dropdown is found by its registered name, so it has to be drawn before the click.
        frames(2);
        click("dropdown:maskEffect");
    }
};

TEST(MaskingShots, TheEffectMenu) {
    {
        EffectMenu p;
        p.key(GLFW_KEY_DOWN);  // the checked favourite highlighted
        testing_support::expect_same_as_reference(shot_of(p), "masking-effect-menu.png");
    }
    {
        EffectMenu p;
        // No effect's name or group contains this word, so the filter leaves the list empty.
        p.type("nothing");
        testing_support::expect_same_as_reference(shot_of(p), "masking-effect-menu-no-match.png");
    }
    {
        EffectMenu p;
        p.right_click("maskEffect:Blue Sky");
        testing_support::expect_same_as_reference(shot_of(p), "masking-effect-row-menu.png");
    }
}

TEST(MaskingShots, TesseractReadsTheEmptyListsHint) {
    zorva_test::require_tool("tesseract");
    zorva_test::require_tool("convert");
    MaskingPanel p(1, 480);
    const auto shot = shot_of(p);
    // Finds the hint by its exact label. If the text changes or is not drawn, the empty rectangle
    // fails the width check below, before anything is cropped.
    const kit::Rect hint = [&] {
        for (const auto& w : p.app.kit().widgets())
            if (w.label == "No masks yet. Choose a mask type above.") return w.rect;
        return kit::Rect{};
    }();
    ASSERT_GT(hint.width(), 0);
    zorva_test::TempDir dir;
    // The crop keeps a margin of 4 pixels on every side: the size grows by 8 and the origin moves
    // back by 4. A hint 200.6 wide gives a crop 208 wide. The origin is unsigned, so the hint must
    // start at least 4 pixels from the left and top edges.
    zorva_test::Rgba8Picture part{static_cast<std::size_t>(hint.width()) + 8, static_cast<std::size_t>(hint.height()) + 8, {}};
    const auto x0 = static_cast<std::size_t>(hint.min.x) - 4, y0 = static_cast<std::size_t>(hint.min.y) - 4;
    // Pixels are appended row by row to an empty buffer, so the loop order is the picture's
    // layout. Alpha is fixed at 255 to keep the crop opaque.
    for (std::size_t y = y0; y < y0 + part.height; ++y)
        for (std::size_t x = x0; x < x0 + part.width; ++x) {
            const auto px = shot.pixels[y * shot.width + x];
            part.rgba.insert(part.rgba.end(), {px.r, px.g, px.b, 255});
        }
    const auto png = dir / "hint.png", big = dir / "big.png";
    ASSERT_TRUE(zorva_test::write_png(png, part));
    // Interface text is small for tesseract, so the crop is enlarged four times, and its colours
    // are inverted so that light text on a dark ground becomes dark on light.
    zorva_test::run("convert " + zorva_test::shell_quote(png) + " -resize 400% -negate " + zorva_test::shell_quote(big));
    // The hint wraps in the tab's width: its lines are read as one block, joined by spaces.
    std::string read;
    // A newline becomes a space unless the text is still empty or already ends in one. "Choose\na
    // mask\n\n" is read as "Choose a mask " with a single space at the end, and leading newlines
    // vanish.
    for (const char c : zorva_test::run("OMP_THREAD_LIMIT=1 tesseract " + zorva_test::shell_quote(big) + " stdout --psm 6 2>/dev/null").output)
        if (c != '\n' || (!read.empty() && read.back() != ' ')) read += c == '\n' ? ' ' : c;
    EXPECT_NE(read.find("No masks yet. Choose a mask type above."), std::string::npos) << read;
}

TEST(MaskingGlyphs, EveryCharacterOfTheTabsTextsIsInTheUiFonts) {
    // The installer works on the current ImGui context. The inner block ends its life before the
    // context is destroyed at the end.
    ImGuiContext* context = ImGui::CreateContext();
    {
        theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
        ASSERT_TRUE(fonts.update(0, 1));
        // "⌥" is drawn as Alt here; "▸" is in no UI font yet.
        const std::string texts = "★ ☆ ✓ ∩ − · “ ” ⇧ —";
        // The galleys are thrown away; laying the text out is what asks for the characters. The
        // two updates after it then have glyphs to add, for both families and the three sizes.
        for (const auto family : {theme::PROPORTIONAL, theme::SEMIBOLD_FAMILY})
            for (const float size : {11.5f, 12.5f, 13.0f}) (void)kit::Galley::layout(texts, {.size = size, .family = family});
        (void)fonts.update(1, 1);
        (void)fonts.update(2, 1);
        for (const char32_t c : {U'★', U'☆', U'✓', U'∩', U'−', U'·', U'“', U'”', U'⇧', U'—'}) {
            // The binary search needs unavailable() to be in ascending order. The character is
            // printed as a number because C++20 streams do not accept char32_t.
            EXPECT_FALSE(std::ranges::binary_search(fonts.unavailable(), c)) << static_cast<std::uint32_t>(c);
            for (const auto family : {theme::PROPORTIONAL, theme::SEMIBOLD_FAMILY}) {
                const ImFont* font = fonts.installed().find(family, 13);
                ASSERT_NE(font, nullptr);
                // The plain lookup would return the fallback glyph for a missing character and the
                // check would pass, so the variant without fallback is used. Size 13 is one of
                // those laid out above.
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << family << " " << static_cast<std::uint32_t>(c);
            }
        }
    }
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace zorva::ui::masking_shots
