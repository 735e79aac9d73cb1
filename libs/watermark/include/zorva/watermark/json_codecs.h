#pragma once
// The watermark record's codec is compiled in src/json_codecs.cpp; a codec unit that includes
// the codecs' workings includes this too.

#include "zorva/json/codec.h"
#include "zorva/watermark/watermark.h"

namespace zorva::json {

extern template struct Codec<watermark::Watermark>;

}  // namespace zorva::json
