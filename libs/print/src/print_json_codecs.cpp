// The print records' codecs, each compiled here once (see zorva/json/record_codec.h).
#include "zorva/json/record_codec.h"
#include "zorva/print/layout_json.h"
#include "zorva/print/print_json.h"

// Each line instantiates a codec whose members are defined in the included header, so this
// translation unit emits the code for it; a record named in none of these lines gets no codec from
// here.
template struct zorva::json::Codec<zorva::print::print_color::ManagedProfile>;
template struct zorva::json::Codec<zorva::print::print_color::IccProfile>;
template struct zorva::json::Codec<zorva::print::print_color::PrintColorSettings>;
template struct zorva::json::Codec<zorva::print::compose::PageStyle>;
template struct zorva::json::Codec<zorva::print::compose::ImageSettings>;
template struct zorva::json::Codec<zorva::print::PrintJob>;
template struct zorva::json::Codec<zorva::print::template_::PrintSettings>;
