/*
 * Lets including sources convert the layout records to and from JSON without instantiating the
 * codecs again in each.
 */
#pragma once
// The print layout records' codecs are compiled in src/print/json_codecs.cpp.

#include "zorva/engine/print/layout.h"
#include "zorva/json/codec.h"

namespace zorva::json {

// Each declaration here relies on one matching explicit instantiation definition; without it,
// using that codec can fail at link time.
extern template struct Codec<engine::print::layout::Rect>;
extern template struct Codec<engine::print::layout::Margins>;
extern template struct Codec<engine::print::layout::PageSetup>;
extern template struct Codec<engine::print::layout::GridSpec>;
extern template struct Codec<engine::print::layout::Cell>;
extern template struct Codec<engine::print::layout::Guides>;
extern template struct Codec<engine::print::layout::Layout>;

}  // namespace zorva::json
