#pragma once
// Exporting the slideshow into a PDF, a video or a folder of JPEG files.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::slideshow_export {

// "app.slideshowExport": without a "path", asks where to save (null while the picker is
// open; "no save dialog on this platform; supply path" without one), then starts the
// engine's "slideshow.export": its reply, or why not.
std::expected<nlohmann::json, base::ErrorCause> start(const TaskScope& scope, std::string_view id, const nlohmann::json& params);

// Once a frame: the end of the export started from the window, told once as a toast; the end
// of one started in a library left since is only logged.
void poll(const TaskScope& scope);

// That toast's words for the run's stored outcome (none: it ended without one).
std::string end_message(i18n::Locale language, const std::optional<engine::slideshow_export::RunOutcome>& result);

}  // namespace zorva::ui::slideshow_export
