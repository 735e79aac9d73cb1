// The Masking tab in a real window: three masks, one selected by a click through the window's
// own input and the row menu of another opened by a right-click, against the reference.

#include <gtest/gtest.h>

#include <filesystem>

#include "reference_picture.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/develop/document.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/panels/right/right.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "fixtures/shared_glyphs.h"
#include "loupe_renders.h"

namespace zorva::ui::masking_window {
namespace {

namespace zm = catalog::model;
namespace ds = develop::settings;
using nlohmann::json;

// The mask gets exactly one component, which holds the shape.
ds::Mask a_mask(std::uint32_t id, std::string name, ds::MaskShape::Value shape, bool visible) {
    ds::Mask m;
    m.id = id;
    m.name = std::move(name);
    m.visible = visible;
    ds::MaskComponent c;
    c.shape.value = std::move(shape);
    m.components.push_back(std::move(c));
    return m;
}

// The script first lets the panel draw without input, then left-clicks mask 3, right-clicks mask 2
// and reads back one frame with the menu open.
TEST(MaskingWindow, TheListAfterASelectionWithARowMenuOpen) {
    engine::Session session;
    // Stays a named value that is copied into the catalog, because its id is used throughout the
    // test.
    const auto photo = zm::Photo::create(zm::PhotoId{1}, zm::Source::file("/nowhere/1.jpg"), "1.jpg", "JPG", 600, 400,
                                         "2026-01-02T03:04:05");
    (void)session.library.catalog.apply(catalog::ops::AddPhoto{photo});
    session.library.view.active = photo.id;
    session.library.view.selection = {photo.id};
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.state().right = state::RightPanel::Masking;
    // Starts from the photo's present settings, so that the edit changes the masks alone.
    ds::DevelopSettings doc = **engine::DevelopReads{app.session()}.develop_of(photo.id);
    doc.masks = {a_mask(1, "Brush", ds::MaskShape::Brush{}, true), a_mask(2, "Sky", ds::MaskShape::Sky{}, false),
                 a_mask(3, "Subject with a name far too long for its row", ds::MaskShape::Subject{}, true)};
    // The edit goes through the application's own session, as the local one was moved into it.
    ASSERT_TRUE(engine::DevelopEdits{app.session()}.set_develop(photo.id, doc, "Masks"));

    kit::testing::Options options;
    options.width = 270;
    options.height = 560;
    options.logic = [&app](const shell::Frame& frame) {
        if (app.fonts().update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    // Written by the drawing callback and read by the script. The rows' places are known only
    // after drawing, which is why the steps come from a function and not from a fixed list.
    std::optional<kit::Rect> row3, row2;
    const auto next = [&](std::size_t i) -> std::optional<kit::testing::Step> {
        if (i < 3) return kit::testing::Step{{}, 0.5 * static_cast<double>(i), false};
        // Without both rows there is nothing to aim at, so the script ends here and the click
        // never happens.
        if (!row2 || !row3) return std::nullopt;
        const kit::Pos2 a = row3->center(), b = row2->center();
        switch (i) {
            // Press and release fall in separate frames, so the panel sees the button held down
            // before it is let go.
            case 3: return kit::testing::Step{{kit::testing::move(a.x, a.y), kit::testing::press(a.x, a.y)}, 0, false};
            case 4: return kit::testing::Step{{kit::testing::release(a.x, a.y)}, 0, false};
            case 5: return kit::testing::Step{{kit::testing::move(b.x, b.y)}, 0, false};
            // The pointer reaches row 2 one frame before the right button goes down there, so the
            // row can be hovered first.
            case 6: {
                const auto right = shell::Button::secondary;
                return kit::testing::Step{{kit::testing::press(b.x, b.y, right), kit::testing::release(b.x, b.y, right)}, 0, false};
            }
            // A frame without input gives the menu time to appear before the next step asks for
            // the picture.
            case 7: return kit::testing::Step{{}, 0, false};
            case 8: return kit::testing::Step{{}, 0, true};
            default: return std::nullopt;
        }
    };
    const auto frames = kit::testing::run_script(options, next, app.kit(), [&](kit::Ui& ui, std::size_t) {
        panels::right::show(app, ui);
        const auto& registry = widgets::take_registry(ui.ctx());
        // Looked up anew after each drawing; a row that is not registered in a frame keeps its
        // last known rectangle.
        if (const auto* w = widgets::find(registry, "mask:2")) row2 = w->rect;
        if (const auto* w = widgets::find(registry, "mask:3")) row3 = w->rect;
    });
    ASSERT_TRUE(frames) << frames.error();
    // Read after the right-click on mask 2, so this also requires that opening a row's menu leaves
    // mask 3 selected.
    EXPECT_EQ(app.session().library.active_mask, 3u) << "the window's click selected the mask";
    zorva_test::expect_matches_reference(std::filesystem::path(ZORVA_TEST_DIR) / "data" / "masking-window-list.png",
                                         testing_support::opaque_picture(frames->back()));
}

}  // namespace
}  // namespace zorva::ui::masking_window
