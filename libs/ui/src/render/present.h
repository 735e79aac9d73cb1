#pragma once
// The bridge's own steps shared by its request and result halves.

#include <memory>

#include "zorva/ui/render/renderer.h"

namespace zorva::ui::render::detail {

// How the bridge's pictures are filtered, both ways.
inline constexpr softpaint::TextureOptions LINEAR{softpaint::Filter::linear, softpaint::Filter::linear};

// Converts an unmarked picture for the screen; true when it marked it now.
bool present(engine::RenderResult& result, const engine::display::Display& display);
// What a worker hands back: the result shown on the screen, and its colour image unless
// `straight` lets an opaque picture's own pixels serve.
Finished finish(engine::RenderResult result, const std::shared_ptr<const engine::display::Display>& display,
                bool straight);

}  // namespace zorva::ui::render::detail
