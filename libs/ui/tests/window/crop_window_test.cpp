// The loupe's tools against the renderer, in a hidden window drawn by the software painter:
// the crop box under each guide kind on a turned crop, turning it with the rotate pointer and
// its readout, a straighten line, upright guides and red-eye ellipses, each read back and
// compared with its reference picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "loupe_shots.h"
#include "zorva/develop/settings/red_eye.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::ui::panels::detail::crop_window_test {
namespace {

namespace fs = std::filesystem;
using catalog::model::PhotoId;
using testing_support::drag_to;
using testing_support::LoupeShot;

develop::settings::DevelopSettings turned_crop() {
    develop::settings::DevelopSettings s;
    // The box runs from (0.14, 0.12) to (0.84, 0.86), so it is 0.70 wide and 0.74 high and leaves
    // a margin on each side. The turn of 6 makes the guides tilt against the picture.
    s.crop.geometry = {{0.14, 0.12, 0.84, 0.86}, 6};
    return s;
}

TEST(LoupeToolsWindow, ScreenshotsMatchTheirReferences) {
    // The process id keeps test runs at the same time out of each other's directories. It is
    // removed after the shots are taken, since the scene is opened from there.
    const fs::path dir = fs::temp_directory_path() / ("zorva-loupe-tools-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ASSERT_TRUE(zorva_test::write_png(dir / "scene.png", testing_support::loupe_scene()));
    std::vector<LoupeShot> shots;
    using state::CropOverlay;
    // Runs in step with the names below: entry i of one belongs to entry i of the other, so a new
    // guide needs a line in both. The second value is the guide's orientation, other than 0 for
    // the triangle and the spiral.
    const std::pair<CropOverlay, std::uint8_t> guides[] = {{CropOverlay::Thirds, 0},   {CropOverlay::Grid, 0},
                                                           {CropOverlay::Golden, 0},   {CropOverlay::Diagonal, 0},
                                                           {CropOverlay::Triangle, 1}, {CropOverlay::Spiral, 2}};
    const char* names[] = {"thirds", "grid", "golden", "diagonal", "triangle", "spiral"};
    for (std::size_t i = 0; i < std::size(guides); ++i) {
        // The guide is copied into the closure, because the setup runs in shoot_loupe, after this
        // loop has ended and its index is gone. The first shot is called crop_thirds.
        shots.push_back({std::string("crop_") + names[i], [g = guides[i]](ZorvaApp& a) {
                             a.state().crop_overlay = g.first;
                             a.state().crop_overlay_orient = g.second;
                         }});
    }
    shots.push_back({"crop_rotate_readout", [](ZorvaApp&) {},
                     [](const CanvasMap& m) {
                         // Starts at 0.95 across, beyond the box's right edge at 0.84, so the drag
                         // turns the crop and does not move or resize it. The points are built
                         // from the canvas map because screen positions depend on the layout.
                         const Pos2 from = m.screen(0.95, 0.5);
                         return drag_to(from, {{from.x, from.y + 20}, {from.x - 4, from.y + 60}});
                     }});
    shots.push_back({"straighten_line", [](ZorvaApp& a) { a.state().tool = "straighten"; },
                     [](const CanvasMap& m) {
                         // The line ends 330 points across and 25 down, a slope of about 4.3
                         // degrees, enough to be seen as tilted.
                         const Pos2 from = m.screen(0.2, 0.55);
                         return drag_to(from, {{from.x + 100, from.y + 4}, {from.x + 330, from.y + 25}});
                     }});
    shots.push_back({"upright_guides",
                     [](ZorvaApp& a) {
                         a.state().tool = "guidedUpright";
                         // Starts from a copy of the photo's present settings, so the turned crop
                         // stays and just the guides are added before the whole is written back.
                         auto s = *a.session().library.catalog.photo(PhotoId{1})->develop;
                         s.geometry().guides = {{{0.2, 0.15}, {0.22, 0.8}}, {{0.8, 0.1}, {0.77, 0.85}}};
                         (void)engine::DevelopEdits{a.session()}.set_develop(PhotoId{1}, s, "Guided Upright");
                     },
                     [](const CanvasMap& m) {
                         // Two steep guides are stored already; this drag of 150 points across and
                         // 20 down adds a nearly level one between them.
                         const Pos2 from = m.screen(0.35, 0.3);
                         return drag_to(from, {{from.x + 10, from.y + 30}, {from.x + 150, from.y + 20}});
                     }});
    shots.push_back({"red_eye",
                     [](ZorvaApp& a) {
                         a.state().right = state::RightPanel::RedEye;
                         a.state().eye = 1;
                         auto s = *a.session().library.catalog.photo(PhotoId{1})->develop;
                         // The crop is cleared, so the ellipses are placed on the whole picture
                         // and not on the turned one.
                         s.crop = {};
                         s.red_eye() = {{{0.4, 0.4}, 0.03, 0.02, 50, 50, false, std::nullopt},
                                      {{0.55, 0.42}, 0.028, 0.022, 50, 50, false, std::nullopt}};
                         (void)engine::DevelopEdits{a.session()}.set_develop(PhotoId{1}, s, "Red Eye");
                     },
                     [](const CanvasMap& m) {
                         // Begins at (0.62, 0.6), clear of the two stored ellipses near (0.4, 0.4)
                         // and (0.55, 0.42), so the drag does not start on either.
                         const Pos2 from = m.screen(0.62, 0.6);
                         return drag_to(from, {{from.x + 20, from.y + 14}, {from.x + 44, from.y + 30}});
                     }});

    // Every shot is given the crop panel and the turned crop to start from; the red-eye setup
    // switches the panel and clears the crop itself.
    testing_support::shoot_loupe(dir / "scene.png", turned_crop(), state::RightPanel::Crop, shots, "loupe_tools");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zorva::ui::panels::detail::crop_window_test
