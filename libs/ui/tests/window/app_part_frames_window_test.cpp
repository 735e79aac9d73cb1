// The application's own scenes in a window on Mesa's software OpenGL, where a frame draws and
// presents only what changed: after each change the window as it shows the frame drawn in
// part must be the same frame drawn whole (forced by a resize and back), pixel for pixel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "loupe_frames.h"
#include "save_for_a_look.h"
#include "ui_app_window.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::app_part_frames_window_test {
namespace {

using namespace panels::detail::loupe_frames;

constexpr int WIDTH = 900, HEIGHT = 640;
constexpr std::uint64_t PICTURE_WIDTH = 420, PICTURE_HEIGHT = 280;

// A picture as a new render of the photo gives it: opaque, with detail to its edges.
softpaint::ImageRgba picture(int variant) {
    softpaint::ImageRgba out{PICTURE_WIDTH, PICTURE_HEIGHT, {}};
    for (std::uint64_t y = 0; y < PICTURE_HEIGHT; ++y)
        for (std::uint64_t x = 0; x < PICTURE_WIDTH; ++x)
            out.pixels.push_back({static_cast<std::uint8_t>(x + static_cast<std::uint64_t>(variant) * 30),
                                  static_cast<std::uint8_t>(y * 2), static_cast<std::uint8_t>((x ^ y) + variant), 255});
    return out;
}

struct Scene {
    std::string what;
    // Run before the frame that shows the change; the events of that frame.
    std::function<std::vector<shell::Event>(ZorvaApp&)> change;
};

// Frames of a scene: the change, enough to let its fades end, the one read in part, then out
// to another size and back, settled again, and the one read whole. The clock stands still from
// the first read to the second, so that nothing moves on between them.
constexpr int SETTLE = 30;
enum class Phase { Change, Settle, ReadPart, Away, Back, SettleWhole, ReadWhole };

TEST(AppPartFrames, EachSceneDrawnInPartIsTheSceneDrawnWhole) {
    Loupe loupe;
    ZorvaApp& app = *loupe.app;
    app.state().right = state::RightPanel::Edit;
    app.state().open_sections = {"light"};
    const auto slider = [&] {
        for (const auto& w : app.control_state().widget_registry)
            if (w.name == "slider:light.exposure") return std::optional(w);
        return std::optional<NamedRect>{};
    };
    float drag_x = 0, drag_y = 0;
    const std::vector<Scene> scenes = {
        {"a new picture of the same size", [](ZorvaApp& a) {
             probe(a.bridge().renderer()).textures.at(Slot::main()).texture.replace(picture(1));
             return std::vector<shell::Event>{};
         }},
        {"the slider pressed and dragged", [&](ZorvaApp&) {
             const auto track = slider();
             if (!track) return std::vector<shell::Event>{};
             drag_x = track->x + track->width * 0.4f;
             drag_y = track->y + track->height / 2;
             return std::vector<shell::Event>{shell::PointerMoved{drag_x, drag_y},
                                              shell::PointerButton{drag_x, drag_y, shell::Button::primary, true, {}},
                                              shell::PointerMoved{drag_x + 17, drag_y}};
         }},
        {"the drag's next picture", [&](ZorvaApp& a) {
             probe(a.bridge().renderer()).textures.at(Slot::main()).texture.replace(picture(2));
             return std::vector<shell::Event>{shell::PointerMoved{drag_x + 29, drag_y},
                                              shell::PointerButton{drag_x + 29, drag_y, shell::Button::primary, false, {}}};
         }},
        {"a toast", [](ZorvaApp& a) {
             a.toast_for("Exported 3 photos", 60);
             return std::vector<shell::Event>{};
         }},
        {"the pointer over the loupe", [](ZorvaApp& a) {
             const auto& r = *a.bridge().geometry().image_rect;
             return std::vector<shell::Event>{shell::PointerMoved{r.x + r.width / 3, r.y + r.height / 2}};
         }},
        {"another theme", [](ZorvaApp& a) {
             a.state().settings.dark_theme = state::DarkTheme::Midnight;
             return std::vector<shell::Event>{};
         }},
        {"a picture in the other theme", [](ZorvaApp& a) {
             probe(a.bridge().renderer()).textures.at(Slot::main()).texture.replace(picture(3));
             return std::vector<shell::Event>{};
         }},
    };

    std::vector<std::pair<softpaint::ImageRgba, softpaint::ImageRgba>> pictures;
    std::size_t scene = 0;
    Phase phase = Phase::Change;
    int waited = 0;
    double clock = 0;
    constexpr int FIRST_FRAMES = 20;  // more than a window draws whole before it draws in part
    const testing::AppScript script = [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        if (phase == Phase::Change || phase == Phase::Settle) clock += 1.0 / 60;
        next.time = clock;
        if (frame == 0) {
            probe(a.bridge().renderer()).textures.insert_or_assign(Slot::main(), solid(AFTER, PICTURE_WIDTH, PICTURE_HEIGHT));
            probe(a.bridge().renderer()).textures.at(Slot::main()).texture.replace(picture(0));
        }
        if (frame < FIRST_FRAMES) return true;
        if (scene == scenes.size()) return false;
        switch (phase) {
            case Phase::Change:
                next.events = scenes[scene].change(a);
                phase = Phase::Settle;
                waited = 0;
                return true;
            case Phase::Settle:
                if (++waited == SETTLE) phase = Phase::ReadPart;
                return true;
            case Phase::ReadPart:
                return true;  // read once it is shown
            case Phase::Away:
                shell::set_inner_size(WIDTH, HEIGHT + 24);
                phase = Phase::Back;
                return true;
            case Phase::Back:
                shell::set_inner_size(WIDTH, HEIGHT);
                phase = Phase::SettleWhole;
                waited = 0;
                return true;
            case Phase::SettleWhole:
                if (++waited == 3) phase = Phase::ReadWhole;
                return true;
            case Phase::ReadWhole:
                return true;
        }
        return true;
    };
    const testing::AppPresented presented = [&](ZorvaApp&, std::size_t frame) {
        if (frame < FIRST_FRAMES || scene == scenes.size()) return;
        if (phase == Phase::ReadPart) {
            pictures.push_back({shell::read_window_pixels(), {}});
            phase = Phase::Away;
        } else if (phase == Phase::ReadWhole) {
            pictures.back().second = shell::read_window_pixels();
            phase = Phase::Change;
            ++scene;
        }
    };
    shell::WindowOptions window;
    window.title = "app part frames";
    window.width = WIDTH;
    window.height = HEIGHT;
    // Shown, so that the window's own pixels can be read.
    window.visible = true;
    const auto ran = shell::run(window, shell::Renderer::glow, [&] {
        return std::make_unique<testing::detail_run::Scripted>(app, script, presented);
    });
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_EQ(pictures.size(), scenes.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(scenes[i].what);
        const auto& [part, whole] = pictures[i];
        ASSERT_EQ(part.width, static_cast<std::size_t>(WIDTH)) << "the window's pixels could not be read";
        ASSERT_EQ(whole.width, part.width);
        ASSERT_EQ(whole.height, part.height);
        std::size_t differing = 0;
        for (std::size_t p = 0; p < part.pixels.size(); ++p) differing += !(part.pixels[p] == whole.pixels[p]);
        if (differing) {
            zorva_test::save_for_a_look(part, "app-part-" + std::to_string(i));
            zorva_test::save_for_a_look(whole, "app-whole-" + std::to_string(i));
        }
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
}  // namespace zorva::ui::app_part_frames_window_test
