#pragma once
// The session's part of export: the saved export presets, held as the library stored them
// until the export feature reads them.

#include <string_view>

#include "zorva/engine/held_json.h"

namespace zorva::engine {

struct ExportPreset : HeldRecord {
    static constexpr std::string_view json_name = "ExportPreset";
};

}  // namespace zorva::engine
