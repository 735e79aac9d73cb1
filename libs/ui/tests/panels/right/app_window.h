#pragma once
// The whole window of an application over a session the test makes, its frames run as the
// shell runs them (raw input, logic, drawing, a discarded pass drawn again), the events given
// to the GUI context too, and its headless picture.

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fixtures/app_frame.h"
#include "fixtures/renders_back.h"
#include "fixtures/sent.h"
#include "fixtures/shared_glyphs.h"
#include "panels/right/right_fixture.h"
#include "zorva/ui/app/app.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::testing_support::right_panel {

class AppWindow {
public:
    explicit AppWindow(engine::Session session, float width = 900, float height = 900)
        : gui_(width, height), width_(width), height_(height), app(std::move(session), Services{}) {
        app.set_fonts(app_fonts());
        // A view without renders: the pictures are the panels' alone.
        app.state().view = state::ViewMode::People;
        testing_support::record_commands(app, [this](std::string_view id, const json& params) { sent.push_back({std::string(id), params}); });
        // The fonts come with the first frames; characters the atlas lacks follow a second later.
        for (const double t : {0.0, 0.05, 1.2, 2.4}) frame_at(t);
        renders_taken_and_failures_forgotten(app);
        sent.clear();
    }
    ~AppWindow() { (void)app.shutdown(std::chrono::seconds(5)); }
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    void frame(std::vector<shell::Event> events = {}) { frame_at(time_ + 1.0 / 60, std::move(events)); }
    void frames(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) frame();
    }
    void resize(float width, float height) {
        width_ = width;
        height_ = height;
    }
    // A copy: a screenshot pass puts the registry back, which would leave a reference dangling.
    NamedRect widget(std::string_view name) const {
        const auto it = std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name);
        if (it == app.control_state().widget_registry.end()) throw std::runtime_error("no widget " + std::string(name));
        return *it;
    }
    bool has(std::string_view name) const {
        return std::ranges::find(app.control_state().widget_registry, name, &NamedRect::name) != app.control_state().widget_registry.end();
    }
    void click(std::string_view name) {
        const NamedRect& r = widget(name);
        const float x = r.x + r.width / 2, y = r.y + r.height / 2;
        frame({shell::PointerMoved{x, y}});
        frame({shell::PointerButton{x, y, shell::Button::primary, true, {}},
               shell::PointerButton{x, y, shell::Button::primary, false, {}}});
        frame();
    }
    softpaint::ImageRgba picture() {
        auto shot = app.headless_screenshot(true);
        EXPECT_TRUE(shot) << shot.error();
        return shot ? std::move(*shot) : softpaint::ImageRgba{};
    }
    // The part of `shot` under the widget `name`, in points at one pixel a point.
    static softpaint::ImageRgba crop(const softpaint::ImageRgba& shot, const NamedRect& r) {
        softpaint::ImageRgba out;
        const auto x0 = static_cast<std::size_t>(r.x), y0 = static_cast<std::size_t>(r.y);
        out.width = std::min(static_cast<std::size_t>(r.width), shot.width - x0);
        out.height = std::min(static_cast<std::size_t>(r.height), shot.height - y0);
        for (std::size_t y = y0; y < y0 + out.height; ++y)
            for (std::size_t x = x0; x < x0 + out.width; ++x) out.pixels.push_back(shot.pixels[y * shot.width + x]);
        return out;
    }

private:
    void frame_at(double time, std::vector<shell::Event> events = {}) {
        time_ = time;
        app_frame(app, time, 1, width_, height_, std::move(events));
    }

    OwnGui gui_;
    float width_, height_;
    double time_ = 0;

public:
    ZorvaApp app;
    std::vector<Sent> sent;
};

}  // namespace zorva::ui::testing_support::right_panel
