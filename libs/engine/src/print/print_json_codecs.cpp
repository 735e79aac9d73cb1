// The print records' codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/engine/print/layout_json.h"
#include "zorva/engine/print/print_json.h"
#include "zorva/json/record_codec.h"

// These instantiations need the complete records, and any specialization the codec relies on has
// to be declared above them: the language doesn't allow one to be declared after the use that
// would have instantiated it.
template struct zorva::json::Codec<zorva::engine::print_color::ManagedProfile>;
template struct zorva::json::Codec<zorva::engine::print_color::IccProfile>;
template struct zorva::json::Codec<zorva::engine::print_color::PrintColorSettings>;
template struct zorva::json::Codec<zorva::engine::print::compose::PageStyle>;
template struct zorva::json::Codec<zorva::engine::print::compose::ImageSettings>;
template struct zorva::json::Codec<zorva::engine::print::PrintJob>;
template struct zorva::json::Codec<zorva::engine::print::template_::PrintSettings>;
