#pragma once
// The application object's frames in a hidden window, as the program's shell runs them (raw
// input, logic, drawing), with a script that gives each frame its time and events and may
// look at the application between frames (headless screenshots included).

#include <functional>
#include <string>
#include <vector>

#include "zorva/ui/app/app.h"
#include "zorva/ui/kit/central_clear.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::testing {

struct AppFrame {
    double time = 0;  // GUI seconds
    std::vector<shell::Event> events;
    // The frame after this one comes when the application asks for it, as in the program,
    // rather than at once.
    bool paced = false;
    // The window's pictures (`shell::request_screenshot`) that arrived for this frame.
    std::vector<shell::Screenshot> delivered;
};

// Called before each frame with its index; sets the frame's time and events and returns
// false to end the run (the window then closes).
using AppScript = std::function<bool(ZorvaApp& app, std::size_t frame, AppFrame& next)>;
// Called once each frame is on screen, with the frame's index.
using AppPresented = std::function<void(ZorvaApp& app, std::size_t frame)>;

namespace detail_run {

class Scripted final : public shell::App {
public:
    Scripted(ZorvaApp& app, const AppScript& script, const AppPresented& presented)
        : app_(app), script_(script), presented_(presented) {}

    void raw_input_hook(shell::Frame& frame) override {
        AppFrame next{frame_ == 0 ? 0.0 : time_ + 1.0 / 60, {}};
        for (const auto& e : frame.events)
            if (const auto* shot = std::get_if<shell::Screenshot>(&e)) next.delivered.push_back(*shot);
        done_ = done_ || !script_(app_, frame_, next);
        time_ = next.time;
        paced_ = next.paced;
        frame.time = next.time;
        frame.events = std::move(next.events);
        if (!done_) app_.raw_input_hook(frame);
    }
    void logic(shell::Frame& frame) override {
        if (done_) {
            shell::close();
            return;
        }
        app_.logic(frame);
        if (!paced_) shell::request_repaint();
    }
    void ui(shell::Frame& frame) override {
        if (done_) return;
        app_.ui(frame);
        ++frame_;
    }
    void presented() override {
        if (done_) return;
        // The script looks first: what the application does then comes after the frame.
        if (presented_) presented_(app_, frame_ - 1);
        app_.presented();
    }
    void on_exit() override {}
    std::array<float, 4> clear_color() const override { return clear_colour(app_.kit(), {0, 0, 0, 1}); }

private:
    ZorvaApp& app_;
    const AppScript& script_;
    const AppPresented& presented_;
    std::size_t frame_ = 0;
    double time_ = 0;
    bool done_ = false;
    bool paced_ = false;
};

}  // namespace detail_run

// Runs the application's frames until the script ends them; an error when no window opened.
inline std::expected<void, std::string> run_app(ZorvaApp& app, const AppScript& script, int width, int height,
                                                shell::Renderer renderer = shell::Renderer::software,
                                                const AppPresented& presented = {}) {
    shell::WindowOptions window;
    window.title = "zorva test";
    window.width = width;
    window.height = height;
    window.visible = false;
    return shell::run(window, renderer, [&] { return std::make_unique<detail_run::Scripted>(app, script, presented); });
}

}  // namespace zorva::ui::testing
