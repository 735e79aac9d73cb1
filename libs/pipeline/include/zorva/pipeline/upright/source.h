#pragma once
// Automatic upright measures the photo itself once: a small lens-corrected luminance
// picture of the decoded source is analysed for line segments and vanishing points, and
// the analysis is cached per source pixels, orientation and optics (the last 8 sources).
// resolve() stores the solution in the settings, so that every later frame reads it.

#include <cstdint>
#include <memory>
#include <optional>

#include "zorva/develop/settings/embedded_lens.h"
#include "zorva/develop/settings/geometry.h"
#include "zorva/geom/homography.h"
#include "zorva/pipeline/upright/analysis.h"
#include "zorva/raster/image.h"

namespace zorva::develop::settings {
struct DevelopSettings;
}

namespace zorva::pipeline::upright {

using develop::settings::DevelopSettings;
using develop::settings::EmbeddedLens;
using develop::settings::Upright;

// The analysis of the source under its orientation and optics; crop and geometry play no part.
Analysis analyze_source(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                        const DevelopSettings& settings);

// The settings with the solved transform of their automatic mode stored in them; the same
// settings (nothing copied) when the mode is "off" or "guided", a transform is already
// stored, or the geometry section is off.
std::shared_ptr<const DevelopSettings> resolve(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                                               const std::shared_ptr<const DevelopSettings>& settings);

// The transform an automatic mode would give; the identity for "off" and "guided".
geom::homography::Homography auto_transform(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                                            const DevelopSettings& settings, Upright mode);

// The level angle (the correction, as level_angle gives it) of the source.
std::optional<double> level_degrees(const raster::RgbImage& source, const std::optional<EmbeddedLens>& lens,
                                    const DevelopSettings& settings);

// How many source analyses have been computed rather than taken from the cache (for tests).
std::uint64_t source_analyses();

}  // namespace zorva::pipeline::upright
