/*
 * Formats durations as short text and writes the job pool's log lines about failed starts, failed
 * jobs and jobs that outlast a time limit.
 */
#include "zorva/preview/pool.h"

#include <fmt/format.h>

#include "zorva/base/log.h"

namespace zorva::preview::pool {

namespace {
constexpr std::string_view TARGET = "zorva_preview";

// The value with up to `decimals` digits after the point, trailing zeros dropped.
std::string trimmed(std::uint64_t whole, std::uint64_t fraction, int decimals) {
    std::string out = std::to_string(whole);
    if (fraction == 0) return out;
    // Padding to the full width keeps leading zeros: 50 with 3 decimals becomes "050", then "05".
    // Unpadded, 1,050 ns would read as 1.5µs instead of 1.05µs.
    std::string digits = fmt::format("{:0{}}", fraction, decimals);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return out + "." + digits;
}
}  // namespace

// Picks the largest unit that gives at least 1 and keeps every digit down to the nanosecond:
// 1,500,000,000 ns gives "1.5s", 999 ns "999ns". Negative durations count as zero.
std::string duration_text(std::chrono::nanoseconds d) {
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(d.count(), 0));
    if (ns >= 1'000'000'000) return trimmed(ns / 1'000'000'000, ns % 1'000'000'000, 9) + "s";
    if (ns >= 1'000'000) return trimmed(ns / 1'000'000, ns % 1'000'000, 6) + "ms";
    if (ns >= 1'000) return trimmed(ns / 1'000, ns % 1'000, 3) + "µs";
    return std::to_string(ns) + "ns";
}

namespace detail {

void log_start_failure(std::size_t index, const char* what) {
    base::log::error(TARGET, fmt::format("job pool: worker {} could not start: {}", index, what));
}

// `answered` tells whether the failed job's slot received the failure or nobody hears of it except
// through this line.
void log_job_failure(const char* what, bool answered) {
    base::log::error(TARGET, fmt::format("job pool: a job failed with an exception ({}); {}", what,
                                         answered ? "its slot is answered with the failure" : "nothing is answered"));
}

void log_stuck(std::size_t count, std::chrono::nanoseconds limit) {
    base::log::warn(TARGET, fmt::format("job pool: {} job(s) still running after {}; not waiting for them", count,
                                        duration_text(limit)));
}

}  // namespace detail
}  // namespace zorva::preview::pool
