// The library's record codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/json/record_codec.h"
#include "zorva/meta/json_codecs.h"
#include "zorva/meta/focus.h"
#include "zorva/meta/region.h"

template struct zorva::json::Codec<zorva::meta::focus::FocusPoint>;
template struct zorva::json::Codec<zorva::meta::Region>;
