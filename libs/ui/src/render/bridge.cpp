/*
 * Owns the renderer and changes the display it shows through.
 */
#include "zorva/ui/render/bridge.h"

#include "zorva/engine/render/display.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui::render {

Bridge::Bridge() : renderer_(std::make_unique<Renderer>(Renderer::with_worker_threads(app_worker_count()))) {
    renderer_->carry_closing(closing_);
}

Bridge::~Bridge() = default;
Bridge::Bridge(Bridge&&) noexcept = default;

void Bridge::show_through(std::shared_ptr<const engine::display::Display> display) {
    const auto& current = renderer().display();
    // Displays are compared by id, and two absent ones count as equal. Only a real change makes
    // the renderer forget its results, and that happens before the new display is set.
    const bool same = (!display && !current) || (display && current && display->id() == current->id());
    if (!same) renderer().forget_all();
    renderer().show_through(std::move(display));
}

}  // namespace zorva::ui::render
