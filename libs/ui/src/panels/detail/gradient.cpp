// The gradient just added to the selected mask, kept so that the loupe shows its handles at
// once.

#include <variant>

#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/ui/panels/detail/detail.h"
#include "zorva/ui/panels/detail/loupe_state.h"

namespace zorva::ui::panels::detail {

void mark_fresh_gradient(const ViewScope& scope, LoupeState& loupe) {
    // Cleared first, so that each early return below leaves no stale gradient behind.
    loupe.fresh_gradient.reset();
    const auto active = scope.session.active();
    if (!active || !scope.session.library.active_mask) return;
    const auto settings = engine::DevelopReads{scope.session}.develop_of(*active);
    if (!settings) return;
    for (const auto& mask : (*settings)->masks) {
        // The empty check also protects back() below, which is undefined on an empty vector.
        if (mask.id != *scope.session.library.active_mask || mask.components.empty()) continue;
        // Only the last component is considered: with three components the stored index is 2. If
        // it is neither linear nor radial, nothing is kept and the search still ends here.
        const auto& shape = mask.components.back().shape;
        if (std::holds_alternative<develop::settings::MaskShape::Linear>(shape.value) ||
            std::holds_alternative<develop::settings::MaskShape::Radial>(shape.value))
            loupe.fresh_gradient = FreshGradient{mask.components.size() - 1, mask.id, shape};
        return;
    }
}

}  // namespace zorva::ui::panels::detail
