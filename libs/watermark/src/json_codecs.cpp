// The watermark record's codec, compiled here once (see zorva/json/record_codec.h).
#include "zorva/watermark/json_codecs.h"
#include "zorva/json/record_codec.h"

template struct zorva::json::Codec<zorva::watermark::Watermark>;
