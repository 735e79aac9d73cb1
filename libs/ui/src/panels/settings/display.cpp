// "app.displayProfile": the monitor profile photos are shown through, reported or changed.

#include <nlohmann/json.hpp>

#include "zorva/engine/render/display.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/settings/settings.h"
#include "zorva/ui/render/renderer.h"

namespace zorva::ui::panels::settings {

using nlohmann::json;

// Changes the display profile when a path is given, then answers with the profile in use; a wrong
// type or a failed change returns an error before anything is reported.
std::expected<json, std::string> display_profile(ZorvaApp& app, const json& params) {
    // Parameters that are not an object count as no path given, which makes the call a plain
    // query.
    if (const auto given = params.is_object() ? params.find("path") : params.end(); given != params.end()) {
        if (!given->is_string() && !given->is_null())
            return std::unexpected(std::string("app.displayProfile: path must be a string or null"));
        const std::string path = given->is_string() ? given->get<std::string>() : std::string();
        if (auto used = app.use_display_profile(path); !used)
            return std::unexpected("app.displayProfile: " + used.error());
    }
    const auto& display = app.bridge().renderer().display();
    if (!display) return json{{"path", nullptr}, {"description", "sRGB (no display profile)"}};
    json described = engine::display::describe(*display);
    // "screen" is a marker here and not a file, so it is reported as a null path with a flag.
    if (display->path == "screen") {
        described["path"] = nullptr;
        described["screen"] = true;
    }
    return described;
}

}  // namespace zorva::ui::panels::settings
