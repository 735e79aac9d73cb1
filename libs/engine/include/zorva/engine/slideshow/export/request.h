#pragma once
// The export command's parameters checked, in the order its messages depend on.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/catalog/model/ids.h"
#include "zorva/engine/slideshow/export.h"

namespace zorva::engine::slideshow_export {

struct Request {
    ExportSettings settings;
    std::string path;  // trimmed, never empty; for jpeg the folder
    std::optional<std::string> name;  // the JPEG file-name prefix
    std::optional<std::vector<catalog::model::PhotoId>> ids;  // none: the photos in view

    // Checks in a fixed order and answers the first refusal (invalid).
    static std::expected<Request, base::ErrorCause> parse(const nlohmann::json& params);
};

// A JSON integer from `low` to `high`; else "`key` must be a whole number from …, not …"
// (invalid).
std::expected<std::uint64_t, base::ErrorCause> uint_param(std::string_view key, const nlohmann::json& value,
                                                         std::uint64_t low, std::uint64_t high);

}  // namespace zorva::engine::slideshow_export
