#pragma once
// Opening a link through the platform's link service held by the application object.

#include <expected>
#include <string>
#include <string_view>

#include "zorva/json/boxed.h"

namespace zorva::ui {
struct Services;
}

namespace zorva::ui::links {

// {"url": link} once the service took it; its error otherwise; "can't open links here"
// without a service (nothing done).
std::expected<zorva::json::Boxed, std::string> open(const Services& services, std::string_view link);

}  // namespace zorva::ui::links
