#pragma once
// The slideshow player. So far in least form: nothing plays yet.

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::slideshow {

// "view.slideshow": plays the visible photos from the active one. {"slides", "seed",
// "settings"}, or the error text.
std::expected<nlohmann::json, std::string> start(ZorvaApp& app, const nlohmann::json& params, double now);

}  // namespace zorva::ui::panels::slideshow
