// The flow whose worker is not built yet: it refuses, saying so, and changes nothing.

#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/slideshow_export/run.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/tasks/slideshow_export.h"

namespace zorva::ui {

std::expected<nlohmann::json, base::ErrorCause> slideshow_export::start(ZorvaApp& app, std::string_view,
                                                                        const nlohmann::json&) {
    if (app.session.slideshow_export && app.session.slideshow_export->running())
        return std::unexpected(base::ErrorCause{base::ErrorKind::Invalid, "a slideshow export is already running"});
    return std::unexpected(base::ErrorCause{base::ErrorKind::Unsupported, "Export Slideshow is not available yet"});
}

}  // namespace zorva::ui
