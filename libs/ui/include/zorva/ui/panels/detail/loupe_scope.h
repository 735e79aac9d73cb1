#pragma once
// What the loupe, its overlays and the compare tiles are given in place of the application: a
// view's scope, the loupe's state between frames, the toolkit's context their renders wake, the
// memoised lists the face boxes name people from, the face scan's state their suggestions and
// set-up step read, and how fast the last frame was drawn.

#include "zorva/ui/app/view_scope.h"

namespace zorva::ui {
class Caches;
struct FramePerf;
}  // namespace zorva::ui
namespace zorva::ui::kit {
class Context;
}
namespace zorva::ui::panels::faces {
struct FaceState;
}

namespace zorva::ui::panels::detail {

struct LoupeState;

struct LoupeScope : ViewScope {
    LoupeScope(const ViewScope& view, LoupeState& loupe, kit::Context& kit, Caches& caches, faces::FaceState& faces,
               const FramePerf& perf)
        : ViewScope(view), loupe(loupe), kit(kit), caches(caches), faces(faces), perf(perf) {}
    // From the whole application, for the callers that still hold it.
    LoupeScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    LoupeState& loupe;
    kit::Context& kit;
    Caches& caches;
    faces::FaceState& faces;
    const FramePerf& perf;
};

}  // namespace zorva::ui::panels::detail
