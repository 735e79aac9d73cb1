#pragma once
// The library's record codecs are compiled in its codec unit (src/json_codecs.cpp). A unit
// that includes the codecs' workings (zorva/json/record_codec.h) includes this too, so it
// calls these through their declarations instead of compiling them again.

#include "zorva/json/codec.h"
#include "zorva/meta/focus.h"
#include "zorva/meta/region.h"

namespace zorva::json {

extern template struct Codec<meta::focus::FocusPoint>;
extern template struct Codec<meta::Region>;

}  // namespace zorva::json
