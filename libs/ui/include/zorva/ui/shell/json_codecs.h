#pragma once
// The window placement's record codec is compiled once, in src/shell/json_codecs.cpp; a unit
// that includes the codecs' workings includes this too and calls it through its declaration.

#include "zorva/json/codec.h"
#include "zorva/ui/shell/window_place.h"

namespace zorva::json {

extern template struct Codec<ui::window_place::WindowPlace>;

}  // namespace zorva::json
