/*
 * Reads single values out of a command's JSON parameters and builds the errors that refuse them.
 * The readers here all look up their key through `param`, so parameters that are no object act
 * like an object without keys. An optional reader answers a wrong type as if the key were missing,
 * while a required one returns an error that carries the command's name. `photo_ids` does not know
 * the command and returns a bare cause, which `bad` can wrap.
 */
#include "zorva/engine/cmd/params.h"

#include <cmath>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/error.h"
#include "zorva/json/value_dump.h"

namespace zorva::engine::cmd {

EngineError bad(std::string_view command, std::string message) {
    return EngineError::BadParams{std::string(command), std::move(message)};
}

// The message is copied, not moved, so the cause attached to the error keeps its own text.
EngineError bad(std::string_view command, base::ErrorCause cause) {
    std::string message = cause.message;
    return EngineError(EngineError::BadParams{std::string(command), std::move(message)}).because(std::move(cause));
}

std::string error_text(const EngineError& error) {
    // Gives a refusal's text just as it was passed to `bad`, not what `message()` makes of it.
    if (const auto* refused = error.get_if<EngineError::BadParams>()) return refused->message;
    return error.message();
}

const nlohmann::json* param(const nlohmann::json& params, std::string_view key) {
    if (!params.is_object()) return nullptr;
    const auto it = params.find(key);
    // The pointer leads into `params` and is good only while that lives unchanged. A key set to
    // null still gives a pointer, so callers test for null themselves.
    return it == params.end() ? nullptr : &*it;
}

std::optional<std::string_view> str_param(const nlohmann::json& params, std::string_view key) {
    const auto* value = param(params, key);
    if (!value || !value->is_string()) return std::nullopt;
    // A view into the JSON's own string, not a copy; it must not outlive `params`.
    return std::string_view(value->get_ref<const std::string&>());
}

std::expected<double, EngineError> f64_req(const nlohmann::json& params, std::string_view key,
                                           std::string_view command) {
    const auto* value = param(params, key);
    if (!value || !value->is_number()) return std::unexpected(bad(command, fmt::format("missing number `{}`", key)));
    return value->get<double>();
}

std::expected<std::uint64_t, EngineError> index_req(const nlohmann::json& params, std::string_view key,
                                                    std::string_view command) {
    const auto* value = param(params, key);
    if (!value || !value->is_number()) return std::unexpected(bad(command, fmt::format("missing number `{}`", key)));
    if (const auto n = whole_number(*value)) return *n;
    // Lets through a whole number written as a fraction, up to 2^32 - 1: 3.0 gives 3, while 2.5 is
    // refused. A negative integer skips this branch and is refused.
    if (!value->is_number_integer()) {
        const auto x = value->get<double>();
        if (x >= 0.0 && x <= 4294967295.0 && std::floor(x) == x) return static_cast<std::uint64_t>(x);
    }
    return std::unexpected(bad(command, fmt::format("`{}` must be a whole number from 0, not {}", key, zorva::json::dump_text(*value))));
}

std::expected<std::optional<std::vector<catalog::model::PhotoId>>, base::ErrorCause> photo_ids(const nlohmann::json& params,
                                                                                           std::size_t photos) {
    const auto* list = param(params, "ids");
    // No list is not the same as an empty one: a missing or null `ids` gives nullopt, `[]` gives a
    // list of no photos.
    if (!list || list->is_null()) return std::nullopt;
    const std::string not_ids = "`ids` must be photo ids (whole numbers)";
    if (!list->is_array()) return failure(base::ErrorKind::Invalid, not_ids);
    std::vector<catalog::model::PhotoId> out;
    std::unordered_set<std::uint64_t> seen;
    for (const auto& entry : *list) {
        const auto id = whole_number(entry);
        if (!id) return failure(base::ErrorKind::Invalid, not_ids);
        // Repeats are dropped before the size is tested, and the first position is kept. In a
        // library of two photos [5, 5, 7] gives 5 and 7; a third distinct id is refused. Whether
        // the ids exist is not checked here.
        if (!seen.insert(*id).second) continue;
        if (out.size() == photos)
            return failure(base::ErrorKind::Invalid, fmt::format("`ids` names more photos than the library holds ({})", photos));
        out.push_back(catalog::model::PhotoId{*id});
    }
    return out;
}

}  // namespace zorva::engine::cmd
