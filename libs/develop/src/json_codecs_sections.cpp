// The codecs of the document's sections, each compiled here once (see
// zorva/json/record_codec.h): one line per record type.
#include "zorva/develop/settings/sections.h"
#include "zorva/develop/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace develop::settings;

// An explicit instantiation definition may appear only once in a program for each type, so none of
// these lines may be repeated in another source file. They have to stand in the namespace that
// declares Codec.
template struct Codec<WhiteBalance>;
template struct Codec<Profile>;
template struct Codec<Light>;
template struct Codec<Hdr>;
template struct Codec<ToneCurve>;
template struct Codec<ColorAdj>;
template struct Codec<Hsl>;
template struct Codec<Mixer>;
template struct Codec<PointColor>;
template struct Codec<BwMix>;
template struct Codec<Wheel>;
template struct Codec<ColorGrading>;
template struct Codec<Effects>;
template struct Codec<Vignette>;
template struct Codec<Grain>;
template struct Codec<Detail>;
template struct Codec<Optics>;
// Instantiating one record's codec does not explicitly instantiate those of the records nested in
// it, so a nested type needs its own line.
template struct Codec<EmbeddedWarp>;
template struct Codec<EmbeddedWarpStage>;
template struct Codec<EmbeddedVignette>;
template struct Codec<EmbeddedLens>;
template struct Codec<Geometry>;
template struct Codec<Crop>;
template struct Codec<Spot>;
template struct Codec<RedEye>;
template struct Codec<LensBlur>;
template struct Codec<Enhance>;
template struct Codec<Calibration>;

}  // namespace zorva::json
