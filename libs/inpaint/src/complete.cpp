/*
 * Fills the hole of an image with content matched from the rest of it, working from a coarse copy
 * up to the full one. complete_with checks the sizes, builds a pyramid of Level and walks it from
 * coarsest to finest; a level gets a first guess, masks, a seeded match field and rounds of
 * matching and voting through a Solver. Image and field pass to the next level in Carried. The
 * votes write into the level's image in place, so that buffer has to stay put until refine is
 * done. Cancellation is polled along the way, and a cancelled run returns no pixels.
 */
#include <algorithm>
#include <limits>

#include "checked_size.h"
#include "zorva/inpaint/membrane.h"
#include "zorva/inpaint/patchmatch.h"

namespace zorva::inpaint::patchmatch {

namespace {

constexpr std::uint64_t init_golden = 0x9E3779B97F4A7C15ull;
constexpr std::size_t cancel_every_rows = 32;

// One pyramid level. Pixels are interleaved, so value c of pixel (x, y) sits at (y * width + x) *
// channels + c. hole has one byte per pixel, non-zero where the pixel is missing.
struct Level {
    std::vector<float> pixels;
    std::vector<std::uint8_t> hole;
    std::size_t width = 0;
    std::size_t height = 0;
};

// The next coarser level: a coarse pixel is a hole when any of its fine pixels is one, else
// the mean of them.
Level downsample(const Level& fine, std::size_t channels) {
    Level out;
    // Sides are halved rounding up, so an odd side keeps its last column or row: width 5 gives 5 -
    // 2 = 3, and coarse column 2 covers fine column 4 alone.
    out.width = fine.width - fine.width / 2;
    out.height = fine.height - fine.height / 2;
    out.pixels.assign(out.width * out.height * channels, 0.0f);
    out.hole.assign(out.width * out.height, 0);
    std::vector<float> sum(channels);
    for (std::size_t cy = 0; cy < out.height; ++cy) {
        for (std::size_t cx = 0; cx < out.width; ++cx) {
            const std::size_t fx[4] = {2 * cx, 2 * cx + 1, 2 * cx, 2 * cx + 1};
            const std::size_t fy[4] = {2 * cy, 2 * cy, 2 * cy + 1, 2 * cy + 1};
            std::fill(sum.begin(), sum.end(), 0.0f);
            int n = 0;
            bool any_hole = false;
            for (int k = 0; k < 4; ++k) {
                if (fx[k] >= fine.width || fy[k] >= fine.height) continue;
                const std::size_t i = fy[k] * fine.width + fx[k];
                // One missing pixel spoils the whole block, which keeps hole values out of the
                // means. The coarse pixel stays 0 here and gets its value in first_guess.
                if (fine.hole[i]) {
                    any_hole = true;
                    break;
                }
                for (std::size_t c = 0; c < channels; ++c) sum[c] += fine.pixels[i * channels + c];
                ++n;
            }
            const std::size_t o = cy * out.width + cx;
            if (any_hole) {
                out.hole[o] = 1;
                continue;
            }
            // n is at least 1, as fine pixel (2 * cx, 2 * cy) exists for every coarse pixel and
            // just the out-of-range ones are skipped.
            for (std::size_t c = 0; c < channels; ++c) out.pixels[o * channels + c] = sum[c] / static_cast<float>(n);
        }
    }
    return out;
}

// The largest side of the hole's bounding box.
std::uint64_t hole_extent(std::span<const std::uint8_t> hole, std::size_t width, std::size_t height) {
    // The box is half open and starts inverted, so the first hole pixel sets all four sides; hole
    // columns 3 to 7 give 8 - 3 = 5. At least one hole pixel is required, otherwise the unsigned
    // subtraction would wrap. complete_with returns earlier for an image without one.
    std::size_t x0 = width, y0 = height, x1 = 0, y1 = 0;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            if (!hole[y * width + x]) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
    }
    return std::max(x1 - x0, y1 - y0);
}

// What a Solver needs to know about a level. source_ok marks pixels whose whole patch lies inside
// the level and free of the hole, sources lists the same pixels in row order, and active marks
// pixels whose patch, clipped to the level, touches the hole. No pixel is both; one near the
// border but away from the hole is neither.
struct Masks {
    std::vector<std::uint8_t> source_ok;
    std::vector<Match> sources;
    std::vector<std::uint8_t> active;
};

// Window counts of the hole from a summed-area table; false when cancelled.
bool build_masks(const Level& level, std::size_t r, const CancelFn& cancel, Masks& out) {
    const std::size_t w = level.width, h = level.height;
    // The extra zero row and column let entry (y, x) count the hole pixels above row y and left of
    // column x, so windows at the border need no special case.
    std::vector<std::uint32_t> sat((w + 1) * (h + 1), 0);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint32_t row = 0;
        for (std::size_t x = 0; x < w; ++x) {
            row += level.hole[y * w + x] ? 1u : 0u;
            sat[(y + 1) * (w + 1) + x + 1] = sat[y * (w + 1) + x + 1] + row;
        }
    }
    out.source_ok.assign(w * h, 0);
    out.active.assign(w * h, 0);
    out.sources.clear();
    for (std::size_t y = 0; y < h; ++y) {
        if (y % cancel_every_rows == 0 && cancel()) return false;
        const std::size_t ya = y >= r ? y - r : 0, yb = std::min(h, y + r + 1);
        for (std::size_t x = 0; x < w; ++x) {
            // Half-open window bounds, clipped to the level: x = 1 with r = 2 gives columns 0 up
            // to 4. The unsigned sum below may wrap midway, but the wraps cancel because the true
            // count is not negative.
            const std::size_t xa = x >= r ? x - r : 0, xb = std::min(w, x + r + 1);
            const std::uint32_t count =
                sat[yb * (w + 1) + xb] - sat[ya * (w + 1) + xb] - sat[yb * (w + 1) + xa] + sat[ya * (w + 1) + xa];
            const std::size_t i = y * w + x;
            if (count > 0) {
                out.active[i] = 1;
            } else if (x >= r && x + r < w && y >= r && y + r < h) {
                out.source_ok[i] = 1;
                out.sources.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
            }
        }
    }
    return true;
}

// How much work refine does on a level. first_radius is the random search radius of iteration 0,
// later_radius that of the iterations after it.
struct Schedule {
    std::uint64_t iterations;
    std::uint64_t passes;
    std::int32_t first_radius;
    std::int32_t later_radius;
};

// The coarsest level gets the full iteration count and searches the whole level, however large its
// hole. A finer level whose hole extent exceeds max_full_extent gets one cheap pass with radius 2
// around the seeded matches. The others halve the count per level, but not below min_iterations:
// with coarse_iterations 16 and 4 levels, index 1 has shift 2 and a halved count of 4.
Schedule schedule_of(const Params& params, std::size_t idx, std::size_t levels, std::uint64_t extent,
                     std::size_t w, std::size_t h, std::uint64_t side) {
    const auto whole = static_cast<std::int32_t>(std::max(w, h));
    if (idx == levels - 1) return {params.coarse_iterations, params.passes, whole, whole};
    if (extent > params.max_full_extent) return {1, 1, 2, 2};
    const std::size_t shift = levels - 1 - idx;
    // Shifting a 64-bit value by 64 or more is undefined, so such a depth counts as 0 and
    // min_iterations takes over.
    const std::uint64_t halved = shift >= 64 ? 0 : params.coarse_iterations >> shift;
    // Later iterations reach four patch sides: radius 3 gives side 7 and a reach of 28, unless the
    // level itself is smaller.
    const auto near = static_cast<std::int32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(whole), 4 * side));
    return {std::max(halved, params.min_iterations), params.passes, whole, near};
}

// What one level hands the next, finer one: its completed image and, when it matched, its
// nearest-neighbour field.
struct Carried {
    std::vector<float> image;
    std::size_t width = 0, height = 0;
    std::vector<Match> field;  // empty when none is carried
};

// What every level of one completion shares.
struct Job {
    const Params& params;
    const CancelFn& cancel;
    std::size_t channels;
    std::size_t r;  // patch radius
    std::uint64_t side;
};

// The pyramid from the full level down, until the hole is small against a patch or the level
// too small for more; false when cancelled.
bool build_pyramid(const Job& job, std::vector<Level>& levels, std::vector<std::uint64_t>& extents) {
    // Both vectors must already hold the full level, as they are read through back(). With radius
    // 3 the side is 7, so the descent stops at a hole extent of 14 or less, or once half of either
    // level side is under 21.
    for (;;) {
        if (job.cancel()) return false;
        if (extents.back() <= 2 * job.side) return true;
        const Level& last = levels.back();
        if (last.width / 2 < 3 * job.side || last.height / 2 < 3 * job.side) return true;
        // Built before the push, since push_back may move the levels and leave last dangling.
        Level next = downsample(last, job.channels);
        levels.push_back(std::move(next));
        // The extent is halved rounding up, not measured again: 60 becomes 30, then 15, then 8.
        // The real box can be a pixel larger, as fine columns 1 and 2 land in coarse columns 0 and
        // 1.
        extents.push_back((extents.back() + 1) / 2);
    }
}

// The level's starting image: the coarsest one's hole filled smoothly, the others' from the
// coarser level's result.
std::vector<float> first_guess(const Level& level, std::size_t channels, bool coarsest, const Carried& coarser) {
    const std::size_t w = level.width, h = level.height;
    if (coarsest) return membrane::membrane_fill(w, h, channels, level.pixels, level.hole);
    // Known pixels keep their own fine values and just the hole pixels take the coarse result. By
    // the rule in downsample, the parent of a hole pixel is a hole too, so the value copied is a
    // filled one.
    std::vector<float> image = level.pixels;
    const std::size_t pw = coarser.width, ph = coarser.height;
    for (std::size_t y = 0; y < h; ++y) {
        const std::size_t py = std::min(y / 2, ph - 1);
        for (std::size_t x = 0; x < w; ++x) {
            if (!level.hole[y * w + x]) continue;
            const std::size_t px = std::min(x / 2, pw - 1);
            std::copy_n(coarser.image.data() + (py * pw + px) * channels, channels, image.data() + (y * w + x) * channels);
        }
    }
    return image;
}

// Each active pixel's first match: the coarser field's, scaled up, where that is a source,
// else a random source; false when cancelled.
bool seed_field(const Job& job, const Solver& solver, const Carried& coarser, std::size_t idx, std::size_t w,
                std::size_t h, std::vector<Match>& field) {
    const auto source_ok = solver.source_ok();
    const auto sources = solver.sources();
    const auto active = solver.active();
    // One generator is drawn from in row order, and just for pixels without a usable carried
    // match, so equal inputs give an equal field. Mixing in the level index gives levels different
    // starting states.
    std::uint64_t state = (job.params.seed ^ init_golden) ^ (static_cast<std::uint64_t>(idx) << 20);
    for (std::size_t y = 0; y < h; ++y) {
        if (y % cancel_every_rows == 0 && job.cancel()) return false;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t i = y * w + x;
            if (!active[i]) continue;
            bool taken = false;
            if (!coarser.field.empty()) {
                const std::size_t k = (y / 2) * coarser.width + x / 2;
                if (k < coarser.field.size()) {
                    const Match m = coarser.field[k];
                    // The match doubles and the pixel's own parity picks the fine pixel within the
                    // 2 by 2 block: match (5, 7) seen from an odd x and an even y becomes (11,
                    // 14). Neighbouring pixels thus keep neighbouring matches.
                    const std::int64_t cx = 2 * static_cast<std::int64_t>(m.x) + static_cast<std::int64_t>(x % 2);
                    const std::int64_t cy = 2 * static_cast<std::int64_t>(m.y) + static_cast<std::int64_t>(y % 2);
                    // Scaling can land outside an odd-sized level or on a pixel whose patch
                    // touches the hole. The test matters because dist reads the source patch
                    // without range checks.
                    if (m.x >= 0 && m.y >= 0 && cx < static_cast<std::int64_t>(w) && cy < static_cast<std::int64_t>(h) &&
                        source_ok[static_cast<std::size_t>(cy) * w + cx]) {
                        field[i] = {static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy)};
                        taken = true;
                    }
                }
            }
            // sources must not be empty, or the remainder would divide by zero; complete_with
            // skips such levels.
            if (!taken) field[i] = sources[splitmix64(state) % sources.size()];
        }
    }
    return true;
}

// The schedule's iterations: distances, propagation and search passes, then the vote into the
// image; false when cancelled.
bool refine(const Job& job, const Solver& solver, const Schedule& plan, std::size_t idx, std::size_t w, std::size_t h,
            std::vector<Match>& field) {
    const float infinity = std::numeric_limits<float>::infinity();
    const auto active = solver.active();
    std::vector<float> distances(w * h, infinity);
    for (std::uint64_t it = 0; it < plan.iterations; ++it) {
        // Distances are measured afresh in each iteration because the previous vote changed the
        // image under them. Otherwise new candidates would be compared with stale figures.
        for (std::size_t y = 0; y < h; ++y) {
            if (y % cancel_every_rows == 0 && job.cancel()) return false;
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t i = y * w + x;
                if (!active[i]) continue;
                distances[i] = solver.dist(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), field[i].x,
                                           field[i].y, infinity);
            }
        }
        const std::int32_t radius = it == 0 ? plan.first_radius : plan.later_radius;
        const std::uint64_t seed_base = job.params.seed + 1000 * static_cast<std::uint64_t>(idx) + it;
        for (std::uint64_t p = 0; p < plan.passes; ++p) {
            if (job.cancel()) return false;
            // The pass number runs on across iterations, so its parity keeps alternating the scan
            // direction: with 3 passes, iteration 0 ends on pass 2, forward, and iteration 1
            // starts on pass 3, in reverse.
            solver.patchmatch(field, distances, radius, seed_base, static_cast<std::size_t>(it * plan.passes + p));
        }
        // Bands return early on cancellation and leave the field half done, so this is asked again
        // before the field is voted on.
        if (job.cancel()) return false;
        solver.vote(field, distances);
        if (job.cancel()) return false;
    }
    return true;
}

}  // namespace

Outcome complete_with(std::size_t width, std::size_t height, std::size_t channels, std::span<const float> pixels,
                      std::span<const std::uint8_t> hole, const Params& params, const CancelFn& cancel) {
    if (channels == 0) return {};
    // The spans must fit the stated shape exactly; a mismatch or an overflowing product gives a
    // default Outcome.
    const auto count = detail::checked_mul(width, height);
    if (!count || *count != hole.size()) return {};
    const auto values = detail::checked_mul(*count, channels);
    if (!values || *values != pixels.size()) return {};
    // Coordinates are 32-bit and window counts too.
    constexpr auto coord_limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (width > coord_limit || height > coord_limit || *count > std::numeric_limits<std::uint32_t>::max()) return {};

    // Nothing to fill counts as completed and returns the input values. This exit also guarantees
    // hole_extent its one hole pixel.
    const bool any_hole = std::any_of(hole.begin(), hole.end(), [](std::uint8_t v) { return v != 0; });
    if (width == 0 || height == 0 || !any_hole) return {Status::Completed, {pixels.begin(), pixels.end()}};

    // A radius beyond the image's sides leaves no source at all, exactly as the radius asked.
    const std::size_t r = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(params.patch_radius, 1), std::max(width, height)));
    const Job job{params, cancel, channels, r, 2 * r + 1};

    std::vector<Level> levels;
    std::vector<std::uint64_t> extents;
    levels.push_back({{pixels.begin(), pixels.end()}, {hole.begin(), hole.end()}, width, height});
    extents.push_back(hole_extent(hole, width, height));
    if (!build_pyramid(job, levels, extents)) return {Status::Cancelled, {}};

    const std::size_t n = levels.size();
    Carried carried;
    // The coarsest level is last in the vector, so step 0 takes index n - 1 and the final step the
    // full level at index 0.
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t idx = n - 1 - step;
        if (cancel()) return {Status::Cancelled, {}};
        const Level& level = levels[idx];
        const std::size_t w = level.width, h = level.height;
        std::vector<float> image = first_guess(level, channels, step == 0, carried);

        Masks masks;
        if (!build_masks(level, r, cancel, masks)) return {Status::Cancelled, {}};
        // Without a source no match can be made. On the full level that ends the run with a
        // default Outcome. On a coarser one the first guess alone is carried, and the empty field
        // makes the next level seed itself at random.
        if (masks.sources.empty()) {
            if (idx == 0) return {};
            carried = {std::move(image), w, h, {}};
            continue;
        }
        std::vector<Match> field(w * h);
        // The solver takes over the masks but just views image and level.hole. The votes in refine
        // therefore land in image, which may be moved out only once the solver is done with it.
        const Solver solver(std::move(masks.source_ok), std::move(masks.sources), std::move(masks.active), image,
                            level.hole, cancel, w, h, channels, static_cast<std::int32_t>(r));
        if (!seed_field(job, solver, carried, idx, w, h, field)) return {Status::Cancelled, {}};
        const Schedule plan = schedule_of(params, idx, n, extents[idx], w, h, job.side);
        if (!refine(job, solver, plan, idx, w, h, field)) return {Status::Cancelled, {}};
        carried = {std::move(image), w, h, std::move(field)};
    }
    return {Status::Completed, std::move(carried.image)};
}

std::optional<std::vector<float>> complete(std::size_t width, std::size_t height, std::size_t channels,
                                           std::span<const float> pixels, std::span<const std::uint8_t> hole,
                                           const Params& params) {
    const CancelFn never = [] { return false; };
    Outcome out = complete_with(width, height, channels, pixels, hole, params, never);
    if (out.status != Status::Completed) return std::nullopt;
    // A member of a local is not moved implicitly on return, so without std::move the pixels would
    // be copied.
    return std::move(out.pixels);
}

}  // namespace zorva::inpaint::patchmatch
