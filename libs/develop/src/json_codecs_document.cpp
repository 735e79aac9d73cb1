// The codecs of the document and of presets, each compiled here once (see
// zorva/json/record_codec.h): one line per record type.
#include <nlohmann/json.hpp>

#include "zorva/develop/document.h"
#include "zorva/develop/presets.h"
#include "zorva/develop/json_codecs.h"
#include "zorva/json/record_codec.h"

namespace zorva::json {

template struct Codec<develop::settings::DevelopSettings>;
template struct Codec<develop::presets::Preset>;

}  // namespace zorva::json
