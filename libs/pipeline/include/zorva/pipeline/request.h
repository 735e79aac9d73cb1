#pragma once
// What a caller asks of one render: the output size, an optional window of it, the kind of
// output and its colour space, the screen's space, soft proofing, a diagnostic overlay and
// the LUT profiles the settings may name.

#include <cstdint>
#include <optional>

#include "zorva/pipeline/lut.h"
#include "zorva/pipeline/output.h"
#include "zorva/pipeline/proof.h"
#include "zorva/pipeline/visualize.h"

namespace zorva::pipeline {

// A rectangle of output pixels.
struct PixelWindow {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;

    // Fitted to an image of width × height: the corner moved inside (the last row or column
    // at most), the size cut to what is left; a zero width or height becomes 1, and an empty
    // image still gets one pixel at (0, 0).
    PixelWindow clamped(std::uint64_t image_width, std::uint64_t image_height) const noexcept;

    friend bool operator==(const PixelWindow&, const PixelWindow&) = default;
};

enum class OutputKind : std::uint8_t {
    Rgba8 = 0,      // display RGBA8 through the display finish
    Deep16 = 1,     // deep output, 16-bit channels
    DeepFloat = 2,  // deep output, float channels
    DeepHdr = 3,    // deep float output rendered without the SDR rendition
};

struct RenderRequest {
    std::optional<PixelWindow> window;  // only this part of the output, in output pixels
    std::optional<output::DisplaySpace> display;
    std::optional<output::Proof> proof;
    visualize::Overlay overlay;
    // Where a "lut:" profile of the settings is found; none: such a profile renders as none.
    lut::SharedLutSet luts;
    std::uint64_t width = 0;  // requested before fitting to the crop's aspect
    std::uint64_t height = 0;
    // Full quality: uncapped plane radii, and planes made under other noise-reduction
    // settings are never reused.
    bool exact = false;
    bool crop = true;  // false shows the whole uncropped frame
    OutputKind kind = OutputKind::Rgba8;
    // For the deep kinds, whether the result carries the 8-bit copy as well (the histogram is
    // the same either way): a caller that reads only the deep samples is spared its memory.
    bool picture = true;
    output::OutputSpace space = output::OutputSpace::Srgb;
    // Whether the render job stores the finished picture in the preview cache; carried for
    // the job so that it hands this record over unchanged. The pipeline never reads it.
    bool store = false;

    friend bool operator==(const RenderRequest&, const RenderRequest&) = default;
};

}  // namespace zorva::pipeline
