// System Info in a real window, once this machine's GPU search has ended: the "GPU rendering"
// row gives the reason the "GPU" row names for rendering on the processor, never "no GPU
// found" beside an adapter the search found and skipped.

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "fixtures/held_app.h"
#include "save_for_a_look.h"
#include "ui_app_window.h"
#include "wait_until.h"
#include "zorva/gpu/gpu.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::system_info_window {
namespace {

TEST(SystemInfoWindow, TheRenderingRowTellsWhatTheGpuRowFound) {
    gpu::warm_up();
    ASSERT_TRUE(zorva_test::wait_until([] { return gpu::ready(); }, std::chrono::seconds(60)));
    testing_support::HeldApp held(testing_support::photo_library(1));
    ZorvaApp& app = held.app;
    app.state().settings.gpu = true;
    ASSERT_TRUE(app.run_typed("app.systemInfo", nlohmann::json::object()));

    std::vector<std::string> drawn;
    std::shared_ptr<const softpaint::ImageRgba> shot;
    constexpr std::size_t LOOK = 10;
    const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
        for (const auto& s : next.delivered)
            if (s.image) shot = s.image;
        next.time = static_cast<double>(frame) / 20;
        if (frame == LOOK) {
            for (const auto& w : a.kit().widgets())
                if (w.role == kit::Role::Label) drawn.push_back(w.label);
            shell::request_screenshot(std::any(std::string("sysinfo")));
        }
        return frame < LOOK + 3;
    }, 900, 700);
    ASSERT_TRUE(ran) << ran.error();

    // The values drawn after the two labels.
    const auto value_after = [&](std::string_view label) -> std::string {
        for (std::size_t i = 0; i + 1 < drawn.size(); ++i)
            if (drawn[i] == label) return drawn[i + 1];
        ADD_FAILURE() << "no row " << label;
        return {};
    };
    const std::string found = value_after("GPU"), rendering = value_after("GPU rendering");
    if (gpu::available()) {
        EXPECT_EQ(rendering, "on");
    } else {
        const std::string lead = "none (CPU rendering): ";
        ASSERT_TRUE(found.starts_with(lead)) << found;
        const std::string why = found.substr(lead.size());
        EXPECT_EQ(rendering, "off: " + why + " (the setting is on)");
        if (why.find("adapter (") != std::string::npos) EXPECT_EQ(rendering.find("no GPU found"), std::string::npos);
    }
    ASSERT_TRUE(shot) << "the window's picture never came";
    zorva_test::save_for_a_look(*shot, "system-info");
}

// Under Xvfb OpenGL draws with Mesa's software rasteriser: System Info says so, and that it
// was kept for drawing only what changed; the painter says its own name.
TEST(SystemInfoWindow, TheWindowRendererRowSaysHowAndWhy) {
    testing_support::HeldApp held(testing_support::photo_library(1));
    ZorvaApp& app = held.app;
    const auto row = [&](shell::Renderer renderer) {
        std::string value = "(no row)";
        const auto ran = testing::run_app(app, [&](ZorvaApp& a, std::size_t frame, testing::AppFrame& next) {
            next.time = static_cast<double>(frame) / 20;
            if (frame == 2) {
                const auto rows = a.run_typed("app.systemInfo", nlohmann::json{{"open", false}});
                if (rows)
                    for (const auto& r : *rows)
                        if (r.value("label", "") == "Window renderer") value = r.value("value", "");
            }
            return frame < 3;
        }, 600, 400, renderer);
        EXPECT_TRUE(ran) << ran.error();
        return value;
    };
    const std::string gl = row(shell::Renderer::glow);
    EXPECT_TRUE(gl.starts_with("OpenGL on the software rasteriser llvmpipe")) << gl;
    EXPECT_NE(gl.find("drawing only what changed"), std::string::npos) << gl;
    EXPECT_EQ(row(shell::Renderer::software), "the software painter");
}

}  // namespace
}  // namespace zorva::ui::system_info_window
