// The print layout records' codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/json/record_codec.h"
#include "zorva/print/layout_json.h"

// Each explicit instantiation emits the codec's members in this translation unit, even though
// nothing here calls them. A new record needs a line of its own to be compiled here too.
template struct zorva::json::Codec<zorva::print::layout::Rect>;
template struct zorva::json::Codec<zorva::print::layout::Margins>;
template struct zorva::json::Codec<zorva::print::layout::PageSetup>;
template struct zorva::json::Codec<zorva::print::layout::GridSpec>;
template struct zorva::json::Codec<zorva::print::layout::Cell>;
template struct zorva::json::Codec<zorva::print::layout::Guides>;
template struct zorva::json::Codec<zorva::print::layout::Layout>;
