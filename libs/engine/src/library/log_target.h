#pragma once
// The log target of the library's files and folders.

#include <string_view>

namespace zorva::engine {

inline constexpr std::string_view LIBRARY_LOG = "zorva_engine::library";

}  // namespace zorva::engine
