#pragma once
// What the tools panel's tabs (Edit, Crop & Rotate, Masking, Keywords, Versions...) are given in
// place of the application: a view's scope, the memoised keyword lists their rows draw from, and
// the loupe's state, where hovering a profile, a version or an effect preset shows it on the photo.

#include "zorva/ui/app/view_scope.h"

namespace zorva::ui {
class Caches;
}
namespace zorva::ui::panels::detail {
struct LoupeState;
}

namespace zorva::ui::panels {

struct ToolsScope : ViewScope {
    ToolsScope(const ViewScope& view, Caches& caches, detail::LoupeState& loupe)
        : ViewScope(view), caches(caches), loupe(loupe) {}
    // From the whole application, for the callers that still hold it.
    ToolsScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    Caches& caches;
    detail::LoupeState& loupe;
};

}  // namespace zorva::ui::panels
