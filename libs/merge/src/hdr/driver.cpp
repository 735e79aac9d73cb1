// merge_hdr: checks, exposure analysis and ordering, alignment, exposure normalisation,
// deghosting, the weighted merge and the result in input order.

#include <algorithm>
#include <cmath>

#include "zorva/base/large_pages_scope.h"
#include "zorva/base/parallel.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"
#include "zorva/merge/hdr.h"
#include "zorva/merge/hdr_steps.h"
#include "zorva/merge/order.h"
#include "zorva/raster/par_rows.h"

namespace zorva::merge::hdr {
namespace {

constexpr std::string_view SAME_SIZE = "HDR merge needs photos of the same size";
constexpr std::string_view LOST_FRAME = "HDR merge lost a frame while ordering them";
constexpr std::size_t CONTENT_STRIDE = 997;
constexpr std::size_t WORK_SIDE = 1200;
constexpr std::size_t MOST_FEATURES = 1500;
constexpr float TINY_LUMA = 0.000001f;
// A bracket whose metadata exposures spread less than this (EV) is ordered by its pixels.
constexpr double METADATA_SPREAD = 0.1;

// Needs at least one frame. Zero-sized pictures are refused as well, so later stages can rely on
// having pixels.
bool same_size(std::span<const Frame> frames) {
    const std::size_t w = frames[0].image.width(), h = frames[0].image.height();
    if (w == 0 || h == 0) return false;
    return std::ranges::all_of(frames, [&](const Frame& f) { return f.image.width() == w && f.image.height() == h; });
}

std::optional<std::vector<double>> metadata_exposures(std::span<const Frame> frames) {
    std::vector<double> out;
    out.reserve(frames.size());
    for (const auto& f : frames) {
        // One frame without exposure voids the list for all, since metadata and pixel estimates
        // cannot be mixed on one scale.
        if (!f.exposure) return std::nullopt;
        out.push_back(*f.exposure);
    }
    return out;
}

bool spread(const std::optional<std::vector<double>>& exposures) {
    if (!exposures) return false;
    // Each value is compared with the first one only: 10.0 and 10.05 count as no spread, 10.0 and
    // 11.0 do. An empty list gives false without reading its front.
    return std::ranges::any_of(*exposures, [&](double v) { return std::fabs(v - exposures->front()) > METADATA_SPREAD; });
}

// A cheap fingerprint from every 997th pixel, used to break ties in ordering. The unequal channel
// weights tell apart pictures whose channels are merely swapped.
double content_key(const raster::RgbImage& image) {
    double sum = 0;
    const auto pixels = image.pixels();
    for (std::size_t p = 0; p < pixels.size(); p += CONTENT_STRIDE)
        sum += static_cast<double>(pixels[p].r) + 2.0 * static_cast<double>(pixels[p].g) +
               3.0 * static_cast<double>(pixels[p].b);
    return sum;
}

template <class T>
std::vector<T> reordered(const std::vector<T>& values, std::span<const std::size_t> perm) {
    std::vector<T> out;
    out.reserve(perm.size());
    // Position k of the result takes the value at input index perm[k], the same convention as in
    // order_frames.
    for (const std::size_t i : perm) out.push_back(values[i]);
    return out;
}

struct Ordered {
    std::vector<std::size_t> perm;
    std::vector<Frame> frames;
};

// Sorts from darkest to brightest by level, then median luma, then content key, so the outcome
// rarely depends on input order; full ties keep it. The frames are moved out, and the caller's
// vector is left empty.
std::expected<Ordered, MergeError> order_frames(std::vector<Frame>& frames, const std::vector<double>& level,
                                                const std::vector<float>& luma, const std::vector<double>& key) {
    const std::size_t n = frames.size();
    Ordered out;
    out.perm.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.perm[i] = i;
    std::ranges::stable_sort(out.perm, [&](std::size_t a, std::size_t b) {
        if (total_less(level[a], level[b])) return true;
        if (total_less(level[b], level[a])) return false;
        if (total_less(luma[a], luma[b])) return true;
        if (total_less(luma[b], luma[a])) return false;
        return total_less(key[a], key[b]);
    });
    std::vector<bool> taken(n, false);
    out.frames.reserve(n);
    for (const std::size_t i : out.perm) {
        // A frame moved twice would come out empty the second time, so repeats are skipped and the
        // count check below turns any shortfall into an error.
        if (i >= n || taken[i]) continue;
        taken[i] = true;
        out.frames.push_back(std::move(frames[i]));
    }
    frames.clear();
    if (out.frames.size() < n) return std::unexpected(MergeError::hdr(std::string(LOST_FRAME)));
    return out;
}

// Aligns every frame other than r to it and resamples the aligned ones onto its grid.
bool align_frames(std::vector<Frame>& frames, std::size_t r, const std::vector<float>& luma,
                  const std::optional<std::vector<double>>& metadata, const std::vector<double>& level,
                  std::vector<Alignment>& alignments, std::vector<Coverage>& covered, const Progress& progress) {
    const std::size_t n = frames.size();
    const std::size_t w = frames[0].image.width(), h = frames[0].image.height();
    // A false return from this function means the progress callback asked to stop, and merge_hdr
    // reports that as cancelled.
    if (!progress("Aligning", 0.05f)) return false;
    // Brings the reference's median to 0.18 for feature detection: a luma of 0.09 gives a gain of
    // 2. The floor avoids dividing by zero on a black frame.
    const float gain = 0.18f / (luma[r] > TINY_LUMA ? luma[r] : TINY_LUMA);
    std::vector<float> brightness(n, 1.0f);
    const bool by_metadata = spread(metadata);
    for (std::size_t i = 0; i < n; ++i) {
        if (i == r) continue;
        // Levels are in stops, so a frame two stops darker than the reference gets exp2(2) = 4.
        // When metadata shows no spread, the ratio of median lumas takes its place. Either way the
        // working images end up about equally bright, which lets features match across exposures.
        brightness[i] = by_metadata ? static_cast<float>(std::exp2(level[r] - level[i]))
                                    : luma[r] / std::max(luma[i], TINY_LUMA);
    }
    std::vector<features::Features> found(n);
    std::vector<double> scale(n, 1.0);
    base::par_for(n, [&](std::size_t i) {
        // The scratch of fitting a frame into the working image goes back to the system: it is
        // not needed again while the merge holds its frames.
        const base::KeepNoLargeBuffers scratch_goes;
        auto work = align::work_image(frames[i].image, WORK_SIDE, gain * brightness[i]);
        found[i] = features::detect(work.image, MOST_FEATURES);
        scale[i] = work.scale;
    });
    if (!progress("Aligning", 0.25f)) return false;
    // A separate pass, because each pair needs the reference's features and those are complete
    // only once the first loop has ended.
    base::par_for(n, [&](std::size_t i) {
        if (i != r) alignments[i] = align::align_pair(found[r], found[i], w, h, i + 1, scale[i]);
    });
    if (!progress("Resampling", 0.35f)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // A frame that needs no movement is not resampled, which spares its sharpness. Its
        // coverage stays empty, and that is read as fully covered.
        if (i == r || alignments[i].model == "identity") continue;
        auto warped = align::warp(frames[i].image, alignments[i].transform);
        // Frames are warped one after another, so at most one warped picture is waiting to replace
        // its original.
        frames[i].image = std::move(warped.image);
        covered[i] = std::move(warped.covered);
    }
    return true;
}

}  // namespace

// Stronger levels widen the radius and lower the threshold. Thresholds are natural logarithms of a
// brightness ratio: 1.0 is a factor of about 2.7, 0.35 one of about 1.4. None yields no value, and
// merge_hdr then skips the maps.
std::optional<GhostLevel> ghost_level(Deghost level) {
    switch (level) {
        case Deghost::Low: return GhostLevel{2, 1.0f};
        case Deghost::Medium: return GhostLevel{3, 0.6f};
        case Deghost::High: return GhostLevel{5, 0.35f};
        case Deghost::None: break;
    }
    return std::nullopt;
}

std::expected<HdrResult, MergeError> merge_hdr(std::vector<Frame> input, HdrOptions options, const Progress& progress) {
    // What the merge gives back (a replaced frame image, the scratch of its stages) goes back
    // to the system at once rather than into the process's cache of large buffers: the frames
    // stay in memory throughout, and the merge never holds both a frame and its replacement.
    const base::KeepNoLargeBuffers given_back;
    const std::size_t n = input.size();
    // Comes first because same_size and the orientation test both read input[0].
    if (n < 2) return std::unexpected(MergeError(MergeError::TooFewPhotos{n, 2}));
    const auto cancelled = [] { return std::unexpected(MergeError::cancelled()); };
    if (!same_size(input)) return std::unexpected(MergeError::hdr(std::string(SAME_SIZE)));
    // Frames sharing one orientation are merged unturned and the result carries that orientation.
    // Only a mixed set has its pixels turned, which also drops the opcodes of the turned frames.
    const bool turned = std::ranges::any_of(input, [&](const Frame& f) { return f.orientation != input[0].orientation; });
    if (turned) {
        for (auto& f : input) f.orient();
        // Sizes can part after turning: two 6000 by 4000 files no longer match once one has been
        // turned by 90 degrees.
        if (!same_size(input)) return std::unexpected(MergeError::hdr(std::string(SAME_SIZE)));
    }
    if (!progress("Analysing exposures", 0.02f)) return cancelled();

    // Exposure analysis, in input order.
    auto metadata = metadata_exposures(input);
    std::vector<float> luma(n);
    std::vector<double> key(n);
    base::par_for(n, [&](std::size_t i) {
        luma[i] = align::median_luma(input[i].image, input[i].clip);
        key[i] = content_key(input[i].image);
    });
    // Levels are in stops from either source. A black frame has a luma of 0 and so a level of
    // minus infinity.
    std::vector<double> level(n);
    const bool by_metadata = spread(metadata);
    for (std::size_t i = 0; i < n; ++i)
        level[i] = by_metadata ? (*metadata)[i] : std::log2(static_cast<double>(luma[i]));

    // Empties input, so everything that needs input order has to be computed before this call.
    auto ordered = order_frames(input, level, luma, key);
    if (!ordered) return std::unexpected(std::move(ordered.error()));
    const std::vector<std::size_t> perm = std::move(ordered->perm);
    std::vector<Frame> frames = std::move(ordered->frames);
    // From here on indices are sorted positions, so every per-frame list is rearranged by the same
    // permutation to stay in step with frames.
    if (metadata) metadata = reordered(*metadata, perm);
    luma = reordered(luma, perm);
    level = reordered(level, perm);
    // The middle frame serves as reference: index 1 of 3, or the brighter of the middle two with
    // 4.
    const std::size_t r = n / 2;
    const std::size_t w = frames[0].image.width(), h = frames[0].image.height();

    std::vector<Alignment> alignments(n);
    std::vector<Coverage> covered(n);
    // With alignment off, the alignments keep their defaults and the coverages stay empty, which
    // stands for full frames.
    if (options.align && !align_frames(frames, r, luma, metadata, level, alignments, covered, progress))
        return cancelled();

    if (!progress("Normalising exposures", 0.45f)) return cancelled();
    const auto exposures = normalise_exposures(frames, covered, luma, metadata, r);

    if (!progress("Deghosting", 0.55f)) return cancelled();
    std::optional<GhostMaps> ghosts;
    if (const auto ghost = ghost_level(options.deghost)) {
        // The frames are already sorted by brightness, so the order handed over is simply 0 to n -
        // 1.
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        ghosts = deghost_maps(frames, covered, exposures.relative, order, r, ghost->radius_factor, ghost->threshold);
    }

    if (!progress("Merging", 0.70f)) return cancelled();
    HdrResult result;
    {
        // The enclosing block frees the saturation planes before the full-size ghost mask is
        // allocated.
        std::vector<SaturationPlane> planes(n);
        base::par_for(n, [&](std::size_t i) { planes[i] = saturation(frames[i].image); });
        // Every pixel is written by its row.
        result.image = raster::RgbImage(w, h, raster::PixelVec<raster::Rgb>(w * h));
        // The map pointer is null when deghosting is off.
        const MergeInputs in{frames, covered, exposures.relative, planes, r, ghosts ? &*ghosts : nullptr};
        raster::par_rows(result.image.pixels(), w,
                         [&](std::size_t y, std::span<raster::Rgb> row) { merge_row(in, y, row); });
    }

    if (!progress("Merging", 0.92f)) return cancelled();
    if (ghosts) {
        result.ghost_mask = ghost_mask_plane(*ghosts, r, w, h);
        // The maps have served both the merge and the mask, so their memory is released before the
        // result is assembled.
        ghosts.reset();
    }

    result.ev.assign(n, 0.0);
    result.alignments.assign(n, Alignment{});
    if (metadata) result.ev_exif = std::vector<double>(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        // Scatters sorted results back to input positions: with perm {2, 0, 1}, the darkest
        // frame's value at k = 0 lands in slot 2.
        result.ev[perm[k]] = exposures.ev[k];
        result.alignments[perm[k]] = alignments[k];
        // Metadata exposures are reported as differences from the reference, whose own entry is
        // therefore 0.
        if (metadata) (*result.ev_exif)[perm[k]] = (*metadata)[k] - (*metadata)[r];
    }
    result.consensus = frame::consensus_multipliers(frames);
    const Frame& ref = frames[r];
    result.color = ref.color;
    // Replaces the reference's white balance with the median over the frames; colour that is not
    // raw is left alone by the setter.
    if (result.consensus) result.color.set_as_shot_multipliers(*result.consensus);
    result.meta = ref.meta;
    result.opcodes = ref.opcodes;
    result.baseline_exposure = ref.baseline_exposure;
    result.is_raw = ref.is_raw;
    result.orientation = ref.orientation;
    // Translated back, so the caller gets the reference's index in the input rather than its
    // sorted position.
    result.reference = perm[r];
    return result;
}

}  // namespace zorva::merge::hdr
