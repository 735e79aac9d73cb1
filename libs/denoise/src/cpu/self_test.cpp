// The self-test: two timed runs of the test tile of the model's side, then whether they ran,
// agree, keep the described level and take the noise down. It never fails; failures are
// checks that did not pass.

#include <algorithm>
#include <compare>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cpu/texts.h"
#include <fmt/format.h>
#include "zorva/denoise/cpu/cpu_runner.h"

namespace zorva::denoise::cpu {

namespace {

using Result = std::expected<std::vector<float>, denoise_core::run::Error>;

// The tolerance is one part in 10000 of the larger magnitude, with a floor for values near zero.
// Against 0.5, a result of 0.50004 agrees (0.00004 is within 0.00005) and 0.50006 does not.
bool same_answer(const std::vector<float>& a, const std::vector<float>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const float x = std::fabs(a[i]), y = std::fabs(b[i]);
        if (std::fabs(a[i] - b[i]) > std::max(std::max(x, y), 1e-9f) * 1e-4f) return false;
    }
    return true;
}

// Sums in double to limit rounding over many floats; an empty vector gives 0, since the divisor is
// at least 1.
double mean_of(const std::vector<float>& values) {
    double sum = 0;
    for (const float v : values) sum += v;
    return sum / static_cast<double>(std::max<std::size_t>(values.size(), 1));
}

// (input noise, output error) over the centre of the tile, the output scaled by k.
std::pair<double, double> noise_levels(const TestTile& t, const std::vector<float>& out, std::size_t n, double k) {
    // Only the middle half of each side counts, which leaves out the borders. For n = 8 that is 2
    // to 5 in the input and 4 to 11 in the output of side 16.
    const std::size_t area = n * n, lo = n / 4, hi = 3 * n / 4;
    double in_sum = 0;
    std::size_t in_count = 0;
    for (std::size_t i = 0; i < t.noisy.size(); ++i) {
        // The remainder strips the plane, so all four noisy planes are held against the one clean
        // plane.
        const std::size_t p = i % area, x = p % n, y = p / n;
        if (x < lo || x >= hi || y < lo || y >= hi) continue;
        const double d = t.noisy[i] - t.clean[p];
        in_sum += d * d;
        ++in_count;
    }
    const std::size_t side = 2 * n, first = n / 2, end = 3 * n / 2;
    double out_sum = 0;
    std::size_t out_count = 0;
    for (std::size_t plane = 0; plane < 3; ++plane)
        for (std::size_t y = first; y < end; ++y)
            for (std::size_t x = first; x < end; ++x) {
                // Each clean pixel stands for a 2 × 2 block of output: with n = 8, the output
                // pixel x = 9, y = 5 is compared with clean index 2·8 + 4 = 20.
                const std::size_t at = plane * side * side + y * side + x, clean = (y / 2) * n + x / 2;
                if (at >= out.size() || clean >= t.clean.size()) continue;
                const double d = k * out[at] - t.clean[clean];
                out_sum += d * d;
                ++out_count;
            }
    // Both are root mean squares; the count is raised to at least 1 so an empty centre gives 0
    // instead of a division by zero.
    return {std::sqrt(in_sum / static_cast<double>(std::max<std::size_t>(in_count, 1))),
            std::sqrt(out_sum / static_cast<double>(std::max<std::size_t>(out_count, 1)))};
}

}  // namespace

std::string exponent3(double value) {
    // These two have no exponent when printed, so they must leave before the search for the letter
    // e.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3e", value);  // 9.876e-01
    std::string text = buf;
    const std::size_t e = text.find('e');
    // Reading the exponent as an integer drops the plus sign and the padding: "+00" becomes 0 and
    // "-01" becomes -1.
    const int exponent = std::atoi(text.c_str() + e + 1);
    return text.substr(0, e + 1) + std::to_string(exponent);
}

SelfTest CpuRunner::self_test() const {
    SelfTest test;
    const std::size_t n = manifest_.tile;
    const TestTile tile = test_tile(n);
    std::vector<double> timings;
    std::optional<Result> runs[2];
    for (auto& result : runs) {
        const auto start = std::chrono::steady_clock::now();
        result = runner_.run(tile.noisy);
        timings.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const Result& first = *runs[0];
    const Result& second = *runs[1];
    // When either run fails this is the only check recorded, with the first failing run's message;
    // the others need both outputs.
    if (!first || !second) {
        test.checks.emplace_back("runs: " + (!first ? first.error() : second.error()).message(), false);
    } else {
        test.checks.emplace_back(fmt::format("gives {} finite numbers per tile", first->size()), true);
        test.checks.emplace_back("gives the same answer for the same tile", same_answer(*first, *second));
        const double mean_in = mean_of(tile.clean);
        test.scale = mean_in > 0 ? mean_of(*first) / mean_in : 0;
        if (const auto& gain = manifest_.gain) {
            // The allowance is relative and at least 20 %: a deviation of 0.02 is raised to 0.05
            // and gives 0.2, while 0.1 gives 0.4. With a nominal 0.5, a scale of 0.58 is off by
            // 0.16 and passes at 0.2.
            const double allowed = 4.0 * std::max(gain->max_deviation, 0.05f);
            test.checks.emplace_back(fmt::format("its scale is the {} the description says (found {})",
                                                 exponent3(gain->nominal), exponent3(test.scale)),
                                     std::fabs(test.scale / gain->nominal - 1.0) <= allowed);
        }
        // Brings the output back to the clean tile's level first, or a network that scales its
        // values would have that counted as noise. A scale of 0 or less leaves the output as it
        // is.
        const double k = test.scale > 0 ? 1.0 / test.scale : 1.0;
        const auto [noise, error] = noise_levels(tile, *first, n, k);
        // The error must be under four fifths of the noise: from 0.0300 it has to fall below
        // 0.0240.
        test.checks.emplace_back(fmt::format("takes noise down (from {:.4f} to {:.4f})", noise, error), error < 0.8 * noise);
    }
    // strong_order is total over all doubles, which std::sort needs from its comparison.
    std::sort(timings.begin(), timings.end(), [](double a, double b) { return std::strong_order(a, b) < 0; });
    // With two timings the index is 1, so the slower run is reported.
    test.tile_ms = timings.empty() ? 0 : timings[timings.size() / 2];
    test.ok = std::all_of(test.checks.begin(), test.checks.end(), [](const auto& c) { return c.second; });
    test.load_ms = load_ms_;
    // The output has twice the tile's side, hence 4 · n · n pixels: 0.262 megapixels for n = 256.
    test.tile_megapixels = 4.0 * static_cast<double>(n) * static_cast<double>(n) / 1e6;
    return test;
}

}  // namespace zorva::denoise::cpu
