/*
 * Answers a request to start a slideshow with an error message, whatever the arguments are.
 */
#include "zorva/ui/panels/slideshow.h"

#include <nlohmann/json.hpp>

namespace zorva::ui::panels::slideshow {

std::expected<nlohmann::json, std::string> start(ZorvaApp&, const nlohmann::json&, double) {
    return std::unexpected(std::string("slideshow::start is not available yet"));
}

}  // namespace zorva::ui::panels::slideshow
