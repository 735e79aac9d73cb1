// White-balance estimation: neutral preview pixels over raw cells, the grey world, and the
// median and gain rules both share.
#include "zorva/raw/wb_estimate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "zorva/base/parallel.h"
#include "zorva/raster/par_rows.h"

namespace zorva::raw::wb_estimate {
namespace {

// Samples at or above this share of the white level count as clipped.
constexpr float CLIP_SHARE = 0.98f;
// A preview may be this much wider or narrower (relatively) than the active area.
constexpr double ASPECT_TOLERANCE = 0.03;
// A neutral preview pixel: channels this close, inside these bounds.
constexpr int NEUTRAL_SPREAD = 11;
constexpr int NEUTRAL_MAX = 240;
constexpr int NEUTRAL_MIN = 30;

// Doubles in their total order (negative NaN first, positive NaN last) as ordered integers.
std::int64_t total_key(double d) noexcept {
    const auto i = std::bit_cast<std::int64_t>(d);
    return i ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
}

// The colour index of sample (x, y), or 3 when the pattern cannot answer.
class Colours {
public:
    explicit Colours(const Cfa& cfa) : cfa_(cfa) {}
    bool usable() const noexcept { return cfa_.width > 0 && cfa_.height > 0; }
    unsigned at(std::size_t x, std::size_t y) const noexcept {
        const std::size_t i = x % cfa_.width + cfa_.width * (y % cfa_.height);
        return i < cfa_.pattern.size() && cfa_.pattern[i] <= 2 ? cfa_.pattern[i] : 3u;
    }

private:
    const Cfa& cfa_;
};

// The active area's columns that a row has: from `left` up to min(stride, left + width).
std::size_t column_count(const RawArea& a) noexcept {
    if (a.left >= a.stride) return 0;
    return std::min(a.stride - a.left, a.width);
}

// The first of n rows (or columns) whose scaled index i * cells / n reaches `cell`.
std::size_t first_of_cell(std::size_t cell, std::size_t n, std::size_t cells) noexcept {
    using Wide = unsigned __int128;
    return static_cast<std::size_t>((Wide{cell} * n + cells - 1) / cells);
}

struct Cell {
    std::array<double, 3> sum{};
    std::array<std::uint32_t, 3> count{};
    std::uint32_t neutral = 0;  // preview pixels over this cell that look neutral
    bool clipped = false;
};

// The sample at the weighted position total / 2 of the values sorted in total order.
std::optional<double> weighted_median(std::vector<std::pair<double, std::uint64_t>>& values, std::uint64_t total) {
    if (values.empty() || total == 0) return std::nullopt;
    std::ranges::sort(values, [](const auto& a, const auto& b) { return total_key(a.first) < total_key(b.first); });
    const std::uint64_t index = total / 2;
    std::uint64_t seen = 0;
    for (const auto& [v, n] : values) {
        seen += n;
        if (index < seen) return v;
    }
    return values.back().first;
}

}  // namespace

std::optional<double> median(std::span<double> values) {
    if (values.empty()) return std::nullopt;
    const auto mid = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end(),
                     [](double a, double b) { return total_key(a) < total_key(b); });
    return *mid;
}

std::optional<Multipliers> gains(double gain_r, double gain_b) {
    const auto ok = [](double g) { return std::isfinite(g) && g >= 0.1 && g <= 10.0; };
    if (!ok(gain_r) || !ok(gain_b)) return std::nullopt;
    return Multipliers{static_cast<float>(gain_r), 1.0f, static_cast<float>(gain_b)};
}

std::optional<Multipliers> from_rgb(std::span<const std::uint8_t> rgb, std::size_t w, std::size_t h,
                                    const RawArea& a) {
    std::size_t pixels = 0;
    if (__builtin_mul_overflow(w, h, &pixels) || pixels > MAX_PREVIEW_PIXELS) return std::nullopt;
    if (rgb.size() / 3 < pixels) return std::nullopt;
    if (w == 0 || h == 0 || w > a.width || h > a.height || a.stride == 0) return std::nullopt;
    const double area_aspect = static_cast<double>(a.width) / static_cast<double>(std::max<std::size_t>(a.height, 1));
    const double preview_aspect = static_cast<double>(w) / static_cast<double>(h);
    if (std::abs(area_aspect / preview_aspect - 1.0) > ASPECT_TOLERANCE) return std::nullopt;
    const Colours colours(a.cfa);
    if (!colours.usable()) return std::nullopt;
    // Every row of the area must end inside the samples.
    std::size_t rows_end = 0, samples_end = 0;
    if (__builtin_add_overflow(a.top, a.height, &rows_end) ||
        __builtin_mul_overflow(rows_end, a.stride, &samples_end) || samples_end > a.samples.size())
        return std::nullopt;
    // A cell's counts stay below 2^32 while the whole mosaic does.
    if (a.samples.size() > UINT32_MAX) return std::nullopt;

    // Preview pixels grouped k x k so that the cells stay within MAX_CELLS.
    std::size_t group = 1;
    while (((w + group - 1) / group) * ((h + group - 1) / group) > MAX_CELLS) ++group;
    const std::size_t cells_w = (w + group - 1) / group, cells_h = (h + group - 1) / group;

    std::vector<Cell> cells;
    std::vector<std::uint32_t> cell_of_column;
    const std::size_t columns = column_count(a);
    try {
        cells.resize(cells_w * cells_h);
        cell_of_column.resize(columns);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        using Wide = unsigned __int128;
        cell_of_column[c] = static_cast<std::uint32_t>(static_cast<std::size_t>(Wide{c} * w / a.width) / group);
    }

    const float clip = CLIP_SHARE * a.white;
    // Each task owns one row of cells and walks the raw rows that fall into it, in order.
    raster::par_rows(cells, cells_w, [&](std::size_t j, std::span<Cell> row) {
        const std::size_t first = first_of_cell(j * group, a.height, h);
        const std::size_t last = first_of_cell(std::min((j + 1) * group, h), a.height, h);
        for (std::size_t r = first; r < last; ++r) {
            const std::size_t y = a.top + r;
            const std::uint16_t* line = a.samples.data() + y * a.stride;
            for (std::size_t c = 0; c < columns; ++c) {
                const std::size_t x = a.left + c;
                const unsigned colour = colours.at(x, y);
                if (colour > 2) continue;
                Cell& cell = row[cell_of_column[c]];
                const float v = static_cast<float>(line[x]);
                if (v >= clip) cell.clipped = true;
                cell.sum[colour] += static_cast<double>(v) - static_cast<double>(a.black_level.at(c, r));
                ++cell.count[colour];
            }
        }
    });

    std::uint64_t counted = 0;
    for (std::size_t py = 0; py < h; ++py) {
        const std::uint8_t* p = rgb.data() + py * w * 3;
        Cell* cell_row = cells.data() + (py / group) * cells_w;
        for (std::size_t px = 0; px < w; ++px, p += 3) {
            const int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
            if (mx - mn > NEUTRAL_SPREAD || mx > NEUTRAL_MAX || mn < NEUTRAL_MIN) continue;
            Cell& cell = cell_row[px / group];
            if (cell.clipped) continue;
            ++cell.neutral;
            ++counted;
        }
    }
    std::vector<std::pair<double, std::uint64_t>> red, blue;
    for (const Cell& cell : cells) {
        if (cell.neutral == 0) continue;
        std::array<double, 3> mean{};
        for (int k = 0; k < 3; ++k) mean[k] = cell.count[k] ? cell.sum[k] / cell.count[k] : 0.0;
        if (!(mean[0] > 1.0 && mean[1] > 1.0 && mean[2] > 1.0)) {
            counted -= cell.neutral;
            continue;
        }
        red.emplace_back(mean[1] / mean[0], cell.neutral);
        blue.emplace_back(mean[1] / mean[2], cell.neutral);
    }
    if (counted < MIN_NEUTRAL_PIXELS) return std::nullopt;
    const auto gain_r = weighted_median(red, counted);
    const auto gain_b = weighted_median(blue, counted);
    if (!gain_r || !gain_b) return std::nullopt;
    return gains(*gain_r, *gain_b);
}

std::optional<Multipliers> grey_world(const RawArea& a) {
    const Colours colours(a.cfa);
    if (!colours.usable() || a.stride == 0) return std::nullopt;
    // Rows past the samples add nothing; a partly present last row adds what it has.
    const std::size_t rows_present = a.samples.size() / a.stride + (a.samples.size() % a.stride != 0 ? 1 : 0);
    if (a.top >= rows_present) return std::nullopt;
    const std::size_t rows = std::min(a.height, rows_present - a.top);
    const std::size_t columns = column_count(a);

    struct Partial {
        std::array<double, 3> sum{};
        std::array<std::uint64_t, 3> count{};
    };
    std::vector<Partial> partials;
    try {
        partials.resize(rows);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const float clip = CLIP_SHARE * a.white;
    base::par_for(rows, [&](std::size_t r) {
        Partial& part = partials[r];
        const std::size_t y = a.top + r;
        const std::size_t base = y * a.stride;
        const std::size_t end = std::min(columns, a.samples.size() - std::min(a.samples.size(), base + a.left));
        for (std::size_t c = 0; c < end; ++c) {
            const std::size_t x = a.left + c;
            const unsigned colour = colours.at(x, y);
            if (colour > 2) continue;
            const float v = static_cast<float>(a.samples[base + x]);
            if (!(v < clip)) continue;
            part.sum[colour] += std::max(static_cast<double>(v) - static_cast<double>(a.black_level.at(c, r)), 0.0);
            ++part.count[colour];
        }
    });
    Partial total;
    for (const Partial& p : partials)
        for (int k = 0; k < 3; ++k) total.sum[k] += p.sum[k], total.count[k] += p.count[k];
    std::array<double, 3> mean{};
    for (int k = 0; k < 3; ++k) {
        if (total.count[k] == 0) return std::nullopt;
        mean[k] = total.sum[k] / static_cast<double>(total.count[k]);
        if (!(mean[k] > 0.0)) return std::nullopt;
    }
    return gains(mean[1] / mean[0], mean[1] / mean[2]);
}

std::optional<Multipliers> as_shot_rgb(std::span<const std::uint8_t> rgb, std::size_t width, std::size_t height,
                                       const RawArea& area) {
    if (auto m = from_rgb(rgb, width, height, area)) return m;
    return grey_world(area);
}

}  // namespace zorva::raw::wb_estimate
