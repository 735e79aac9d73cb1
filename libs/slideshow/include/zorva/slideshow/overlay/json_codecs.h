#pragma once
// The overlay records' codecs are compiled in src/json_codecs.cpp; a codec unit that includes
// the codecs' workings includes this too.

#include "zorva/slideshow/overlay/settings.h"
#include "zorva/watermark/json_codecs.h"
#include "zorva/json/codec.h"

namespace zorva::json {

extern template struct Codec<slideshow::overlay::Placement>;
extern template struct Codec<slideshow::overlay::IdentityPlate>;
extern template struct Codec<slideshow::overlay::RatingStars>;
extern template struct Codec<slideshow::overlay::TextShadow>;
extern template struct Codec<slideshow::overlay::TextOverlay>;
extern template struct Codec<slideshow::overlay::OverlaySettings>;

}  // namespace zorva::json
