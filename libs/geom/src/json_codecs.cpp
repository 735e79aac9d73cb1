// The library's record codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/geom/crop.h"
#include "zorva/geom/homography.h"
#include "zorva/geom/point.h"
#include "zorva/geom/json_codecs.h"
#include "zorva/json/record_codec.h"

// These three definitions answer the extern template declarations in json_codecs.h; without them,
// units relying on those declarations would not link.
template struct zorva::json::Codec<zorva::geom::Point>;
template struct zorva::json::Codec<zorva::geom::Rect>;
template struct zorva::json::Codec<zorva::geom::crop::CropGeometry>;

namespace zorva::json {

using geom::homography::Homography;

void Codec<Homography>::write(Writer& w, const Homography& h) { Codec<std::array<double, 9>>::write(w, h.m); }
// Reads straight into the matrix of out and passes on the array codec's result.
Result<void> Codec<Homography>::read(Source& s, Homography& out) {
    return Codec<std::array<double, 9>>::read(s, out.m);
}

}  // namespace zorva::json
