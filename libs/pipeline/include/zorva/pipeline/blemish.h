// Skin blemishes: small spots darker or redder than the skin around them, inside the faces of
// a finished picture, away from the eyes, brows, nose and mouth; found for the spot commands.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "zorva/geom/point.h"
#include "zorva/raster/image.h"

namespace zorva::pipeline::blemish {

// One face in fractions of the picture's width and height.
struct FaceBox {
    // The face detector's order: the two eye centres, the nose tip, the two mouth corners.
    std::array<geom::Point, 5> landmarks;
    geom::Rect rect;  // (x0, y0) top left, (x1, y1) bottom right
    friend bool operator==(const FaceBox&, const FaceBox&) = default;
};

struct Blemish {
    std::size_t face = 0;  // index into the faces given to detect
    double x = 0;          // centre, fraction of the picture width
    double y = 0;          // centre, fraction of the picture height
    double radius = 0;     // fraction of the picture's long side
    float strength = 0;    // the largest darkening or reddening inside the blemish
    friend bool operator==(const Blemish&, const Blemish&) = default;
};

// The blemishes of a display-encoded picture (alpha ignored): faces in the order given, within
// a face strongest first, at most 6 a face; a face with more than 12 gives none. Faces under
// 160 pixels wide, degenerate or undefined ones, and those outside the picture are skipped.
// Sensitivity 0..100 (outside counts as the nearest bound) lowers the contrast a blemish needs.
std::vector<Blemish> detect(const raster::Rgba8Image& picture, std::span<const FaceBox> faces, float sensitivity);

}  // namespace zorva::pipeline::blemish
