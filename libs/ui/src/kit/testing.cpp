/*
 * Runs a scripted sequence of UI steps in a real window and returns the frames marked for capture.
 * For each step, raw_input_hook fetches it and replaces the frame's events and time, logic
 * requests the capture, and ui draws and advances the counter. A captured frame is read back in
 * the following frame's raw_input_hook. The script ends when the step source returns nothing, and
 * the captures asked for are then checked against those received.
 */
#include "zorva/ui/kit/testing.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "zorva/ui/kit/central_clear.h"

namespace zorva::ui::kit::testing {
namespace {

// Holds references, so everything passed in, including the locals of run_script, must outlive it.
class Scripted final : public shell::App {
public:
    Scripted(const NextStep& next, Context& ctx, const Draw& draw, const Options& options,
             std::vector<raster::Rgba8Image>& out, std::size_t& captures)
        : next_(next), ctx_(ctx), draw_(draw), options_(options), out_(out), captures_(captures) {}

    void raw_input_hook(shell::Frame& frame) override {
        // The frame kept by the last step is ready now.
        if (keep_) {
            keep_ = false;
            out_.push_back(to_image(shell::read_frame()));
        }
        if (!done_) {
            step_now_ = next_(step_);
            done_ = !step_now_;
        }
        // The window still gets this one frame after the last step, in which the read-back above
        // collects a final capture before logic closes it.
        if (done_) {
            frame.events.clear();
            return;
        }
        const Step& s = *step_now_;
        // The script's events, then the keys the program itself asked for (a paste).
        std::vector<shell::Event> events = s.events;
        for (auto& e : frame.events)
            if (std::holds_alternative<shell::Key>(e)) events.push_back(std::move(e));
        frame.events = std::move(events);
        // A step without a time of its own follows the previous one by a sixtieth of a second, so
        // the clock doesn't depend on the machine's speed.
        time_ = s.time > 0 ? s.time : time_ + 1.0 / 60.0;
        frame.time = time_;
    }
    void logic(shell::Frame& frame) override {
        if (done_) {
            shell::close();
            return;
        }
        if (options_.logic) options_.logic(frame);
        if (step_now_->capture) {
            shell::capture_next_frame();
            keep_ = true;
            // Counts the captures requested; run_script compares this with the images that
            // arrived.
            ++captures_;
        }
        // Keeps frames coming although no real input arrives to cause them.
        shell::request_repaint();
    }
    void ui(shell::Frame& frame) override {
        if (done_) return;
        // A repeat of a discarded pass draws the same step again.
        const std::size_t index = frame.repeat ? step_ - 1 : step_;
        ctx_.run(frame, [&](Ui& ui) { draw_(ui, index); });
        if (auto reason = ctx_.take_discard()) shell::request_discard(frame, std::move(*reason));
        if (!frame.repeat) ++step_;
    }
    void on_exit() override {}
    std::array<float, 4> clear_color() const override { return clear_colour(ctx_, options_.clear); }

private:
    static raster::Rgba8Image to_image(const softpaint::ImageRgba& frame) {
        raster::PixelVec<raster::Rgba8> pixels(frame.pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const auto& p = frame.pixels[i];
            pixels[i] = {p.r, p.g, p.b, p.a};
        }
        return raster::Rgba8Image(frame.width, frame.height, std::move(pixels));
    }

    const NextStep& next_;
    Context& ctx_;
    const Draw& draw_;
    const Options& options_;
    std::vector<raster::Rgba8Image>& out_;
    std::size_t& captures_;
    std::optional<Step> step_now_;
    std::size_t step_ = 0;
    double time_ = 0;
    bool keep_ = false;
    bool done_ = false;
};

}  // namespace

std::expected<std::vector<raster::Rgba8Image>, std::string> run_script(const Options& options, const NextStep& next,
                                                                       Context& ctx, const Draw& draw) {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY is treated like an unset one.
    if (!display || !*display) return std::unexpected("no display: UI tests run under Xvfb (tests/support/with-xvfb)");
    std::vector<raster::Rgba8Image> out;
    std::size_t wanted = 0;
    shell::WindowOptions window;
    window.title = "zorva test";
    window.width = options.width;
    window.height = options.height;
    window.visible = options.visible;
    auto ran = shell::run(window, options.renderer,
                          [&] { return std::make_unique<Scripted>(next, ctx, draw, options, out, wanted); });
    if (!ran) return std::unexpected(ran.error());
    // Catches a capture that was requested but never read back, for instance when the window
    // closed right after it.
    if (out.size() != wanted) return std::unexpected("the window showed fewer frames than were asked for");
    return out;
}

std::expected<std::vector<raster::Rgba8Image>, std::string> run(const Options& options, const std::vector<Step>& steps,
                                                                Context& ctx, const Draw& draw) {
    // Running past the last step yields nullopt, which ends the script.
    auto ran = run_script(
        options, [&](std::size_t i) { return i < steps.size() ? std::optional(steps[i]) : std::nullopt; }, ctx, draw);
    // A window that closed before the script's end.
    if (ran && ran->size() != static_cast<std::size_t>(std::ranges::count_if(steps, &Step::capture)))
        return std::unexpected("the window showed fewer frames than were asked for");
    return ran;
}

shell::Event move(float x, float y) { return shell::PointerMoved{x, y}; }
shell::Event press(float x, float y, shell::Button button, shell::Modifiers m) {
    return shell::PointerButton{x, y, button, true, m};
}
shell::Event release(float x, float y, shell::Button button, shell::Modifiers m) {
    return shell::PointerButton{x, y, button, false, m};
}
shell::Event key(int glfw_key, bool pressed, shell::Modifiers m) { return shell::Key{glfw_key, pressed, false, m}; }
shell::Event wheel(float dx, float dy, shell::Modifiers m) { return shell::MouseWheel{dx, dy, m}; }

}  // namespace zorva::ui::kit::testing
