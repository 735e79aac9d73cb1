#pragma once
// What the panels keep between frames and nothing else reads: the loupe's and the grid's state,
// face recognition's and AI Denoise's readings, the prompts and notices, the values memoised for
// the panels drawn every frame, and the user's pace the pumps follow.

#include <cstdint>
#include <optional>

#include "zorva/ui/app/caches.h"
#include "zorva/ui/panels/detail/loupe_state.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/grid/browse_state.h"
#include "zorva/ui/panels/notices/library_problem.h"
#include "zorva/ui/panels/notices/notices.h"
#include "zorva/ui/panels/pumps.h"

namespace zorva::ui::panels {

struct PanelState {
    // The library that could not be opened and what the problem screen offers for it.
    std::optional<library_problem::LibraryProblem> library_problem;
    // The loupe's and compare's requests, regions and drag, and the photo drawn last.
    detail::LoupeState loupe;
    // The grid's and filmstrip's data, scroll and what their last frames laid out.
    grid::BrowseState browse;
    // Face recognition's reading, model-list generation and the loupe's name hints.
    faces::FaceState faces;
    // AI Denoise's pump reading, model-list generation and watched downloads.
    denoise::DenoiseState denoise;
    // When the user last worked and last moved, which set the pumps' pace.
    Activity activity;
    // The quit held back, the settings notices and the quit without the unwritten changes.
    notices::Prompts prompts;
    // The GPU notice's check, armed by the window shell and made once, and what it asks of
    // the GPU layer.
    bool gpu_check = false;
    notices::GpuProbe gpu = notices::GpuProbe::system();
    // The activity popup shows every row.
    bool activity_expanded = false;
    // Values memoised for the panels drawn every frame.
    Caches caches;
    // The grouped keyword chips are shown whole for the selection whose id list hashes to this
    // (another selection, or none, shows them collapsed).
    std::optional<std::uint64_t> keyword_chips_expanded_for;
};

}  // namespace zorva::ui::panels
