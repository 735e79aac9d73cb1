#pragma once
// The library's record codecs are compiled in its codec unit (src/json_codecs.cpp). A unit
// that includes the codecs' workings (zorva/json/record_codec.h) includes this too, so it
// calls these through their declarations instead of compiling them again.

#include "zorva/geom/crop.h"
#include "zorva/geom/point.h"
#include "zorva/json/codec.h"

namespace zorva::json {

extern template struct Codec<geom::Point>;
extern template struct Codec<geom::Rect>;
extern template struct Codec<geom::crop::CropGeometry>;

}  // namespace zorva::json
