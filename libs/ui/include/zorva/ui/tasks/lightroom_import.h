#pragma once
// Importing a Lightroom catalog, and looking into one first.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Context;
}
}  // namespace zorva::ui

namespace zorva::ui::lightroom_import {

// "library.importLightroom" and "library.inspectLightroom": a value, or why not.
std::expected<nlohmann::json, base::ErrorCause> command(ZorvaApp& app, std::string_view id, const nlohmann::json& params,
                                                   kit::Context& context);

}  // namespace zorva::ui::lightroom_import
