#pragma once
// The Settings window's AI Denoise tab: what the feature does, where its models stand and
// why it is not available when it is not. UI thread only.

#include <cstdint>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::denoise {

// Nothing changes the AI Denoise model list in this build (its model rows, install and pump
// are not built), so only the list's age makes the tab read it again.
inline constexpr std::uint64_t LIST_GENERATION = 0;

void settings_tab(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens);

}  // namespace zorva::ui::panels::denoise
