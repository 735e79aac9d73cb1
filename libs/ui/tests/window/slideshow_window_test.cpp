// The slideshow and the second window on a real display: the player's frames (a cross-fade at
// its midpoint, a dip through a colour, the control bar) and the second window's content drawn
// by the window's renderer against reference pictures (ZORVA_UPDATE_REFERENCES=1 rewrites
// them); and the second window itself as the X server sees it, found by its title with
// xdotool, read with ImageMagick's import and tesseract, and closed by the window system's
// close request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "png_file.h"
#include "reference_picture.h"
#include "shared_tools.h"
#include "with_fonts.h"
#include "fixtures/held_app.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/texture.h"
#include "zorva/ui/panels/second/second.h"
#include "zorva/ui/panels/slideshow/slideshow.h"
#include "zorva/ui/render/renderer.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/state/state.h"
// Last: Xlib's macros (Bool, None, Status) would break the headers above.
#include <X11/Xlib.h>
#include "renderer_probe.h"

namespace zorva::ui::panels::slideshow_window_test {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
using namespace std::chrono_literals;
using kit::testing::Step;
using nlohmann::json;
using render::Slot;

using testing_support::HeldApp;

// Stripes and a gradient, so that fitting, fading and cropping show.
raster::Rgba8Image picture(std::size_t w, std::size_t h, raster::Rgba8 a, raster::Rgba8 b) {
    raster::PixelVec<raster::Rgba8> px(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const bool stripe = (x / 20 + y / 20) % 2 == 0;
            const auto mix = [&](std::uint8_t u, std::uint8_t v) {
                return static_cast<std::uint8_t>((u * (w - x) + v * x) / w);
            };
            const raster::Rgba8 base = stripe ? a : b;
            px[y * w + x] = {mix(base.r, b.r), mix(base.g, b.g), mix(base.b, b.b), 255};
        }
    return raster::Rgba8Image(w, h, std::move(px));
}

void place(ZorvaApp& app, const Slot& slot, zm::PhotoId photo, const raster::Rgba8Image& image) {
    render::Tex tex;
    tex.texture = kit::Texture(image);
    tex.width = image.width();
    tex.height = image.height();
    tex.photo = photo;
    tex.key = 1;
    probe(app.bridge().renderer()).textures[slot] = std::move(tex);
    probe(app.bridge().renderer()).slides_active = true;
}

zorva_test::Rgba8Picture opaque(const raster::Rgba8Image& image) {
    zorva_test::Rgba8Picture got{image.width(), image.height(), {}};
    for (const auto& p : image.pixels()) got.rgba.insert(got.rgba.end(), {p.r, p.g, p.b, 255});
    return got;
}

fs::path reference(const std::string& name) { return fs::path(ZORVA_TEST_DIR) / "data" / (name + ".png"); }

constexpr int WIDTH = 640, HEIGHT = 400;

// The show drawn in a window for `steps`; its last frame. `ready` sets the show up once the
// window (and so its textures) exists.
raster::Rgba8Image show_frames(HeldApp& held, const std::vector<Step>& steps, const std::function<void()>& ready) {
    std::vector<widgets::Registry> registries;
    bool made = false;
    auto frames = ui::testing::run_with_fonts(steps, registries, [&](kit::Ui& ui, std::size_t) {
        if (!std::exchange(made, true)) ready();
        slideshow::show(held.app, ui);
    }, WIDTH, HEIGHT);
    EXPECT_FALSE(frames.empty());
    return frames.empty() ? raster::Rgba8Image() : std::move(frames.back());
}

// Two photos mid-fade at 0.5 s of a 1 s fade: the landscape one going, the portrait one coming.
void mid_fade(ZorvaApp& app, std::optional<engine::slideshow::Rgb> colour) {
    ASSERT_TRUE(slideshow::start(app, json{{"fadeDuration", 1}, {"slideDuration", 4}}, 0));
    auto& playback = app.state().slideshow->playback;
    playback.advance();
    playback.fading_from = engine::slideshow::Item::photo(zm::PhotoId{1});
    playback.settings.fade_color = colour;
    playback.start = 0;
    place(app, Slot::slide(engine::slideshow::Item::photo(zm::PhotoId{1})), zm::PhotoId{1},
          picture(360, 240, {230, 120, 30, 255}, {30, 60, 200, 255}));
    place(app, Slot::slide(engine::slideshow::Item::photo(zm::PhotoId{2})), zm::PhotoId{2},
          picture(160, 240, {40, 200, 90, 255}, {250, 250, 250, 255}));
}

TEST(SlideshowWindow, ACrossFadeAtItsMidpoint) {
    HeldApp held(testing_support::photo_library(2, {1800, 1200}));
    const auto image = show_frames(held, {{{}, 0.5, true}}, [&] { mid_fade(held.app, std::nullopt); });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    // Outside the incoming portrait picture the outgoing one is half faded into black.
    const auto side = image.row(200)[80], middle = image.row(200)[320];
    EXPECT_LT(side.r + side.g + side.b, 3 * 200);
    EXPECT_GT(middle.r + middle.g + middle.b, 60);
    zorva_test::expect_matches_reference(reference("slideshow-crossfade"), opaque(image));
}

TEST(SlideshowWindow, ADipThroughAColour) {
    HeldApp held(testing_support::photo_library(2, {1800, 1200}));
    // A quarter into the fade: the outgoing picture under the colour at half strength.
    const auto image = show_frames(held, {{{}, 0.25, true}}, [&] { mid_fade(held.app, engine::slideshow::Rgb{250, 30, 30}); });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    // The letterbox: black under red at alpha 0.5.
    const auto corner = image.row(5)[5];
    EXPECT_NEAR(corner.r, 125, 3);
    EXPECT_NEAR(corner.g, 15, 3);
    zorva_test::expect_matches_reference(reference("slideshow-dip"), opaque(image));
}

TEST(SlideshowWindow, TheControlBar) {
    HeldApp held(testing_support::photo_library(2, {1800, 1200}));
    const auto image = show_frames(held,
                                   {{{kit::testing::move(100, 100)}, 0.1, false},
                                    {{kit::testing::move(120, 100)}, 0.2, false},
                                    {{}, 0.3, true}},
                                   [&] {
                                       ASSERT_TRUE(slideshow::start(held.app, json::object(), 0));
                                       place(held.app, Slot::slide(engine::slideshow::Item::photo(zm::PhotoId{1})),
                                             zm::PhotoId{1}, picture(360, 240, {230, 120, 30, 255}, {30, 60, 200, 255}));
                                   });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    zorva_test::expect_matches_reference(reference("slideshow-controls"), opaque(image));
}

raster::Rgba8Image second_body(HeldApp& held, const std::function<void()>& ready) {
    std::vector<widgets::Registry> registries;
    bool made = false;
    auto frames = ui::testing::run_with_fonts({{{}, 0, false}, {{}, 0.1, true}}, registries,
                                              [&](kit::Ui& ui, std::size_t) {
                                                  if (!std::exchange(made, true)) ready();
                                                  ui.painter().rect_filled(ui.max_rect(), 0, kit::BLACK);
                                                  second::body(held.app, ui.ctx(), ui.painter(), ui.max_rect(), 1);
                                              },
                                              WIDTH, HEIGHT);
    EXPECT_EQ(registries.size(), 2u);
    if (!registries.empty()) {
        EXPECT_TRUE(widgets::find(registries.back(), "view:secondWindow"));
    }
    return frames.empty() ? raster::Rgba8Image() : std::move(frames.back());
}

TEST(SecondWindowContent, ThePhotoAndNoPhoto) {
    HeldApp held(testing_support::photo_library(2, {1800, 1200}));
    held.app.session().library.view.active = zm::PhotoId{2};
    const auto image = second_body(held, [&] {
        place(held.app, Slot::second(), zm::PhotoId{2}, picture(160, 240, {40, 200, 90, 255}, {250, 250, 250, 255}));
    });
    ASSERT_EQ(image.width(), std::size_t(WIDTH));
    EXPECT_EQ(image.row(200)[10], (raster::Rgba8{0, 0, 0, 255}));
    zorva_test::expect_matches_reference(reference("second-window-photo"), opaque(image));

    HeldApp none(testing_support::photo_library(2, {1800, 1200}));
    const auto empty = second_body(none, [] {});
    ASSERT_EQ(empty.width(), std::size_t(WIDTH));
    zorva_test::expect_matches_reference(reference("second-window-empty"), opaque(empty));
}

// ---- the real second window -----------------------------------------------------------------

// xdotool's pattern for a window named exactly `title`. Its search is a regular expression
// that ignores case: "Second Window" alone also finds the test's main window while it still
// has the title it was created with.
std::string exactly(std::string_view title) {
    std::string out = "^";
    for (const char c : title) {
        if (std::string_view(".[]{}()\\*+?|^$").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out + "$";
}

// The X window named `title`, or "" after 30 seconds.
std::string window_named(std::string_view title) {
    const auto found = zorva_test::run("timeout 30 xdotool search --sync --name " +
                                       zorva_test::shell_quote(exactly(title)) + " | head -n1");
    return found.output.substr(0, found.output.find('\n'));
}

bool window_exists(std::string_view title) {
    return zorva_test::run("xdotool search --name " + zorva_test::shell_quote(exactly(title))).status == 0;
}

// The window manager's close button: WM_DELETE_WINDOW sent to the window.
void ask_to_close(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window id = std::stoul(window);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &e);
    XFlush(display);
    XCloseDisplay(display);
}

// The window's picture as the X server holds it, also kept as a PNG.
std::optional<zorva_test::Rgba8Picture> grab(const std::string& window, const fs::path& png) {
    const fs::path raw = fs::path(png).replace_extension(".rgba");
    const auto taken = zorva_test::run("import -window " + window + " " + zorva_test::shell_quote(png) + " && convert " +
                                       zorva_test::shell_quote(png) + " -depth 8 RGBA:" + zorva_test::shell_quote(raw));
    const auto size = zorva_test::run("identify -format '%w %h' " + zorva_test::shell_quote(png));
    zorva_test::Rgba8Picture picture;
    if (taken.status != 0 || size.status != 0 ||
        std::sscanf(size.output.c_str(), "%zu %zu", &picture.width, &picture.height) != 2) {
        ADD_FAILURE() << "import: " << taken.output << size.output;
        return std::nullopt;
    }
    // For a person to look at.
    if (const char* keep = std::getenv("ZORVA_TEST_SCREENSHOT_DIR"))
        fs::copy_file(png, fs::path(keep) / png.filename(), fs::copy_options::overwrite_existing);
    picture.rgba = zorva_test::read_file(raw);
    if (picture.rgba.size() != picture.width * picture.height * 4) return std::nullopt;
    return picture;
}

std::string ocr(const fs::path& png, const fs::path& dir) {
    const fs::path big = dir / "ocr.png";
    zorva_test::run("convert " + zorva_test::shell_quote(png) + " -resize 300% -negate " + zorva_test::shell_quote(big));
    return zorva_test::run("OMP_THREAD_LIMIT=1 tesseract " + zorva_test::shell_quote(big) + " stdout 2>/dev/null").output;
}

// The application in the window shell; its logic takes the driver's requests.
struct Shelled final : shell::App {
    ZorvaApp* app = nullptr;
    std::function<void(ZorvaApp&)> each_frame;
    void raw_input_hook(shell::Frame& frame) override { app->raw_input_hook(frame); }
    void logic(shell::Frame& frame) override {
        each_frame(*app);
        app->logic(frame);
        shell::request_repaint_after(0.03);
    }
    void ui(shell::Frame& frame) override { app->ui(frame); }
    void on_exit() override {}
};

class SecondWindow : public ::testing::TestWithParam<shell::Renderer> {};

TEST_P(SecondWindow, OpensByItsTitleClosesOnRequestAndShowsTheBestPicture) {
    zorva_test::require_tool("xdotool");
    zorva_test::require_tool("import");
    zorva_test::require_tool("tesseract");
    zorva_test::TempDir dir;
    const std::string title(second::TITLE);
    HeldApp held(testing_support::photo_library(2, {1800, 1200}));
    // Driver → UI: 1 open, 3 open again with a photo; UI → driver: what the frames saw.
    std::atomic<int> phase = 0;
    std::atomic<bool> done = false, key_on = false, window_open = false;
    std::atomic<std::uint64_t> frames = 0;
    std::thread driver([&] {
        const auto wait_for = [&](const std::function<bool()>& ok) {
            const auto deadline = std::chrono::steady_clock::now() + 60s;
            while (!ok() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
            return ok();
        };
        const auto finish = [&] {
            done = true;
            shell::request_repaint();
        };
        phase = 1;
        const std::string window = window_named(title);
        if (window.empty()) {
            ADD_FAILURE() << "no window named " << title;
            return finish();
        }
        const auto name = zorva_test::run("xdotool getwindowname " + window).output;
        EXPECT_EQ(name.substr(0, name.find('\n')), title);
        // Frames draw it: the picture settles.
        const std::uint64_t seen = frames;
        wait_for([&] { return frames > seen + 5; });
        const auto empty = grab(window, dir / "empty.png");
        if (!empty) {
            ADD_FAILURE() << "import could not read the window";
            return finish();
        }
        EXPECT_EQ(empty->width, std::size_t(second::WIDTH));
        EXPECT_EQ(empty->height, std::size_t(second::HEIGHT));
        EXPECT_EQ(std::vector<std::uint8_t>(empty->rgba.begin(), empty->rgba.begin() + 3), (std::vector<std::uint8_t>{0, 0, 0}));
        EXPECT_NE(ocr(dir / "empty.png", dir.path()).find("No photo selected"), std::string::npos);

        ask_to_close(window);
        EXPECT_TRUE(wait_for([&] { return !key_on.load(); })) << "the close request did not turn the key off";
        const std::uint64_t closed_at = frames;
        wait_for([&] { return frames > closed_at + 10; });
        EXPECT_FALSE(key_on);
        EXPECT_FALSE(window_open);
        EXPECT_FALSE(window_exists(title));

        // Again, with an active photo whose own render never comes: the loupe's picture shows.
        phase = 3;
        const std::string again = window_named(title);
        if (again.empty()) {
            ADD_FAILURE() << "the window did not open again";
            return finish();
        }
        const std::uint64_t reopened = frames;
        wait_for([&] { return frames > reopened + 5; });
        const auto shown = grab(again, dir / "photo.png");
        if (!shown) {
            ADD_FAILURE() << "import could not read the window";
            return finish();
        }
        const auto at = [&](std::size_t x, std::size_t y) {
            const std::uint8_t* p = &shown->rgba[(y * shown->width + x) * 4];
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        // A square picture of orange in the middle, black beside it.
        EXPECT_EQ(at(10, 320), (std::array<int, 3>{0, 0, 0}));
        const auto centre = at(480, 320);
        EXPECT_NEAR(centre[0], 240, 2);
        EXPECT_NEAR(centre[1], 130, 2);
        EXPECT_NEAR(centre[2], 20, 2);
        finish();
    });

    ZorvaApp& app = held.app;
    shell::WindowOptions options;
    options.width = 700;
    options.height = 500;
    options.title = "second window test";
    const auto ran = shell::run(options, GetParam(), [&] {
        auto shelled = std::make_unique<Shelled>();
        shelled->app = &app;
        int handled = 0;
        shelled->each_frame = [&, handled](ZorvaApp& a) mutable {
            if (done) shell::close();
            if (phase == 1 && handled < 1) {
                a.state().second_window = true;
                handled = 1;
            }
            if (phase == 3 && handled < 3) {
                a.session().library.view.active = zm::PhotoId{1};
                raster::PixelVec<raster::Rgba8> px(64 * 64, raster::Rgba8{240, 130, 20, 255});
                place(a, Slot::main(), zm::PhotoId{1}, raster::Rgba8Image(64, 64, std::move(px)));
                a.state().second_window = true;
                handled = 3;
            }
            key_on = a.state().second_window;
            window_open = !shell::open_viewports().empty();
            ++frames;
        };
        return shelled;
    });
    driver.join();
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    // The textures went with the window.
    probe(app.bridge().renderer()).textures.clear();
}

INSTANTIATE_TEST_SUITE_P(Renderers, SecondWindow, ::testing::Values(shell::Renderer::glow, shell::Renderer::software),
                         [](const auto& info) { return info.param == shell::Renderer::glow ? "glow" : "software"; });

}  // namespace
}  // namespace zorva::ui::panels::slideshow_window_test
