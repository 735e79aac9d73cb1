// The window placement's codec, compiled here once (see zorva/json/record_codec.h).
#include "zorva/ui/shell/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

template struct Codec<ui::window_place::WindowPlace>;

}  // namespace zorva::json
