/*
 * Declares, without defining, one explicit instantiation of the JSON codec template for each
 * settings record, from the single sections through the mask shapes up to the whole document. The
 * extern form stops an including unit from generating its own copy of a codec's non-inline
 * members, so each line needs a matching explicit instantiation definition in some linked unit;
 * without one, a call can fail at link time. A record type with no line here still works, but is
 * then instantiated wherever it is used.
 */
#pragma once
// The library's record codecs are compiled in its codec units (src/json_codecs_*.cpp).
// A unit that includes the codecs' workings (zorva/json/record_codec.h) includes this too,
// so it calls these through their declarations instead of compiling them again. (Preset's
// codec is left out: no other record holds one.)

#include "zorva/develop/brush_stroke.h"
#include "zorva/develop/document.h"
#include "zorva/develop/local_adjustment.h"
#include "zorva/develop/mask.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/develop/settings/sections.h"
#include "zorva/geom/json_codecs.h"
#include "zorva/json/codec.h"

namespace zorva::json {

extern template struct Codec<develop::settings::WhiteBalance>;
extern template struct Codec<develop::settings::Profile>;
extern template struct Codec<develop::settings::Light>;
extern template struct Codec<develop::settings::Hdr>;
extern template struct Codec<develop::settings::ToneCurve>;
extern template struct Codec<develop::settings::ColorAdj>;
extern template struct Codec<develop::settings::Hsl>;
extern template struct Codec<develop::settings::Mixer>;
extern template struct Codec<develop::settings::PointColor>;
extern template struct Codec<develop::settings::BwMix>;
extern template struct Codec<develop::settings::Wheel>;
extern template struct Codec<develop::settings::ColorGrading>;
extern template struct Codec<develop::settings::Effects>;
extern template struct Codec<develop::settings::Vignette>;
extern template struct Codec<develop::settings::Grain>;
extern template struct Codec<develop::settings::Detail>;
extern template struct Codec<develop::settings::Optics>;
extern template struct Codec<develop::settings::EmbeddedWarp>;
extern template struct Codec<develop::settings::EmbeddedWarpStage>;
extern template struct Codec<develop::settings::EmbeddedVignette>;
extern template struct Codec<develop::settings::EmbeddedLens>;
extern template struct Codec<develop::settings::Geometry>;
extern template struct Codec<develop::settings::Crop>;
extern template struct Codec<develop::settings::Spot>;
extern template struct Codec<develop::settings::RedEye>;
extern template struct Codec<develop::settings::LensBlur>;
extern template struct Codec<develop::settings::Enhance>;
extern template struct Codec<develop::settings::Calibration>;

// Each mask kind is a separate type and so needs its own line: BackgroundShape derives from
// SubjectShape, yet Codec<SubjectShape> does not serve it.
extern template struct Codec<develop::settings::BrushStroke>;
extern template struct Codec<develop::settings::BrushShape>;
extern template struct Codec<develop::settings::LinearShape>;
extern template struct Codec<develop::settings::RadialShape>;
extern template struct Codec<develop::settings::ColorRangeShape>;
extern template struct Codec<develop::settings::LuminanceRangeShape>;
extern template struct Codec<develop::settings::DepthRangeShape>;
extern template struct Codec<develop::settings::SubjectShape>;
extern template struct Codec<develop::settings::BackgroundShape>;
// SkyShape has no fields, but as an alternative of the MaskShape union it still has a record, with
// an empty body.
extern template struct Codec<develop::settings::SkyShape>;
extern template struct Codec<develop::settings::ObjectShape>;
extern template struct Codec<develop::settings::PromptShape>;
extern template struct Codec<develop::settings::PeopleShape>;
extern template struct Codec<develop::settings::LandscapeShape>;
extern template struct Codec<develop::settings::LocalAdjustments>;
// MaskComponent holds a MaskShape, which has no line here because mask_shape.h gives its codec as
// a full specialization with declared members, and an explicit instantiation would have no effect
// on that.
extern template struct Codec<develop::settings::MaskComponent>;
// Covers a single mask; Codec<std::vector<Mask>>, used for the "masks" list, is a different
// instantiation.
extern template struct Codec<develop::settings::Mask>;

extern template struct Codec<develop::settings::DevelopSettings>;

}  // namespace zorva::json
