// Under Xvfb OpenGL is Mesa's software rasteriser: a window asked to choose there times both
// renderers on a damaged frame, hands the times to the choice, and draws with the one it names,
// saying which and why.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "zorva/ui/shell/shell.h"

namespace zorva::ui::shell::renderer_choice_window_test {
namespace {

// A few frames, each noting the renderer that draws it and the window's note.
struct Frames final : App {
    std::optional<Renderer>* drawn_by;
    std::string* note;
    int left = 3;
    void logic(Frame& frame) override {
        *drawn_by = frame.renderer;
        *note = window_renderer_note().value_or("");
        if (--left == 0) close();
        request_repaint();
    }
    void ui(Frame&) override { ImGui::Text("Kelvara Zorva"); }
    void on_exit() override {}
};

TEST(RendererChoiceWindow, TheRendererTheChoiceNamesDrawsTheWindow) {
    struct Case {
        const char* what;
        bool painter;
        Renderer drawn_by;
    };
    for (const Case c : {Case{"OpenGL kept", false, Renderer::glow}, Case{"the painter instead", true, Renderer::software}}) {
        SCOPED_TRACE(c.what);
        std::optional<double> opengl, painter;
        WindowOptions options{.title = "renderer choice", .width = 640, .height = 400};
        options.software_rasteriser_choice = [&](double gl_ms, double painter_ms) {
            opengl = gl_ms;
            painter = painter_ms;
            return std::pair{c.painter, std::string(c.what)};
        };
        std::optional<Renderer> drawn_by;
        std::string note;
        const auto ran = run(options, Renderer::glow, [&] {
            auto app = std::make_unique<Frames>();
            app->drawn_by = &drawn_by;
            app->note = &note;
            return app;
        });
        ASSERT_TRUE(ran) << ran.error();
        ASSERT_TRUE(opengl && painter) << "the choice was never asked";
        EXPECT_TRUE(std::isfinite(*opengl) && *opengl > 0) << *opengl;
        EXPECT_TRUE(std::isfinite(*painter) && *painter > 0) << *painter;
        EXPECT_EQ(drawn_by, c.drawn_by);
        EXPECT_TRUE(note.ends_with(std::string("; chosen: ") + c.what)) << note;
    }
}

}  // namespace
}  // namespace zorva::ui::shell::renderer_choice_window_test
