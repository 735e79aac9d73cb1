#pragma once
// The learned mask shapes (subject, sky, background, object, prompt, people): rendered from
// the photo's 8-bit segmentation mattes when it has fitting ones, else from the logit grids
// stored in the shape, else from the built-in subject and sky estimates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "zorva/develop/mask_shape.h"
#include "zorva/develop/segmask.h"
#include "zorva/geom/point.h"
#include "zorva/pipeline/geometry/frame.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::masks {

using develop::segmask::SegMask;
using develop::settings::MaskShape;
using geometry::Frame;
using raster::Matte8;
using raster::Plane;
using raster::RgbImage;

// What a segmentation plane covers.
enum class MatteKind : std::uint8_t { Sky = 0, Person = 1, Skin = 2, Hair = 3, Teeth = 4, Glasses = 5 };

// A photo's segmentation planes, one byte per pixel (255 fully covered) in the photo's stored,
// unoriented grid; planes may differ in size from each other and from the photo. Built once
// per photo, then shared read-only by its renders.
class Mattes {
public:
    // Appends the plane; one with a zero side is dropped.
    void push(MatteKind kind, Matte8 plane);
    // The bytes of all planes, for the memory budget of whoever holds the set.
    std::size_t bytes() const;
    bool empty() const { return planes_.empty(); }

    // In set order, every plane whose kind is listed.
    std::vector<const Matte8*> of(std::span<const MatteKind> kinds) const;
    // The planes a shape renders from (possibly none).
    static std::vector<const Matte8*> for_shape(const MaskShape& shape, const Mattes& mattes);

    const std::vector<std::pair<MatteKind, Matte8>>& planes() const { return planes_; }

private:
    std::vector<std::pair<MatteKind, Matte8>> planes_;
};

// A decoded stored segmentation: side² logits over a rectangle of the oriented picture.
struct SegGrid {
    std::vector<float> logits;
    std::uint32_t side = 0;
    geom::Rect bounds;

    // None when the grid or its rectangle cannot be used.
    static std::optional<SegGrid> of(const SegMask& mask);
    // The bilinear logit at a normalised point; outside the rectangle the border cells.
    float logit(double u, double v) const;
};

// Means of k × k blocks (clipped at the right and bottom edges), on the 0..255 scale.
Plane box_down(const Matte8& plane, std::size_t k);

// The bilinear sample of a plane at (x, y) with pixel centres at +0.5, edges repeated.
float bilinear(const Plane& plane, float x, float y);

// How many matte pixels are averaged per reduced pixel: 1 below 2 matte pixels per output
// pixel, else their number held to 64.
std::size_t matte_reduction(double matte_px_per_out_px);

// The stored segmentation of a shape (main grid, up to four detail grids, edge −100..100)
// rendered into `plane` (W × H).
void seg_alpha(const std::optional<SegMask>& seg, std::span<const SegMask> detail, const Frame& frame,
               std::uint32_t out_w, std::uint32_t out_h, Plane& plane, double edge);

// The maxima of the chosen mattes over the output, through the frame (and its lens warp).
Plane matte_alpha(std::span<const Matte8* const> mattes, const Frame& frame, std::uint32_t out_w,
                  std::uint32_t out_h);

// The built-in estimates from the picture itself, when nothing better exists.
Plane subject_estimate(const Frame& frame, std::uint32_t out_w, std::uint32_t out_h, const Plane& log_l);
Plane sky_estimate(const Frame& frame, std::uint32_t out_w, std::uint32_t out_h, const RgbImage& image,
                   const Plane& log_l, float exposure);

// The learned kinds' branch of shape_alpha; other kinds give an all-zero plane.
Plane learned_alpha(const MaskShape& shape, const Frame& frame, std::uint32_t out_w, std::uint32_t out_h,
                    const RgbImage& image, const Plane& log_l, const Mattes* mattes, float exposure);

}  // namespace zorva::pipeline::masks
