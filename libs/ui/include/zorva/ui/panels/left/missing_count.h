#pragma once
// How many library photos point at files that cannot be found: checked on a thread of its own,
// at most one at a time, again at most every 5 seconds while the catalog is unchanged and as
// soon as the running check ends after it changed. The frame only reads the last count.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
}
namespace zorva::catalog::model {
struct Photo;
}

namespace zorva::ui::panels::left {

inline constexpr double MISSING_RECHECK_SECONDS = 5.0;

// The photos a check asks about, in id order: their shared records.
using CheckedPhotos = std::vector<std::shared_ptr<const catalog::model::Photo>>;

// The check's record in the UI context; the count and the running flag are shared with the
// thread doing the check.
struct MissingJob {
    std::shared_ptr<std::atomic<std::uint64_t>> count = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    double started = std::numeric_limits<double>::lowest();
    // The catalog the last check started on, and its change counter then.
    std::uint64_t catalog = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
    // The photos of that check, followed from the catalog's change log at the next one; the
    // check's thread shares them while it runs.
    std::shared_ptr<CheckedPhotos> photos;
};

// The count of the last finished check (0 before the first); may start the next one.
std::uint64_t missing_count(const SidebarScope& scope, kit::Context& ctx);

// The check a thread runs: one metadata call per photo (links followed), each folder opened
// once; every failure counts as missing.
std::uint64_t count_missing(const CheckedPhotos& photos);

}  // namespace zorva::ui::panels::left
