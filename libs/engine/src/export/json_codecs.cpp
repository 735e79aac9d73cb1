// The export records' codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/engine/export/json_codecs.h"
#include "zorva/json/record_codec.h"

template struct zorva::json::Codec<zorva::engine::export_::Resize>;
template struct zorva::json::Codec<zorva::engine::export_::ExportPreset>;
