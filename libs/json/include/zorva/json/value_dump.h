#pragma once
// nlohmann's own text of a JSON value and its own parse, compiled once here: a unit calling
// dump() or parse() itself instantiates and optimises the library's serializer (about 40 KB of
// code, a second of compile time) or its parser (about 80 KB, two seconds). Each behaves as
// the call it stands for, exceptions included.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zorva::json {

// value.dump(indent): text that is not UTF-8 throws nlohmann's type_error.
std::string dump_text(const nlohmann::json& value, int indent = -1);

// value.dump(indent, ' ', false, replace): bytes that are not UTF-8 are written as U+FFFD.
std::string dump_text_replacing(const nlohmann::json& value, int indent = -1);

// nlohmann::json::parse(text): text that is not JSON throws nlohmann's parse_error.
nlohmann::json parse_text(std::string_view text);

// nlohmann::json::parse(text, nullptr, false): text that is not JSON gives the discarded value.
nlohmann::json parse_text_or_discarded(std::string_view text);

}  // namespace zorva::json
