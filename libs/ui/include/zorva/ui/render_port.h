#pragma once
// What a frame asks of the render bridge: collect finished renders, tell whether renders are
// in flight, keep processor-side texture copies for headless pictures, swap the display
// transform (dropping the textures made for the old one) and stop at quit. The application
// object holds the bridge through this seam; without one nothing renders.

#include <chrono>
#include <memory>

namespace zorva::engine::display {
struct Display;
}

namespace zorva::ui {

class RenderPort {
public:
    virtual ~RenderPort() = default;
    // Takes the renders finished since the last frame.
    virtual void poll() {}
    // Renders are queued or running.
    virtual bool busy() const { return false; }
    virtual void keep_cpu_copies() {}
    virtual std::shared_ptr<const engine::display::Display> display() const { return nullptr; }
    virtual void set_display(std::shared_ptr<const engine::display::Display>) {}
    virtual void drop_textures() {}
    // Drops the queued jobs, refuses new ones and stops the workers within `budget`; false
    // when they were still running.
    virtual bool stop(std::chrono::milliseconds) { return true; }
};

}  // namespace zorva::ui
