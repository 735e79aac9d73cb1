#pragma once
// The print layout records' codecs are compiled in src/print/json_codecs.cpp.

#include "zorva/json/codec.h"
#include "zorva/print/layout.h"

namespace zorva::json {

extern template struct Codec<print::layout::Rect>;
extern template struct Codec<print::layout::Margins>;
extern template struct Codec<print::layout::PageSetup>;
extern template struct Codec<print::layout::GridSpec>;
extern template struct Codec<print::layout::Cell>;
extern template struct Codec<print::layout::Guides>;
extern template struct Codec<print::layout::Layout>;

}  // namespace zorva::json
