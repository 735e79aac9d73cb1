/*
 * Works out how tall a dialog's list may be, reading a shrink amount from the context's temporary
 * storage and adding what it took off to a second entry there.
 */
#include "zorva/ui/panels/dialogs/lists.h"

#include <algorithm>

namespace zorva::ui::panels::dialogs {

kit::Id list_shrink_id() { return kit::Id::of("dialog-list-shrink"); }
kit::Id list_applied_id() { return kit::Id::of("dialog-list-applied"); }

float list_height(kit::Ui& ui, float preferred) {
    kit::Context& ctx = ui.ctx();
    const float* shrink = ctx.get_temp<float>(list_shrink_id());
    // A preferred 300 with a shrink of 200 gives 120, and 180 is recorded.
    const float height = shrink ? std::max(preferred - *shrink, 120.0f) : preferred;
    ctx.get_temp_mut_or<float>(list_applied_id(), 0.0f) += preferred - height;
    return height;
}

}  // namespace zorva::ui::panels::dialogs
