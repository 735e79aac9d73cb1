#pragma once
// The HDR merge of one exposure bracket: the frames ordered from the darkest to the brightest,
// the middle one the reference, the others optionally aligned onto its grid, their exposures
// measured from the pixels, ghosts found, and all blended into one linear radiance image in
// the reference's exposure scale, with what the linear DNG of the result is written from.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "zorva/merge/error.h"
#include "zorva/merge/results.h"

namespace zorva::merge::hdr {

using merge::Deghost;

// A stage text and the fraction of the merge done; false cancels it.
using Progress = std::function<bool(std::string_view stage, float fraction)>;

struct HdrOptions {
    bool align = true;  // align the frames to the reference and resample them onto its grid
    Deghost deghost = Deghost::None;
    friend bool operator==(const HdrOptions&, const HdrOptions&) = default;
};

// What a deghosting level sets: the dilation radius factor and the ghost threshold (natural
// log units) of the ghost maps.
struct GhostLevel {
    unsigned radius_factor = 0;
    float threshold = 0;
};
// None for Deghost::None.
std::optional<GhostLevel> ghost_level(Deghost level);

struct HdrResult {
    raster::RgbImage image;        // linear radiance in the reference's scale; may exceed 1
    raster::Plane ghost_mask;      // 0..1 per pixel when deghosting ran, else 0 × 0
    FrameColor color;              // the reference's, its as-shot white from `consensus`
    meta::Metadata meta;           // the reference's
    std::vector<raw::opcodes::Opcode> opcodes;  // the reference's
    double baseline_exposure = 0;  // the reference's
    bool is_raw = false;
    base::Orientation orientation = base::Orientation::Normal;  // shared by all frames, else upright
    std::uint64_t reference = 0;   // input index of the reference frame
    std::vector<double> ev;        // input order; exposure relative to the reference in EV
    std::optional<std::vector<double>> ev_exif;  // input order; from the metadata exposures
    std::vector<Alignment> alignments;           // input order
    std::optional<std::array<float, 3>> consensus;
};

// The merge; the frames are released whichever way it returns. Reports its stages through
// `progress` from the calling thread and spreads its work over the worker pool; the result
// does not depend on how the work was scheduled.
std::expected<HdrResult, MergeError> merge_hdr(std::vector<Frame> frames, HdrOptions options, const Progress& progress);

}  // namespace zorva::merge::hdr
