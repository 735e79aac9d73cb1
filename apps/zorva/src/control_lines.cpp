#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "zorva/app/control_server.h"
#include "zorva/base/unicode.h"
#include "zorva/json/read.h"
#include "zorva/json/value_dump.h"

namespace zorva::control_server {

namespace {

constexpr std::string_view SPACE = " \t\r\n\f\v";

}  // namespace

std::string error_line(std::string_view message) {
    return zorva::json::dump_text(nlohmann::json{{"error", message}, {"ok", false}});
}

Line read_line(std::string_view bytes, std::size_t max_line) {
    if (bytes.size() > max_line)
        return Rejected{fmt::format("request line longer than {} bytes; closing the connection", max_line)};
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    if (!base::is_valid_utf8(bytes)) return Rejected{"not a control request (invalid UTF-8); closing the connection"};
    const auto first = bytes.find_first_not_of(SPACE);
    if (first == std::string_view::npos) return Blank{};
    bytes = bytes.substr(first, bytes.find_last_not_of(SPACE) - first + 1);
    // The record layer's reader caps the nesting depth, so a line of brackets can't exhaust
    // the stack.
    auto value = json::parse_value(bytes, max_line);
    if (!value)
        return Rejected{fmt::format("bad JSON ({}); expected one JSON request object per line; closing the connection",
                                    value.error().message())};
    if (!value->is_object()) return Rejected{"not a control request (expected a JSON object); closing the connection"};
    auto method = value->find("method");
    if (method == value->end() || !method->is_string())
        return Rejected{"not a control request (missing string `method`); closing the connection"};
    Request request;
    request.method = method->get<std::string>();
    if (auto id = value->find("id"); id != value->end()) request.id = std::move(*id);
    if (auto params = value->find("params"); params != value->end())
        request.params = std::move(*params);
    else
        request.params = nlohmann::json::object();
    return request;
}

}  // namespace zorva::control_server
