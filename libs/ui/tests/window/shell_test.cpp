// Runs under Xvfb (see the CMakeLists): real windows, drawn by each renderer.
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/shell/viewport.h"
#include "zorva/ui/shell/window_system.h"

#include <gtest/gtest.h>
#include <imgui.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <sched.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "in_child.h"
#include "save_for_a_look.h"
#include "wake_posts_held.h"
#include "window_system_kept.h"

namespace zorva::ui::shell::shell_test {
namespace {

using namespace std::chrono_literals;

constexpr softpaint::Color32 PANEL{40, 160, 90, 255};

// Draws a green panel and a line of text, keeps its fourth frame and closes on the sixth.
struct Painter final : App {
    softpaint::ImageRgba* kept;
    int frames = 0;
    std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();
    explicit Painter(softpaint::ImageRgba* k) : kept(k) {}
    void logic(Frame&) override {
        ++frames;
        if (frames == 4) capture_next_frame();
        // ZORVA_TEST_HOLD_MS keeps the window up for a screenshot from outside.
        static const long hold = std::getenv("ZORVA_TEST_HOLD_MS") ? std::atol(std::getenv("ZORVA_TEST_HOLD_MS")) : 0;
        if (frames == 6) *kept = read_frame();
        if (frames >= 6 && std::chrono::steady_clock::now() - opened > std::chrono::milliseconds(hold)) close();
        request_repaint();
    }
    void ui(Frame&) override {
        ImGui::SetNextWindowPos({150, 110});
        ImGui::SetNextWindowSize({160, 80});
        ImGui::Begin("Shell");
        ImGui::Text("Frame %d", frames);
        ImGui::Button("OK");
        ImGui::End();
        ImGui::GetBackgroundDrawList()->AddRectFilled({20, 20}, {220, 120}, IM_COL32(PANEL.r, PANEL.g, PANEL.b, 255));
        ImGui::GetForegroundDrawList()->AddText({30, 140}, IM_COL32(255, 255, 255, 255), "Kelvara Zorva");
    }
    void on_exit() override {}
    std::array<float, 4> clear_color() const override { return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 1}; }
};

softpaint::Color32 at(const softpaint::ImageRgba& img, std::size_t x, std::size_t y) {
    return img.pixels[y * img.width + x];
}

softpaint::ImageRgba draw_with(Renderer renderer) {
    softpaint::ImageRgba kept;
    WindowOptions options;
    options.width = 320;
    options.height = 200;
    options.title = "shell test";
    const auto result = run(options, renderer, [&] { return std::make_unique<Painter>(&kept); });
    EXPECT_TRUE(result) << result.error();
    return kept;
}

TEST(Shell, BothRenderersDrawTheSameFrame) {
    const auto glow = draw_with(Renderer::glow);
    const auto soft = draw_with(Renderer::software);
    zorva_test::save_for_a_look(glow, "glow");
    zorva_test::save_for_a_look(soft, "software");
    for (const auto* img : {&glow, &soft}) {
        ASSERT_EQ(img->width, 320u);
        ASSERT_EQ(img->height, 200u);
        EXPECT_EQ(at(*img, 5, 5), (softpaint::Color32{8, 8, 8, 255}));
        EXPECT_EQ(at(*img, 120, 70), PANEL);
        // The text left light pixels on the dark ground.
        int light = 0;
        for (std::size_t y = 140; y < 160; ++y)
            for (std::size_t x = 30; x < 140; ++x) light += at(*img, x, y).r > 128;
        EXPECT_GT(light, 50);
    }
    // Glyph edges may round differently; the pictures agree on the whole.
    long diff = 0;
    for (std::size_t i = 0; i < glow.pixels.size(); ++i) diff += std::abs(glow.pixels[i].g - soft.pixels[i].g);
    EXPECT_LT(static_cast<double>(diff) / static_cast<double>(glow.pixels.size()), 1.0);
}

// What the X server shows of a software window, read back by ImageMagick's import, is the
// painter's frame, pixel for pixel.
struct Shown final : App {
    softpaint::ImageRgba* kept;
    std::string* screen;
    std::filesystem::path file;
    int frames = 0;
    Shown(softpaint::ImageRgba* k, std::string* s, std::filesystem::path f) : kept(k), screen(s), file(std::move(f)) {}
    void logic(Frame&) override {
        ++frames;
        if (frames == 4) capture_next_frame();
        if (frames == 6) *kept = read_frame();
        if (frames == 8) {
            const std::string command = "import -window 'shown window' -depth 8 rgb:'" + file.string() + "'";
            if (std::system(command.c_str()) == 0) {
                std::ifstream in(file, std::ios::binary);
                screen->assign(std::istreambuf_iterator<char>(in), {});
            }
            close();
        }
        request_repaint();
    }
    void ui(Frame&) override {
        ImGui::GetBackgroundDrawList()->AddRectFilled({20, 20}, {220, 120}, IM_COL32(PANEL.r, PANEL.g, PANEL.b, 255));
        ImGui::GetBackgroundDrawList()->AddCircleFilled({260, 60}, 30, IM_COL32(200, 40, 40, 180));
        ImGui::GetForegroundDrawList()->AddText({30, 140}, IM_COL32(255, 255, 255, 255), "Kelvara Zorva");
    }
    void on_exit() override {}
    std::array<float, 4> clear_color() const override { return {8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 1}; }
};

TEST(Shell, TheSoftwareWindowShowsThePaintersFrame) {
    ASSERT_EQ(std::system("command -v import >/dev/null"), 0) << "ImageMagick's import is missing (scripts/install-deps)";
    const auto file = std::filesystem::temp_directory_path() / ("zorva-shown-" + std::to_string(getpid()) + ".rgb");
    softpaint::ImageRgba kept;
    std::string screen;
    WindowOptions options;
    options.width = 320;
    options.height = 200;
    options.title = "shown window";
    const auto result = run(options, Renderer::software, [&] { return std::make_unique<Shown>(&kept, &screen, file); });
    std::filesystem::remove(file);
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(kept.width, 320u);
    ASSERT_EQ(kept.height, 200u);
    ASSERT_EQ(screen.size(), 320u * 200u * 3u) << "import did not read the window";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < kept.pixels.size(); ++i) {
        const auto& p = kept.pixels[i];
        const auto* s = reinterpret_cast<const unsigned char*>(screen.data()) + 3 * i;
        differing += p.r != s[0] || p.g != s[1] || p.b != s[2];
    }
    EXPECT_EQ(differing, 0u);
}

// Draws a frame only when asked: from its first frame on, another thread asks for one every
// 30 ms. Closes on its seventh frame.
struct Idle final : App {
    int frames = 0;
    std::jthread asker;
    void logic(Frame&) override {
        if (++frames == 1) {
            asker = std::jthread([](std::stop_token stop) {
                while (!stop.stop_requested()) {
                    std::this_thread::sleep_for(30ms);
                    request_repaint();
                }
            });
        }
        if (frames == 7) close();
    }
    void ui(Frame&) override {}
    void on_exit() override {}
};

TEST(Shell, RepaintsAskedFromAnotherThreadWakeTheWindow) {
    const auto before = frame_passes();
    std::chrono::steady_clock::duration running{};
    const auto result = run({.width = 200, .height = 100}, Renderer::software, [&] {
        struct Timed final : App {
            Idle idle;
            std::chrono::steady_clock::time_point first;
            std::chrono::steady_clock::duration* running;
            void logic(Frame& f) override {
                if (idle.frames == 0) first = std::chrono::steady_clock::now();
                idle.logic(f);
                if (idle.frames == 7) *running = std::chrono::steady_clock::now() - first;
            }
            void ui(Frame& f) override { idle.ui(f); }
            void on_exit() override {}
        };
        auto app = std::make_unique<Timed>();
        app->running = &running;
        return app;
    });
    ASSERT_TRUE(result) << result.error();
    // Left to itself the idle window draws a frame a second.
    EXPECT_LT(running, 3s);
    EXPECT_EQ(frame_passes() - before, 7u);
}

// Another thread's repaint requests (a finished render, a device seen) go on while windows
// close and the window system ends and starts again: none reaches it while it ends.
TEST(Shell, RepaintsAskedFromAnotherThreadWhileTheWindowSystemEnds) {
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> asked{0};
    std::thread asking([&] {
        while (!done) {
            request_repaint();
            ++asked;
        }
    });
    // Without the program's hold each window ends the window system as it closes.
    zorva_test::without_the_kept_window_system([&] {
        for (int round = 0; round < 5; ++round) {
            const auto result = run({.width = 120, .height = 80}, Renderer::software, [] {
                struct Brief final : App {
                    int frames = 0;
                    void logic(Frame&) override {
                        if (++frames == 2) close();
                    }
                    void ui(Frame&) override {}
                    void on_exit() override {}
                };
                return std::make_unique<Brief>();
            });
            EXPECT_TRUE(result) << result.error();
        }
    });
    done = true;
    asking.join();
    EXPECT_GT(asked.load(), 0u);
}

// A wake-up another thread is posting when the window closes is let finish before the window
// system ends: the pipe it writes to is closed only after (written to a closed number, the byte
// lands in whatever file took it). The post is held inside, for 300 ms at most, as a thread
// the system sets aside, so that an end that does not wait for it closes the pipe under it.
TEST(Shell, TheWindowSystemEndsWithNoWakeUpInsideIt) {
    namespace held = zorva_test::wake_posts_held;
    held::reset();
    std::thread asking;
    std::expected<void, std::string> result;
    zorva_test::without_the_kept_window_system([&] {
        result = run({.width = 120, .height = 80}, Renderer::software, [&asking] {
            struct ClosesWhileAsked final : App {
                std::thread* asking = nullptr;
                int frames = 0;
                void logic(Frame&) override {
                    if (++frames != 2) return;
                    *asking = std::thread([] {
                        held::hold_next_post_of_this_thread(300ms);
                        request_repaint();
                    });
                    EXPECT_TRUE(held::wait_post_inside(20s)) << "the wake-up never reached the window system";
                    close();
                }
                void ui(Frame&) override {}
                void on_exit() override {}
            };
            auto app = std::make_unique<ClosesWhileAsked>();
            app->asking = &asking;
            return app;
        });
    });
    if (asking.joinable()) asking.join();
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(held::closed_with_post_inside()) << "the window system ended while a wake-up was inside it";
}

// Asks in each frame for the next one 40 ms later, and for nothing else; closes on its tenth.
struct Paced final : App {
    std::vector<std::chrono::steady_clock::time_point>* starts;
    explicit Paced(std::vector<std::chrono::steady_clock::time_point>* s) : starts(s) {}
    void logic(Frame&) override {
        starts->push_back(std::chrono::steady_clock::now());
        if (starts->size() == 10) close();
        else request_repaint_after(0.04);
    }
    void ui(Frame&) override {}
    void on_exit() override {}
};

TEST(Shell, AFrameAskedForLaterComesOnceNotTwice) {
    std::vector<std::chrono::steady_clock::time_point> starts;
    const auto result = run({.width = 200, .height = 100}, Renderer::software,
                            [&] { return std::make_unique<Paced>(&starts); });
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(starts.size(), 10u);
    // The first frames may also answer the window's opening events.
    for (std::size_t i = 3; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 30ms) << "frame " << i << " came before its time";
}

// Once the window has settled, another thread asks for a frame five times, 80 ms apart, then
// once more to close; counts the frames from the first ask on.
struct Woken final : App {
    int* frames_after_ask;
    std::atomic<int> asks{0};
    std::atomic<bool> over{false};
    std::jthread asker;
    explicit Woken(int* frames) : frames_after_ask(frames) {}
    void logic(Frame&) override {
        if (!asker.joinable()) {
            asker = std::jthread([this] {
                std::this_thread::sleep_for(300ms);
                for (int i = 0; i < 5; ++i) {
                    ++asks;
                    request_repaint();
                    std::this_thread::sleep_for(80ms);
                }
                over = true;
                request_repaint();
            });
        }
        if (asks > 0) ++*frames_after_ask;
        if (over) close();
    }
    void ui(Frame&) override {}
    void on_exit() override {}
};

TEST(Shell, ARepaintAskedWhileTheWindowWaitsDrawsOneFrame) {
    for (const Renderer renderer : {Renderer::software, Renderer::glow}) {
        int frames = 0;
        const auto result = run({.width = 200, .height = 100}, renderer, [&] { return std::make_unique<Woken>(&frames); });
        ASSERT_TRUE(result) << result.error();
        // One frame for each ask and the closing one; a wake-up left standing drew each twice.
        EXPECT_GE(frames, 1) << static_cast<int>(renderer);
        EXPECT_LE(frames, 6) << static_cast<int>(renderer);
    }
}

// What the typist below saw.
struct Typed {
    std::optional<std::string> copied;
    std::string pasted;
    ImVec2 zoomed_display{};
    float zoomed_scale = 0;
};

// A text field driven only by events the app adds to its frames: a click that focuses it (its
// press and release a frame apart, or both in one frame as a quick tap gives them), typing,
// Ctrl+A pressed and released within one frame, copy, paste of a given text; then the zoom
// factor.
struct Typist final : App {
    Typed* seen;
    bool tap;
    int frames = 0;
    std::array<char, 64> buffer{};
    ImVec2 field{};
    Typist(Typed* s, bool one_frame_click) : seen(s), tap(one_frame_click) {}
    void raw_input_hook(Frame& f) override {
        Modifiers ctrl;
        ctrl.ctrl = ctrl.command = true;
        switch (frames) {
            case 2: f.events.push_back(PointerMoved{field.x, field.y}); break;
            case 3:
                f.events.push_back(PointerButton{field.x, field.y, Button::primary, true, {}});
                if (tap) f.events.push_back(PointerButton{field.x, field.y, Button::primary, false, {}});
                break;
            case 4:
                if (!tap) f.events.push_back(PointerButton{field.x, field.y, Button::primary, false, {}});
                break;
            case 5: f.events.push_back(Text{"abc"}); break;
            case 6:
                f.events.push_back(Key{GLFW_KEY_A, true, false, ctrl});
                f.events.push_back(Key{GLFW_KEY_A, false, false, ctrl});
                break;
            case 7: f.events.push_back(Copy{}); break;
            case 9: f.events.push_back(Paste{"xyz"}); break;
            default: break;
        }
    }
    void logic(Frame&) override {
        ++frames;
        if (frames == 9) seen->copied = last_copied();
        if (frames == 11) {
            seen->pasted = buffer.data();
            set_zoom_factor(2);
        }
        if (frames == 14) {
            seen->zoomed_display = ImGui::GetIO().DisplaySize;
            seen->zoomed_scale = ImGui::GetIO().DisplayFramebufferScale.x;
            set_zoom_factor(1);
            close();
        }
        request_repaint();
    }
    void ui(Frame&) override {
        ImGui::SetNextWindowPos({10, 10});
        ImGui::SetNextWindowSize({280, 80});
        ImGui::Begin("Typist");
        ImGui::InputText("##field", buffer.data(), buffer.size());
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        field = {(min.x + max.x) / 2, (min.y + max.y) / 2};
        ImGui::End();
    }
    void on_exit() override {}
};

TEST(Shell, KeysPressedAndReleasedInOneFrameCopyPasteAndZoomReachTheGui) {
    for (const bool tap : {false, true}) {
        Typed seen;
        const auto result = run({.width = 300, .height = 200}, Renderer::software,
                                [&] { return std::make_unique<Typist>(&seen, tap); });
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(seen.copied, "abc") << "tap " << tap;
        EXPECT_EQ(seen.pasted, "xyz") << "tap " << tap;
        EXPECT_FLOAT_EQ(seen.zoomed_display.x, 150);
        EXPECT_FLOAT_EQ(seen.zoomed_display.y, 100);
        EXPECT_FLOAT_EQ(seen.zoomed_scale, 2);
    }
}

// Puts `text` on the clipboard when given, reads the clipboard, and closes.
struct ClipboardUser final : App {
    std::optional<std::string> put;
    std::string* read;
    ClipboardUser(std::optional<std::string> p, std::string* r) : put(std::move(p)), read(r) {}
    void logic(Frame&) override {}
    void ui(Frame&) override {
        if (put) ImGui::SetClipboardText(put->c_str());
        const char* text = ImGui::GetClipboardText();
        *read = text ? text : "(none)";
        close();
    }
    void on_exit() override {}
};

TEST(Shell, ARunInAKeptWindowSystemFindsNoClipboardTextOfTheRunBefore) {
    const WindowSystemKept kept;
    for (const Renderer renderer : {Renderer::software, Renderer::glow}) {
        std::string copied, found;
        ASSERT_TRUE(run({.width = 100, .height = 80}, renderer,
                        [&] { return std::make_unique<ClipboardUser>("copied before", &copied); }));
        EXPECT_EQ(copied, "copied before") << "the run's own copy is on the clipboard";
        ASSERT_TRUE(run({.width = 100, .height = 80}, renderer,
                        [&] { return std::make_unique<ClipboardUser>(std::nullopt, &found); }));
        EXPECT_EQ(found, "") << "as after a fresh start";
    }
}

// Resizes its window, makes it full screen and back, each step kept until a frame sees it; every
// frame seen there must agree with the window as the server describes it then.
struct Reshaper final : App {
    struct Step {
        const char* name;
        std::function<void()> act;
        std::function<bool(const Frame&)> reached;
    };
    std::vector<Step> steps;
    std::vector<std::string>* failures;
    std::size_t at = 0;
    bool acted = false;
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();

    void logic(Frame& f) override {
        Step& step = steps[at];
        if (!std::exchange(acted, true)) {
            if (step.act) step.act();
            since = std::chrono::steady_clock::now();
        } else if (step.reached(f)) {
            Frame asked;
            observe_window(glfwGetCurrentContext(), asked);
            if (asked.width != f.width || asked.height != f.height || asked.pixels_per_point != f.pixels_per_point ||
                asked.fullscreen != f.fullscreen || asked.maximized != f.maximized || asked.minimized != f.minimized ||
                asked.monitor_width != f.monitor_width || asked.monitor_height != f.monitor_height)
                failures->push_back(std::string(step.name) + ": the frame differs from the window asked afresh");
            next();
        } else if (std::chrono::steady_clock::now() - since > 20s) {  // only a guard against a hang
            failures->push_back(std::string(step.name) + ": never seen, the frame has " + std::to_string(f.width) +
                                " x " + std::to_string(f.height) + (f.fullscreen ? " full screen" : ""));
            next();
        }
        request_repaint();
    }
    void next() {
        acted = false;
        if (++at == steps.size()) close();
    }
    void ui(Frame&) override {}
    void on_exit() override {}
};

TEST(Shell, TheFrameSeesTheWindowResizedAndMadeFullScreenAndBack) {
    std::vector<std::string> failures;
    const auto sized = [](int w, int h, bool full) {
        return [=](const Frame& f) {
            return f.width == w && f.height == h && f.fullscreen == full && f.monitor_width == 1920 &&
                   f.monitor_height == 1200;
        };
    };
    const auto result = run({.width = 300, .height = 200}, Renderer::glow, [&] {
        auto app = std::make_unique<Reshaper>();
        app->failures = &failures;
        app->steps = {
            {"opened", nullptr, sized(300, 200, false)},
            {"resized", [] { set_inner_size(420, 260); }, sized(420, 260, false)},
            {"full screen", [] { set_fullscreen(true); }, sized(1920, 1200, true)},
            {"windowed", [] { set_fullscreen(false); }, sized(1600, 1000, false)},
        };
        return app;
    });
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// Run only on a display without GLX (see the CMakeLists): OpenGL cannot start there, and the
// software painter still draws.
TEST(ShellWithoutGlx, OpenGlIsAnErrorAndTheSoftwareWindowDraws) {
    const auto glow = run({.width = 200, .height = 100}, Renderer::glow, [] { return std::make_unique<Idle>(); });
    ASSERT_FALSE(glow);
    EXPECT_EQ(glow.error(), "the window could not open: GLX: GLX extension not found");
    const auto soft = draw_with(Renderer::software);
    ASSERT_EQ(soft.width, 320u);
    EXPECT_EQ(at(soft, 120, 70), PANEL);
}

// Mesa's software rasterising threads of this process.
std::size_t rasteriser_threads() {
    std::size_t n = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.starts_with("llvmpipe")) ++n;
    }
    return n;
}

// Counts the rasterising threads in its second frame, then closes.
struct CountsRasterisers final : App {
    std::size_t* seen;
    int frames = 0;
    explicit CountsRasterisers(std::size_t* s) : seen(s) {}
    void logic(Frame&) override {
        if (++frames == 2) {
            *seen = rasteriser_threads();
            close();
        }
        request_repaint();
    }
    void ui(Frame&) override {}
    void on_exit() override {}
};

TEST(Shell, TheOpenGlWindowTakesRasterisingThreadsByItsProcessorsUnlessTheUserSetTheirCount) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const std::size_t processors = static_cast<std::size_t>(CPU_COUNT(&all));
    struct Case {
        std::optional<std::string> set;
        std::size_t processors;  // the thread may run on the first so many (0: all)
        std::size_t threads;
    };
    // Up to four processors every one draws, then three quarters of them, at most eight.
    for (const Case& c : {Case{std::nullopt, 1, 1}, Case{std::nullopt, 3, 3}, Case{std::nullopt, 4, 4},
                          Case{std::nullopt, 6, 4}, Case{std::nullopt, 8, 6}, Case{std::nullopt, 12, 8},
                          Case{"2", 0, 2}, Case{"3", 1, 3}}) {
        SCOPED_TRACE(c.set.value_or("unset") + " on " + std::to_string(c.processors) + " processors");
        if (c.processors > processors) continue;  // a machine with fewer shows none of it
        // The count is read when the window system starts.
        end_window_system();
        if (c.set) setenv("LP_NUM_THREADS", c.set->c_str(), 1);
        else unsetenv("LP_NUM_THREADS");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && static_cast<std::size_t>(taken) < c.processors; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), c.processors ? &some : &all), 0);
        std::size_t seen = 0;
        const auto result = run({.width = 200, .height = 100}, Renderer::glow,
                                [&] { return std::make_unique<CountsRasterisers>(&seen); });
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(seen, c.threads);
        // The window's own count goes with its context; the user's stays.
        const char* after = std::getenv("LP_NUM_THREADS");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, c.set);
    }
    unsetenv("LP_NUM_THREADS");
    end_window_system();
}

TEST(Shell, NoDisplayIsAnError) {
    // The child would find the window system of this process started.
    end_window_system();
    const auto seen = zorva_test::in_child([](std::string& out) {
        setenv("DISPLAY", ":9999", 1);
        const auto result = run({}, Renderer::software, [] { return std::unique_ptr<App>(); });
        out = result ? "opened" : result.error();
    });
    EXPECT_TRUE(seen.starts_with("the window system could not start: ")) << seen;
}

}  // namespace
}  // namespace zorva::ui::shell::shell_test
