/*
 * Keeps units that include it from instantiating the JSON codecs of the colour, page and job
 * records themselves; they link to one shared instantiation.
 */
#pragma once
// The print records' codecs are compiled in src/print/print_json_codecs.cpp.

#include "zorva/engine/print/compose.h"
#include "zorva/engine/print/print_color.h"
#include "zorva/engine/print/template.h"
#include "zorva/json/codec.h"

namespace zorva::json {

// Each line here needs a matching explicit instantiation definition, or units that use that codec
// can fail to link.
extern template struct Codec<engine::print_color::ManagedProfile>;
extern template struct Codec<engine::print_color::IccProfile>;
extern template struct Codec<engine::print_color::PrintColorSettings>;
extern template struct Codec<engine::print::compose::PageStyle>;
extern template struct Codec<engine::print::compose::ImageSettings>;
extern template struct Codec<engine::print::PrintJob>;
extern template struct Codec<engine::print::template_::PrintSettings>;

}  // namespace zorva::json
