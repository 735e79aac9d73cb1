/*
 * Instantiates the JSON codecs of the slideshow's settings, playback and overlay records, so their
 * code is generated in this translation unit even though nothing here calls it; each record type
 * must be complete at this point.
 */
#include "zorva/slideshow/json_codecs.h"
#include "zorva/slideshow/overlay/json_codecs.h"

#include "zorva/json/record_codec.h"

template struct zorva::json::Codec<zorva::slideshow::settings::SlideSettings>;
template struct zorva::json::Codec<zorva::slideshow::playback::PlaybackSettings>;
template struct zorva::json::Codec<zorva::slideshow::overlay::Placement>;
template struct zorva::json::Codec<zorva::slideshow::overlay::IdentityPlate>;
template struct zorva::json::Codec<zorva::slideshow::overlay::RatingStars>;
template struct zorva::json::Codec<zorva::slideshow::overlay::TextShadow>;
template struct zorva::json::Codec<zorva::slideshow::overlay::TextOverlay>;
template struct zorva::json::Codec<zorva::slideshow::overlay::OverlaySettings>;
