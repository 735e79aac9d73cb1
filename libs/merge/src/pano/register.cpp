/*
 * Works out where each photo was pointing. Features are found on a reduced, evenly exposed copy of
 * every frame, matched between frames, and the largest group of connected frames is kept. Starting
 * cameras for that group are then refined together and levelled. Arrays are indexed by frame
 * number from start to end, so a frame outside the group keeps its slot. The progress callback is
 * asked between stages and can end the run.
 */
#include "zorva/merge/pano/register.h"

#include <cmath>

#include "zorva/base/parallel.h"
#include "zorva/merge/align.h"
#include "zorva/merge/features.h"

namespace zorva::merge::pano {
namespace {

constexpr std::size_t WORK_SIDE = 1000;
constexpr std::size_t FEATURE_BUDGET = 1200;
constexpr std::size_t OBSERVATIONS_PER_PAIR = 60;
constexpr float TARGET_MEDIAN = 0.18f;

struct Prepared {
    features::Features features;
    double scale = 1;
};

Prepared prepare(const Frame& frame) {
    const float m = align::median_luma(frame.image, frame.clip);
    // Scales the frame so that its median lands on TARGET_MEDIAN, which brings dark and bright
    // exposures to a similar level before detection: a median of 0.02 gives a gain of 9. The lower
    // limit avoids dividing by zero, and NaN needs its own test because max would return it.
    const float gain = TARGET_MEDIAN / (std::isnan(m) ? 1e-6f : std::max(m, 1e-6f));
    auto work = align::work_image(frame.image, WORK_SIDE, gain);
    return {features::detect(work.image, FEATURE_BUDGET), work.scale};
}

}  // namespace

std::vector<camera::FrameSize> frame_sizes(std::span<const Frame> frames) {
    std::vector<camera::FrameSize> sizes(frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) sizes[k] = {frames[k].image.width(), frames[k].image.height()};
    return sizes;
}

std::expected<Registration, MergeError> register_frames(std::span<const Frame> frames, const Progress& progress) {
    // A missing callback counts as consent to go on.
    auto go_on = [&progress](float fraction, std::string_view stage) { return !progress || progress(fraction, stage); };

    std::vector<Prepared> prepared(frames.size());
    // Each task writes only its own slot, so the tasks need no lock.
    base::par_for(frames.size(), [&](std::size_t k) { prepared[k] = prepare(frames[k]); });

    if (!go_on(0.2f, "Matching")) return std::unexpected(MergeError::cancelled());
    std::vector<features::Features> found(frames.size());
    std::vector<double> scales(frames.size());
    // Splits the results into two arrays with the same index, the form match_pairs takes.
    for (std::size_t k = 0; k < frames.size(); ++k) {
        found[k] = std::move(prepared[k].features);
        scales[k] = prepared[k].scale;
    }
    prepared.clear();
    const auto pairs = camera::match_pairs(found, scales);
    found.clear();
    const auto component = camera::largest_component(frames.size(), pairs);
    // A panorama needs at least two connected frames.
    if (component.size() < 2) return std::unexpected(MergeError::stitch(std::string(NO_OVERLAP)));

    if (!go_on(0.3f, "Aligning")) return std::unexpected(MergeError::cancelled());
    const auto sizes = frame_sizes(frames);
    const double focal = camera::initial_focal(component, sizes, pairs, frames[component.front()].meta.focal_length_35mm);
    auto cameras = camera::initial_cameras(component, sizes, pairs, focal);
    // The anchor is the first frame of the group that has a camera; the front of the group is only
    // the fallback.
    std::size_t anchor = component.front();
    for (const std::size_t k : component)
        if (cameras[k]) {
            anchor = k;
            break;
        }

    if (!go_on(0.35f, "Aligning")) return std::unexpected(MergeError::cancelled());
    auto adjusted = camera::bundle_adjust(cameras, pairs, anchor, OBSERVATIONS_PER_PAIR);
    camera::straighten(adjusted.cameras);
    return Registration{std::move(adjusted.cameras), adjusted.rms_after};
}

}  // namespace zorva::merge::pano
