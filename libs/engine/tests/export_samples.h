#pragma once
// Export parameters for the export tests: JSON text read as the program reads it (85 an
// integer, 85.0 and 1e2 not), and export records printed as their parameter objects.

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zorva/engine/export/options.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"

namespace samples {

inline nlohmann::json params(std::string_view text) {
    auto v = zorva::json::parse_value(text);
    if (!v) throw std::runtime_error("bad test JSON: " + v.error().message());
    return std::move(*v);
}

}  // namespace samples

namespace zorva::engine::export_ {

inline void PrintTo(const ExportOptions& o, std::ostream* os) { *os << zorva::json::dump_text(o.to_json()); }

}  // namespace zorva::engine::export_
