#pragma once
// The print settings and templates the session and the library's preferences hold.

#include "zorva/print/template.h"

namespace zorva::engine {

using print::template_::PrintSettings;
using print::template_::PrintTemplate;

}  // namespace zorva::engine
