#pragma once
// How many library photos point at files that cannot be found: checked on a thread of its own,
// at most one at a time, again at most every 5 seconds while the catalog is unchanged and as
// soon as the running check ends after it changed. The frame only reads the last count.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace zorva::ui {
class ZorvaApp;
}
namespace zorva::ui::kit {
class Context;
}

namespace zorva::ui::panels::left {

inline constexpr double MISSING_RECHECK_SECONDS = 5.0;

// The check's record in the UI context; the count and the running flag are shared with the
// thread doing the check.
struct MissingJob {
    std::shared_ptr<std::atomic<std::uint64_t>> count = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    double started = std::numeric_limits<double>::lowest();
    // The catalog the last check started on, and its change counter then.
    std::uint64_t catalog = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
};

// The count of the last finished check (0 before the first); may start the next one.
std::uint64_t missing_count(ZorvaApp& app, kit::Context& ctx);

}  // namespace zorva::ui::panels::left
