/*
 * Wraps nlohmann's dump and parse, each in a throwing and a tolerant form: invalid UTF-8 becomes
 * U+FFFD on output, and malformed text parses to a discarded value.
 */
#include "zorva/json/value_dump.h"

#include <nlohmann/json.hpp>

namespace zorva::json {

std::string dump_text(const nlohmann::json& value, int indent) { return value.dump(indent); }

std::string dump_text_replacing(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json parse_text(std::string_view text) { return nlohmann::json::parse(text); }

nlohmann::json parse_text_or_discarded(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

}  // namespace zorva::json
