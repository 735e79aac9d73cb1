#pragma once
// The library's saved print templates, held as the library stored them.

#include <string_view>

#include "zorva/engine/held_json.h"

namespace zorva::engine {

struct PrintTemplate : HeldRecord {
    static constexpr std::string_view json_name = "PrintTemplate";
};

}  // namespace zorva::engine
