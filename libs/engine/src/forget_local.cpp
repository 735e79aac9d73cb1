// Forgetting Local photos: records made for files shown from browsed folders, which nobody
// changed and whose folder was not browsed for a while.

#include <unordered_set>

#include "zorva/catalog/local/forget.h"
#include "zorva/engine/session.h"

namespace zorva::engine {

std::expected<catalog::local::ForgetPlan, EngineError> Session::forget_local(bool dry_run,
                                                                             std::optional<std::uint32_t> days) {
    // The photos the user is looking at stay.
    std::unordered_set<PhotoId> in_use(library.view.selection.begin(), library.view.selection.end());
    if (library.view.active) in_use.insert(*library.view.active);
    const auto keep = [&](const catalog::model::Photo& photo) { return in_use.contains(photo.id); };
    auto plan =
        catalog::local::forget_local_plan(library.catalog, now(), days.value_or(library.prefs.forget_local_days), keep);
    if (!plan) return std::unexpected(EngineError::from(plan.error()));
    if (dry_run) return std::move(*plan);
    for (auto& op : plan->ops()) {
        if (auto applied = apply_system(std::move(op)); !applied) return std::unexpected(std::move(applied.error()));
    }
    return std::move(*plan);
}

}  // namespace zorva::engine
