#pragma once
// The Settings window's AI Denoise tab: what the feature does, where its models stand and
// why it is not available when it is not. UI thread only.

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::denoise {

void settings_tab(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens);

}  // namespace zorva::ui::panels::denoise
