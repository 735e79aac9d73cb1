#pragma once
// White balance in the linear stage. The source reaches the pipeline balanced for its
// as-shot white; the document's "wb" section chooses another white, and the change becomes
// one 3 × 3 matrix in the working space (linear Rec. 2020). The develop panel shows the
// effective values, the develop commands move old documents to the kelvin scale, and the
// GPU path takes the same matrix.
//
// A source that is not raw, or whose white balance is relative, uses the document's
// temperature and tint as given; the lighting presets apply to absolute raw sources only.
// Tints are in the units of color::temp_tint_to_xy (tint/3000 along the locus normal).

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "zorva/color/cct.h"
#include "zorva/color/matrix.h"
#include "zorva/develop/document.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline {
struct SourceInfo;
}

namespace zorva::pipeline::local {

using develop::settings::DevelopSettings;

// The temperature and tint a render of this source uses.
color::TempTint effective_wb(const SourceInfo& source, const DevelopSettings& settings);

// The white a legacy-scale (temp, tint) means: (6500, 0) is the as-shot white (at, an), and
// other values move it by the same Bradford cone ratios as they move from 6500 K, tint 0.
// None when an input is not finite or the result is not a usable chromaticity.
std::optional<color::Xy> legacy_white(double temp, double tint, double as_shot_temp, double as_shot_tint);

// Rewrites the document's white balance in the kelvin scale where the source allows it; a
// relative source only gets the legacy scale.
void normalize_wb(DevelopSettings& settings, const SourceInfo& source);

// The working-space re-balancing matrix; none when the effective white is the as-shot one
// (within 1e-6). Through the camera's own colour data when the source is an absolute raw
// with camera colour; otherwise by Bradford adaptation, keeping the luminance of (1, 1, 1).
std::optional<color::Mat3f> wb_matrix_for(const SourceInfo& source, const DevelopSettings& settings);

// Every pixel c becomes max(M·c·gain, 0) per channel (M left out when none); NaN becomes 0.
void wb_gain(raster::RgbImage& image, const std::optional<color::Mat3f>& matrix, float gain);

// wb_gain's step over rows, for a pass that makes the rows and balances each as it goes.
class WbGainRows {
public:
    WbGainRows(const std::optional<color::Mat3f>& matrix, float gain);
    // n pixels of `in` balanced into `out` (which may be `in`).
    void operator()(const raster::Rgb* in, raster::Rgb* out, std::size_t n) const;
    void operator()(std::span<raster::Rgb> row) const { (*this)(row.data(), row.data(), row.size()); }

private:
    std::array<float, 9> m_;
    float gain_;
    bool with_matrix_;
};

// wb_gain of a copy of `from`, the copy and the balance made in one pass: the same values.
raster::RgbImage wb_gained(const raster::RgbImage& from, const std::optional<color::Mat3f>& matrix, float gain);

}  // namespace zorva::pipeline::local
