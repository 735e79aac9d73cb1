#pragma once
// The export records' codecs are compiled in src/export/json_codecs.cpp; a codec unit that
// includes the codecs' workings includes this too.

#include "zorva/engine/export/export.h"
#include "zorva/engine/export/options.h"
#include "zorva/json/codec.h"
#include "zorva/watermark/json_codecs.h"

namespace zorva::json {

extern template struct Codec<engine::export_::Resize>;
extern template struct Codec<engine::export_::ExportPreset>;

}  // namespace zorva::json
