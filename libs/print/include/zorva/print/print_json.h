/*
 * Declares the print records' JSON codecs as instantiated elsewhere, so that a source including
 * this header and using one of them links to that one shared instantiation instead of generating
 * its own.
 */
#pragma once
// The print records' codecs are compiled in src/print/print_json_codecs.cpp.

#include "zorva/json/codec.h"
#include "zorva/print/compose.h"
#include "zorva/print/print_color.h"
#include "zorva/print/template.h"

namespace zorva::json {

extern template struct Codec<print::print_color::ManagedProfile>;
extern template struct Codec<print::print_color::IccProfile>;
extern template struct Codec<print::print_color::PrintColorSettings>;
extern template struct Codec<print::compose::PageStyle>;
extern template struct Codec<print::compose::ImageSettings>;
extern template struct Codec<print::PrintJob>;
extern template struct Codec<print::template_::PrintSettings>;

}  // namespace zorva::json
