#pragma once
// Reading with a nesting cap above MAX_DEPTH, for the one document whose valid content nests
// deeper than every other record (the UI state with its dock layout). Everything else keeps
// MAX_DEPTH. `max_depth` below MAX_DEPTH gives MAX_DEPTH.

#include <cstddef>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/json/read.h"

namespace zorva::json {

// JSON text to a JSON value (a repeated key keeps its last value), nesting up to `max_depth`.
Result<nlohmann::json> parse_value_nested(std::string_view text, int max_depth,
                                          std::size_t max_bytes = DEFAULT_MAX_TEXT_BYTES);

// Runs `reader` on `value` with values nested up to `max_depth` levels (the root is level 1).
Result<void> read_value_nested(const nlohmann::json& value, int max_depth, RootReader reader);

template <Encodable T>
Result<T> from_value_nested(const nlohmann::json& value, int max_depth) {
    T out{};
    auto r = read_value_nested(value, max_depth, [&](Source& s) { return Codec<T>::read(s, out); });
    if (!r) return fail(std::move(r.error()));
    return out;
}

}  // namespace zorva::json
