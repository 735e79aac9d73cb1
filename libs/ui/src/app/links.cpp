/*
 * Opens a link through the open_link service, which may be unset, and passes its error text on
 * unchanged.
 */
#include "zorva/ui/app/links.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app/services.h"

namespace zorva::ui::links {

std::expected<zorva::json::Boxed, std::string> open(const Services& services, std::string_view link) {
    if (!services.open_link) return std::unexpected(std::string("can't open links here"));
    if (auto opened = services.open_link(link); !opened) return std::unexpected(std::move(opened.error()));
    // Success echoes the link: "a:b" gives {"url": "a:b"}.
    return zorva::json::Boxed(nlohmann::json{{"url", std::string(link)}});
}

}  // namespace zorva::ui::links
