#pragma once
// Registration of a panorama's frames: small grey working images and their corner features,
// the pairs that overlap, first cameras for the largest connected set, their joint
// refinement and levelling. The first stage of a stitch.

#include <expected>
#include <span>
#include <vector>

#include "zorva/merge/error.h"
#include "zorva/merge/pano/camera.h"
#include "zorva/merge/results.h"

namespace zorva::merge::pano {

struct Registration {
    camera::Cameras cameras;  // one per frame; none for frames that could not be placed
    double rms_px = 0;        // of the adjusted cameras
};

// Each frame's width and height, for the camera and projection functions.
std::vector<camera::FrameSize> frame_sizes(std::span<const Frame> frames);

inline constexpr std::string_view NO_OVERLAP = "the photos don't overlap enough to be stitched";

// Reports "Matching" at 0.2 and "Aligning" at 0.3 and 0.35, from the calling thread; a false
// answer ends it with MergeError::Cancelled. Fewer than two connected frames fail with
// NO_OVERLAP as a stitch error. The same frames give bit-identical cameras on any number of
// threads.
std::expected<Registration, MergeError> register_frames(std::span<const Frame> frames, const Progress& progress);

}  // namespace zorva::merge::pano
