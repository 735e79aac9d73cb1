// Forgetting Local photos: records made for files shown from browsed folders, which nobody
// changed and whose folder was not browsed for a while.

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "zorva/base/log.h"
#include "zorva/catalog/local/forget.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/view/browse_local.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/library/smart.h"

namespace zorva::engine {
namespace {

// The records a planned operation removes: a batch of removals, or none.
std::size_t removals_in(const catalog::Op& op) {
    const auto* batch = std::get_if<catalog::ops::Batch>(&op.value);
    if (!batch) return 0;
    return static_cast<std::size_t>(std::count_if(batch->ops.begin(), batch->ops.end(), [](const catalog::Op& member) {
        return std::holds_alternative<catalog::ops::RemovePhoto>(member.value);
    }));
}

}  // namespace

std::expected<catalog::local::ForgetPlan, EngineError> LibraryFiles::forget_local(bool dry_run,
                                                                             std::optional<std::uint32_t> days) {
    const std::uint32_t period = days.value_or(session_.library.prefs.forget_local_days);
    // Without a Local photo nothing is forgotten: the view need not be worked out for it.
    const bool any_local = std::any_of(session_.library.catalog.photos().begin(), session_.library.catalog.photos().end(),
                                       [](const auto& entry) { return entry.second->local; });
    const auto in_use = any_local ? cmd::browse::in_use(session_) : std::unordered_set<PhotoId>{};
    const auto& smart_dir = session_.library.sources.smart_previews_dir;
    const auto keep = [&](const catalog::model::Photo& photo) {
        if (in_use.contains(photo.id)) return true;
        if (!smart_dir) return false;
        std::error_code ec;
        return std::filesystem::exists(smart::existing_file_path(*smart_dir, smart::sharded_file_path(*smart_dir, photo)),
                                       ec);
    };
    auto plan = catalog::local::forget_local_plan(session_.library.catalog, session_.now(), period, keep);
    if (!plan) return std::unexpected(EngineError::from(plan.error()));
    if (dry_run) return std::move(*plan);
    std::size_t forgotten = 0;
    for (auto& op : plan->ops()) {
        const std::size_t removals = removals_in(op);
        // One refused operation leaves the rest to do.
        if (auto applied = session_.apply_system(std::move(op)); !applied) {
            base::log::warn("zorva_engine::cmd::browse", fmt::format("forget Local records: {}", applied.error().message()));
            continue;
        }
        forgotten += removals;
    }
    if (forgotten)
        base::log::info("zorva_engine::cmd::browse",
                        fmt::format("forgot {} untouched Local record(s) of folders not browsed for {} days", forgotten,
                                    period));
    return std::move(*plan);
}

std::size_t LibraryFiles::forget_gone_from(std::string_view folder, bool subfolders, std::span<const std::string> listed) {
    return cmd::browse::forget_gone(session_, folder, subfolders, listed);
}

}  // namespace zorva::engine
