#pragma once

#include <string_view>

namespace zorva::control_server {

// The log target of the channel's server: its accepting loop and its requests log as one.
inline constexpr std::string_view TARGET = "zorva::control_server";

}  // namespace zorva::control_server
