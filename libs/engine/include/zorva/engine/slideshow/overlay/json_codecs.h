#pragma once
// The overlay records' codecs are compiled in src/session/json_codecs.cpp; a codec unit that includes
// the codecs' workings includes this too.

#include "zorva/engine/export/json_codecs.h"
#include "zorva/engine/slideshow/overlay/settings.h"
#include "zorva/json/codec.h"

namespace zorva::json {

extern template struct Codec<engine::slide_overlay::Placement>;
extern template struct Codec<engine::slide_overlay::IdentityPlate>;
extern template struct Codec<engine::slide_overlay::RatingStars>;
extern template struct Codec<engine::slide_overlay::TextShadow>;
extern template struct Codec<engine::slide_overlay::TextOverlay>;
extern template struct Codec<engine::slide_overlay::OverlaySettings>;

}  // namespace zorva::json
