#pragma once
// Exporting the slideshow into a PDF, a video or a folder of JPEG files.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::slideshow_export {

// "app.slideshowExport": starts the export the parameters describe, or why not.
std::expected<nlohmann::json, base::ErrorCause> start(ZorvaApp& app, std::string_view id, const nlohmann::json& params);

}  // namespace zorva::ui::slideshow_export
