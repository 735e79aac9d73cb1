#pragma once
// Texts the UI builds around values, in the current language.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorva::ui::i18n {

// (title, message) of the box shown when the window loop ended with an error.
std::pair<std::string, std::string> stopped_message(std::string_view error, std::optional<std::string_view> log_path);
// (title, message) of the box shown when the window could not be created.
std::pair<std::string, std::string> startup_failed_message(std::string_view error,
                                                           std::optional<std::string_view> log_path);

}  // namespace zorva::ui::i18n
