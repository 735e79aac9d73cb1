// The flows whose workers are not built yet: they refuse, saying so, and change nothing.

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/slideshow_export/run.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/lightroom_import.h"
#include "zorva/ui/tasks/slideshow_export.h"

namespace zorva::ui {

std::expected<nlohmann::json, base::ErrorCause> slideshow_export::start(ZorvaApp& app, std::string_view,
                                                                        const nlohmann::json&) {
    if (app.session.slideshow_export && app.session.slideshow_export->running())
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, "a slideshow export is already running"});
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "Export Slideshow is not available yet"});
}

std::expected<nlohmann::json, base::ErrorCause> lightroom_import::command(ZorvaApp&, std::string_view,
                                                                          const nlohmann::json&, kit::Context&) {
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "Lightroom catalog import is not available yet"});
}

}  // namespace zorva::ui
