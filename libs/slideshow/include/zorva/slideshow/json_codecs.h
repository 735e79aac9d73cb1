#pragma once
// The slideshow records' codecs are compiled in src/json_codecs.cpp.

#include "zorva/json/codec.h"
#include "zorva/slideshow/playback.h"
#include "zorva/slideshow/settings.h"

namespace zorva::json {

extern template struct Codec<slideshow::settings::SlideSettings>;
extern template struct Codec<slideshow::playback::PlaybackSettings>;

}  // namespace zorva::json
