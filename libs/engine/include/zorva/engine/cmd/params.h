#pragma once
// Reading a command's parameters. Parameters are a JSON object; a key that is absent, or
// parameters that are not an object, read as absent.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/json/whole_number.h"

namespace zorva::engine::cmd {

// The invalid-parameters error of the command.
EngineError bad(std::string_view command, std::string message);
// The same for a lower library's failure: its text is the message and its kind is kept.
EngineError bad(std::string_view command, base::ErrorCause cause);
template <base::LibraryError E>
EngineError bad(std::string_view command, const E& error) {
    return bad(command, base::ErrorCause::of(error));
}

// A JSON integer from 0 (written without fraction or exponent: 85, not 85.0 nor 1e2).
using json::whole_number;

// The value at the key; null when absent.
const nlohmann::json* param(const nlohmann::json& params, std::string_view key);

// The text at the key when it is a JSON string.
std::optional<std::string_view> str_param(const nlohmann::json& params, std::string_view key);

// Any JSON number at the key; else "missing number `{key}`".
std::expected<double, EngineError> f64_req(const nlohmann::json& params, std::string_view key,
                                           std::string_view command);

// A non-negative whole number at the key: an unsigned integer as it is; a float only when
// whole and from 0 to 4294967295. Else "missing number `{key}`" or "`{key}` must be a
// whole number from 0, not {value}".
std::expected<std::uint64_t, EngineError> index_req(const nlohmann::json& params, std::string_view key,
                                                    std::string_view command);

// The one reader of a command's photo-id list ("ids"): none when absent or null; else an
// array whose every element is a JSON integer from 0, each id kept once in the order first
// given, and at most `photos` of them (the photos the library holds), so that no request
// costs more than the library it names. Else "`ids` must be photo ids (whole numbers)" or
// "`ids` names more photos than the library holds ({photos})".
std::expected<std::optional<std::vector<catalog::model::PhotoId>>, base::ErrorCause> photo_ids(
    const nlohmann::json& params, std::size_t photos);

}  // namespace zorva::engine::cmd
