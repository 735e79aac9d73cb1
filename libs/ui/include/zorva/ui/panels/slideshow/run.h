#pragma once
// A slideshow playing full screen in the main window: the engine's playback, and what the
// player keeps between frames. Held by the UI state while the show plays, never stored.

#include <array>
#include <optional>
#include <vector>

#include "zorva/engine/slideshow/playback.h"

namespace zorva::ui::panels::slideshow {

struct Run {
    engine::slideshow::Playback playback;
    // Items that cannot be rendered (the photo is gone, or no render job can be made for it),
    // each once: they count as ready, so the show never waits for them.
    std::vector<engine::slideshow::Item> unrenderable;
    double controls_until = 0;  // GUI seconds until which the controls show
    std::optional<std::array<float, 2>> last_pointer;

    friend bool operator==(const Run&, const Run&) = default;
};

}  // namespace zorva::ui::panels::slideshow
