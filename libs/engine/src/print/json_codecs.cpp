// The print layout records' codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/engine/print/layout_json.h"
#include "zorva/json/record_codec.h"

// Each line is an explicit instantiation definition and compiles all members of that codec into
// this object file. A second such definition of the same codec elsewhere in the program would
// break the one-definition rule.
template struct zorva::json::Codec<zorva::engine::print::layout::Rect>;
template struct zorva::json::Codec<zorva::engine::print::layout::Margins>;
template struct zorva::json::Codec<zorva::engine::print::layout::PageSetup>;
template struct zorva::json::Codec<zorva::engine::print::layout::GridSpec>;
template struct zorva::json::Codec<zorva::engine::print::layout::Cell>;
template struct zorva::json::Codec<zorva::engine::print::layout::Guides>;
template struct zorva::json::Codec<zorva::engine::print::layout::Layout>;
