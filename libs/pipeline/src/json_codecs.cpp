// The library's record codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/json/record_codec.h"
#include "zorva/pipeline/output_json.h"

template struct zorva::json::Codec<zorva::pipeline::output::Proof>;
