#pragma once
// A raw photo's demosaiced camera RGB turned into the linear Rec. 2020 working space, once,
// before the render pipeline: white-balance gains, the camera-to-working matrix, the DNG
// profile's tables, an exposure gain and a fitted camera look. And where the as-shot white
// of a camera without a colour matrix of its own comes from.

#include <array>
#include <memory>
#include <optional>

#include "zorva/color/matrix.h"
#include "zorva/meta/metadata.h"
#include "zorva/raster/image.h"
#include "zorva/raw/color_data.h"
#include "zorva/raw/profile.h"
#include "zorva/raw/raw_image.h"

namespace zorva::raw::spectral {
struct Camera;
}
namespace zorva::looks {
class HueSat;
}

namespace zorva::engine::files {

struct CameraColourModel {
    color::Mat3 matrix = color::Mat3::identity();  // camera RGB after the gains -> working RGB
    std::shared_ptr<const raw::profile::ProfileTables> profile;
    std::shared_ptr<const looks::HueSat> look;  // only with a table
    std::array<float, 3> gains{1, 1, 1};
    float exposure = 1;

    // One camera pixel through the model, `m` being `matrix` narrowed to 32 bits.
    std::array<float, 3> pixel(const color::Mat3f& m, const std::array<float, 3>& rgb) const noexcept;
    // Every pixel in place, rows in parallel. Without profile tables but with a look, rows go
    // 16 pixels at a time; the result equals `pixel`'s.
    void apply(raster::RgbImage& image) const;
    // The 16-lane route over one row.
    void apply_row_lanes(const color::Mat3f& m, std::span<raster::Rgb> row) const noexcept;
};

// Where the as-shot white of a raw camera comes from when the file has no colour matrix.
struct WbScaleOf {
    std::optional<color::Xy> white;
    const raw::spectral::Camera* spectral = nullptr;
    bool has_matrix = false;
    bool no_white = false;   // no as-shot white can be derived at all
    bool from_table = false;  // `white` came from a built-in table (it may still be empty)

    static WbScaleOf of(raw::RawFormat format, const raw::ColorData& colour,
                        const std::optional<std::array<float, 3>>& multipliers, const meta::Metadata& metadata);
};

}  // namespace zorva::engine::files
