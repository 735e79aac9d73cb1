#pragma once
// PatchMatch image completion: a hole in a multi-channel float image is filled with texture
// from the rest of the image. An image pyramid is built down to where the hole is small; the
// coarsest level starts from the membrane fill, and every level, coarse to fine, alternates a
// PatchMatch search of (2r+1)x(2r+1) patches with a weighted vote that rebuilds the hole.
// Random choices come from seeded SplitMix64 states and the parallel units each write their
// own output, so a seed gives the same result whatever the number of threads.
//
// Buffers and masks as in membrane.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace zorva::inpaint::patchmatch {

// The published SplitMix64 step: adds the golden-ratio increment to `state` and returns the
// finaliser of the new state.
inline std::uint64_t splitmix64(std::uint64_t& state) noexcept {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Answers true when the work is to stop; called from the calling thread and from workers.
using CancelFn = std::function<bool()>;

// The centre of the source patch matched to a pixel's patch.
struct Match {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

// One pyramid level's search and vote. The masks are owned; the working image, the hole mask
// and the cancel predicate are borrowed for the Solver's lifetime.
class Solver {
public:
    // source_ok, active: one byte per pixel. sources: the source_ok pixels in row-major order,
    // never empty. radius at least 1.
    Solver(std::vector<std::uint8_t> source_ok, std::vector<Match> sources, std::vector<std::uint8_t> active,
           std::span<float> image, std::span<const std::uint8_t> hole, const CancelFn& cancel, std::size_t width,
           std::size_t height, std::size_t channels, std::int32_t radius);
    // The predicate is borrowed: a temporary one (a lambda turned into a CancelFn on the way)
    // would be gone before the first pass.
    Solver(std::vector<std::uint8_t>, std::vector<Match>, std::vector<std::uint8_t>, std::span<float>,
           std::span<const std::uint8_t>, CancelFn&&, std::size_t, std::size_t, std::size_t, std::int32_t) = delete;

    // Mean squared difference per sample between the patch at (x, y), clipped to the level,
    // and the source patch at (sx, sy); +inf once the partial sum after a patch row shows it
    // is above `bound`.
    float dist(std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy, float bound) const;

    // One pass of propagation and random search over the active pixels, in 16-row bands;
    // reverse order when `pass` is odd.
    void patchmatch(std::span<Match> field, std::span<float> distances, std::int32_t search_radius,
                    std::uint64_t seed_base, std::size_t pass) const;

    // Rewrites every hole pixel from the matches of its active neighbours.
    void vote(std::span<const Match> field, std::span<const float> distances) const;

    std::span<const std::uint8_t> source_ok() const { return source_ok_; }
    std::span<const Match> sources() const { return sources_; }
    std::span<const std::uint8_t> active() const { return active_; }

private:
    void run_band(std::size_t band, std::span<Match> field, std::span<float> distances, std::int32_t search_radius,
                  std::uint64_t seed_base, std::size_t pass) const;
    void vote_row(std::size_t y, float two_sigma2, std::span<const Match> field, std::span<const float> distances,
                  std::span<float> out) const;

    std::vector<std::uint8_t> source_ok_;
    std::vector<Match> sources_;
    std::vector<std::uint8_t> active_;
    std::span<float> image_;
    std::span<const std::uint8_t> hole_;
    const CancelFn& cancel_;
    std::size_t width_;
    std::size_t height_;
    std::size_t channels_;
    std::int32_t radius_;
    // The hole pixels in row-major order and where each row's begin in that list.
    std::vector<std::size_t> hole_pixels_;
    std::vector<std::size_t> hole_row_begin_;
};

// The tuning of a completion. Spot heal and clone uses {3, 8, 2, 2, 96, 1}.
struct Params {
    std::uint64_t patch_radius = 3;       // below 1 counts as 1
    std::uint64_t coarse_iterations = 8;  // halved per level towards the finest
    std::uint64_t min_iterations = 2;     // lower bound on every finer level
    std::uint64_t passes = 2;             // PatchMatch passes per iteration
    std::uint64_t max_full_extent = 96;   // finer levels with a larger hole get one quick refinement
    std::uint64_t seed = 1;
};

enum class Status : std::uint8_t { Completed, NoResult, Cancelled };

struct Outcome {
    Status status = Status::NoResult;
    std::vector<float> pixels;  // the completed image (Completed only)
};

// Completion with a cancel predicate; nothing partial is returned once it answers true.
// Known pixels of a completed image equal the input bit for bit.
Outcome complete_with(std::size_t width, std::size_t height, std::size_t channels, std::span<const float> pixels,
                      std::span<const std::uint8_t> hole, const Params& params, const CancelFn& cancel);

// complete_with without cancelling; no result for bad sizes or when no whole patch is free of
// the hole at full size.
std::optional<std::vector<float>> complete(std::size_t width, std::size_t height, std::size_t channels,
                                           std::span<const float> pixels, std::span<const std::uint8_t> hole,
                                           const Params& params);

}  // namespace zorva::inpaint::patchmatch
