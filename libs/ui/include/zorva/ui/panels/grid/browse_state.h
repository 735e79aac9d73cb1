#pragma once
// What the photo grid and the filmstrip keep between frames: the grid's derived data, both
// scroll offsets and how much the last frame laid out. It belongs to the open library: photo
// ids start at 1 in every catalog, so opening another library starts it afresh.

#include <cstddef>
#include <optional>

#include "zorva/ui/panels/grid/grid.h"

namespace zorva::ui::panels::grid {

struct BrowseState {
    // The photo grid's derived data, its scroll offset (the visible band's top in content
    // points) and the cells its last frame visited.
    GridCache grid_cache;
    double grid_scroll = 0;
    std::size_t grid_visited = 0;
    // The filmstrip's offset (the viewport's left edge in content points) once it has shown
    // photos, and the cells its last frame laid out.
    std::optional<double> film_scroll;
    std::size_t film_laid_out = 0;
};

}  // namespace zorva::ui::panels::grid
