#pragma once
// The native message box of a failure the window cannot show.

#include <string_view>

namespace zorva::app::message_box {

// The desktop's error dialog (zenity) with one OK button, waited for; on standard error
// when the dialog cannot be started.
void error(std::string_view title, std::string_view text);

}  // namespace zorva::app::message_box
