// The codecs of masks and their shapes, each compiled here once (see
// zorva/json/record_codec.h): one line per record type.
#include "zorva/develop/brush_stroke.h"
#include "zorva/develop/local_adjustment.h"
#include "zorva/develop/mask.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/develop/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

using namespace develop::settings;

template struct Codec<BrushStroke>;
template struct Codec<BrushShape>;
template struct Codec<LinearShape>;
template struct Codec<RadialShape>;
template struct Codec<ColorRangeShape>;
template struct Codec<LuminanceRangeShape>;
template struct Codec<DepthRangeShape>;
template struct Codec<SubjectShape>;
template struct Codec<BackgroundShape>;
template struct Codec<SkyShape>;
template struct Codec<ObjectShape>;
template struct Codec<PromptShape>;
template struct Codec<PeopleShape>;
template struct Codec<LandscapeShape>;
template struct Codec<LocalAdjustments>;
template struct Codec<MaskComponent>;
template struct Codec<Mask>;

}  // namespace zorva::json
