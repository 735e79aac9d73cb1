#pragma once
// The session's parts of printing: the print settings, in their default state until the
// print feature fills them in, and the saved print templates, held as the library stored
// them.

#include <string_view>

#include "zorva/engine/held_json.h"

namespace zorva::engine {

struct PrintSettings {};
struct PrintTemplate : HeldRecord {
    static constexpr std::string_view json_name = "PrintTemplate";
};

}  // namespace zorva::engine
