#include "zorva/slideshow/json_codecs.h"

#include "zorva/json/record_codec.h"

template struct zorva::json::Codec<zorva::slideshow::settings::SlideSettings>;
