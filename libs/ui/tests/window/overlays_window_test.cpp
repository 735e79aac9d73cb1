// The loupe's overlays against the renderer, in a hidden window drawn by the software painter:
// masks with their handles, pins and object points; spots with the selected one's source and
// the brush; face boxes with a suggested name and the open name field; a layout image with
// its matte. Each is read back and compared with its reference picture.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "loupe_shots.h"
#include "zorva/develop/mask.h"
#include "zorva/develop/settings/spot.h"
#include "zorva/meta/region.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/layout/overlay.h"
#include "fixtures/shared_glyphs.h"
#include "fixtures/engine_answers.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::panels::detail::overlays_window_test {
namespace {

namespace fs = std::filesystem;
using catalog::model::PhotoId;
using develop::settings::MaskShape;
using testing_support::LoupeShot;

// Works on a copy of photo 1's settings and hands the whole copy back through the engine's edit,
// so fields that `change` leaves alone keep their values. Photo 1 and its develop settings must
// exist, since both are dereferenced unchecked. The result is dropped: a refused edit shows up as
// a picture that differs from its reference.
void edit(ZorvaApp& app, const std::function<void(develop::settings::DevelopSettings&)>& change) {
    auto s = *app.session().library.catalog.photo(PhotoId{1})->develop;
    change(s);
    (void)engine::DevelopEdits{app.session()}.set_develop(PhotoId{1}, s, "Test");
}

// Each shape becomes a component of its own, joined by `Add`, in the order given. The shapes are
// taken by value so that they can be moved into the components.
develop::settings::Mask mask(std::uint32_t id, std::vector<MaskShape> shapes) {
    develop::settings::Mask m;
    m.id = id;
    for (auto& s : shapes) m.components.push_back({std::nullopt, develop::settings::MaskOp::Add, false, std::move(s)});
    return m;
}

// A frame for the photo: a dark border with a lighter edge around a clear middle.
zorva_test::Rgba8Picture layout_frame() {
    // The buffer starts as zeros, so the pixels that the loop skips stay fully transparent.
    zorva_test::Rgba8Picture pic{900, 450, std::vector<std::uint8_t>(900 * 450 * 4, 0)};
    for (std::size_t y = 0; y < 450; ++y)
        for (std::size_t x = 0; x < 900; ++x) {
            std::uint8_t* p = &pic.rgba[(y * 900 + x) * 4];
            // Distance in pixels to the nearest side of the 900 by 450 picture. The loops keep `x`
            // at 899 and `y` at 449 or below, so the unsigned subtractions can't wrap. At (55,
            // 200) the four values are 55, 200, 844 and 249, so `edge` is 55, which is in the rim.
            const std::size_t edge = std::min({x, y, 899 - x, 449 - y});
            // Leaves the middle clear: columns 60 to 839 and rows 60 to 389.
            if (edge >= 60) continue;
            // Distances 52 to 59 form the opaque rim, eight pixels wide. The 52 pixels outside it
            // get alpha 200, so the picture tests full, partial and zero alpha together.
            const bool rim = edge >= 52;
            p[0] = rim ? 240 : 40;
            p[1] = rim ? 200 : 40;
            p[2] = rim ? 80 : 50;
            p[3] = rim ? 255 : 200;
        }
    return pic;
}

// Each shot has a name and a set-up that edits the app. Some add a function that turns canvas
// positions into input, one list of events per frame, and the last one also waits for background
// work. The shots are only collected here; `shoot_loupe` runs them, so what they capture must live
// until it returns.
TEST(LoupeOverlaysWindow, ScreenshotsMatchTheirReferences) {
    // The process id keeps test processes that run at the same time from writing to, or removing,
    // each other's pictures.
    const fs::path dir = fs::temp_directory_path() / ("zorva-loupe-overlays-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(zorva_test::write_png(dir / "scene.png", testing_support::loupe_scene()));
    ASSERT_TRUE(zorva_test::write_png(dir / "layout.png", layout_frame()));
    std::vector<LoupeShot> shots;

    shots.push_back({"masks_pins_points", [](ZorvaApp& a) {
                         a.state().right = state::RightPanel::Masking;
                         a.state().tool_overlay = state::ToolOverlay::Always;
                         edit(a, [](auto& s) {
                             develop::settings::BrushStroke stroke;
                             stroke.points = {{0.8, 0.2}, {0.85, 0.25}};
                             // One mask with a linear, a radial and an object shape, and a second
                             // with a brush stroke, put four kinds of shape into one picture.
                             s.masks = {mask(1, {MaskShape{MaskShape::Linear{{0.15, 0.3}, {0.35, 0.45}}},
                                                 MaskShape{MaskShape::Radial{{0.65, 0.55}, 0.12, 0.08, 20, 40, false}},
                                                 MaskShape{MaskShape::Object{{{0.4, 0.7}, {0.45, 0.72}}, {{0.5, 0.66}}, std::nullopt, {}, 0}}}),
                                        mask(2, {MaskShape{MaskShape::Brush{{stroke}}}})};
                         });
                         // Chosen after the edit, when the masks exist in the catalog.
                         a.session().library.active_mask = 1;
                     }});
    shots.push_back({"remove_selected_source",
                     [](ZorvaApp& a) {
                         a.state().right = state::RightPanel::Remove;
                         a.state().tool_overlay = state::ToolOverlay::Always;
                         a.state().remove_size = 0.04f;
                         edit(a, [](auto& s) {
                             develop::settings::Spot one;
                             one.points = {{0.3, 0.4}};
                             one.size = 0.03;
                             // An offset and not a position: its y is negative, which no point
                             // inside the photo has. The painted spot below gets no offset.
                             one.source_offset = geom::Point{0.15, -0.12};
                             develop::settings::Spot painted;
                             painted.points = {{0.6, 0.6}, {0.65, 0.62}, {0.7, 0.6}};
                             s.spots = {one, painted};
                         });
                         // Selects the first spot, `one`, which is the one given a source offset
                         // above.
                         a.session().library.active_spot = 0;
                     },
                     [](const CanvasMap& m) {
                         // A place away from both spots, so that the brush at the pointer doesn't
                         // cover their marks. `screen` turns the photo position into the window
                         // position that the event needs.
                         const Pos2 at = m.screen(0.82, 0.78);
                         return std::vector<std::vector<shell::Event>>{{kit::testing::move(at.x, at.y)}};
                     }});
    shots.push_back({"face_boxes_editor",
                     [](ZorvaApp& a) {
                         a.state().right = state::RightPanel::Edit;
                         const auto photo = *a.session().library.catalog.photo(PhotoId{1});
                         auto meta = photo.meta;
                         // Boxes are given as left, top, right, bottom. The order matters: the
                         // hint and the open editor below both refer to the first region by its
                         // index 0.
                         meta.regions = {{{0.3, 0.25, 0.42, 0.45}, meta::RegionKind::face(), std::nullopt, std::nullopt},
                                         {{0.6, 0.3, 0.72, 0.5}, meta::RegionKind::face(), "Bo", std::nullopt},
                                         {{0.1, 0.6, 0.25, 0.8}, meta::RegionKind::pet(), std::nullopt, std::nullopt}};
                         // A failed ASSERT here leaves this lambda and not the test, so the shot
                         // would go on without the hints and the editor.
                         ASSERT_TRUE(a.session().apply_system(catalog::ops::SetMeta{PhotoId{1}, meta}));
                         a.panel_state().faces.reading.active = true;
                         const auto hints = std::make_shared<const faces::Hints>(
                             faces::Hints{{0, faces::Hint{{{"Ann", 0.875f}, {"Carla", 0.41f}}, faces::Candidate{"Ann", 0.875f}}}});
                         // The stamp is read after the regions were set. Taken earlier, it would
                         // belong to the catalog before that change and not to the one these hints
                         // are for.
                         a.panel_state().faces.hints = faces::HintsCache{PhotoId{1}, a.session().library.catalog.stamp(), 0, hints};
                         // Opens the field on photo 1, region 0, with "Ann" already in it.
                         a.state().runtime.library.face_editor = state::FaceEditor{"Ann", 1, 0, true};
                     },
                     [](const CanvasMap& m) {
                         // The centre of the first box: (0.3 + 0.42) / 2 = 0.36 and (0.25 + 0.45)
                         // / 2 = 0.35.
                         const Pos2 at = m.screen(0.36, 0.35);
                         return std::vector<std::vector<shell::Event>>{{kit::testing::move(at.x, at.y)}};
                     }});
    shots.push_back({"layout_image_matte",
                     [&](ZorvaApp& a) {
                         a.state().right = state::RightPanel::Edit;
                         a.state().layout_image = {(dir / "layout.png").string(), true, 0.85f, 0.6f};
                     },
                     [](const CanvasMap&) { return std::vector<std::vector<shell::Event>>{}; },
                     [](ZorvaApp& a) {
                         // The picture is read in the background, so a shot taken at once could
                         // miss it. The wait polls until there is an answer, and gives up after a
                         // minute so that a read that never ends fails the test instead of hanging
                         // it.
                         const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                         while (std::chrono::steady_clock::now() < deadline) {
                             const auto cache = layout_overlay::cache_of(a.kit());
                             if (cache) {
                                 // The slot is shared with the reader, so its content is looked at
                                 // under its lock. The guard ends with this block, before the
                                 // thread yields, which leaves the reader free to store its
                                 // answer.
                                 std::lock_guard hold(cache->slot->lock);
                                 // `monostate` means that nothing has arrived yet; any other
                                 // alternative ends the wait.
                                 if (!std::holds_alternative<std::monostate>(cache->slot->content)) return;
                             }
                             std::this_thread::yield();
                         }
                         ADD_FAILURE() << "the layout image was never read";
                     }});

    // Runs while `dir` still holds both pictures; the directory may go only after this returns.
    testing_support::shoot_loupe(dir / "scene.png", {}, state::RightPanel::Edit, shots, "loupe_overlays");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zorva::ui::panels::detail::overlays_window_test

namespace zorva::ui::panels::detail::overlays_window_test {
namespace {

// Typing reaches the field through the window's own input: what was typed, trimmed, names
// the face when Return is pressed, and the field closes.
TEST(LoupeOverlaysWindow, TheNameFieldCommitsWhatWasTypedTrimmed) {
    engine::Session session;
    auto p = catalog::model::Photo::create(PhotoId{1}, catalog::model::Source::file("/nowhere/1.jpg"), "1.jpg", "JPG", 600, 400,
                                           "2026-01-01T00:00:00");
    // Set before the photo is moved into the catalog below. It is the photo's only region, so its
    // index is 0, as in the editor's state and the expected command.
    p.meta.regions = {{{0.3, 0.25, 0.42, 0.45}, meta::RegionKind::face(), std::nullopt, std::nullopt}};
    ASSERT_TRUE(session.apply_system(catalog::ops::AddPhoto{std::move(p)}));
    session.library.view.active = PhotoId{1};
    session.library.view.selection = {PhotoId{1}};
    ZorvaApp app(std::move(session), Services{});
    app.set_fonts(testing_support::app_fonts());
    app.state().filmstrip = false;
    app.state().navigator = false;
    app.state().right = state::RightPanel::Edit;
    app.state().runtime.library.face_editor = state::FaceEditor{"Ann", 1, 0, true};
    std::vector<std::pair<std::string, nlohmann::json>> sent;
    // Id and parameters are copied, since the `string_view` and the reference belong to the
    // caller. Every recorded command lands here, so the check below searches by id instead of
    // expecting a fixed position.
    testing_support::record_commands(app, [&](std::string_view id, const nlohmann::json& params) { sent.emplace_back(std::string(id), params); });

    kit::testing::Options options;
    options.width = 720;
    options.height = 520;
    // Two frames without input let the field appear and take the keyboard before text arrives in
    // step 2. Return goes down in step 3 and up in step 4.
    const std::vector<kit::testing::Step> steps = {
        {{}, 0, false},
        {{}, 0, false},
        {{shell::Text{"  Anna B  "}}, 0, false},
        {{kit::testing::key(GLFW_KEY_ENTER, true)}, 0, false},
        {{kit::testing::key(GLFW_KEY_ENTER, false)}, 0, true},
    };
    std::optional<std::string> typed;
    const auto frames = kit::testing::run(options, steps, app.kit(), [&](kit::Ui& ui, std::size_t step) {
        show(app, ui);
        // Read after `show`, so the text of this step has already reached the field, and before
        // Return closes it. If the field were gone by now, `typed` would stay empty and the
        // comparison below would fail.
        if (step == 2 && app.state().runtime.library.face_editor) typed = app.state().runtime.library.face_editor->text;
    });
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(typed, "  Anna B  ") << "the whole prefilled name was selected, so typing replaced it";
    const auto named = std::find_if(sent.begin(), sent.end(), [](const auto& s) { return s.first == "faces.setName"; });
    ASSERT_NE(named, sent.end());
    // The field held the spaces in step 2 but the command does not, so trimming belongs to the
    // commit and not to the typing.
    EXPECT_EQ(named->second, nlohmann::json({{"id", 1}, {"index", 0}, {"name", "Anna B"}}));
    EXPECT_FALSE(app.state().runtime.library.face_editor);
}

}  // namespace
}  // namespace zorva::ui::panels::detail::overlays_window_test
