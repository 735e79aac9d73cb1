#pragma once
// The Settings window's Faces tab: face recognition on or off, the processor the face models
// run on, and where the face models stand, from the cached face model list. UI thread only.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::panels::faces {

void settings_tab(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens);

// A byte count in decimal units ("850 KB", "2.4 MB", "37 MB"); empty unless the value is a
// non-negative integer.
std::string mb(const nlohmann::json& bytes);
// Trimmed, its first letter in upper case, ending in a full stop unless it ends in ".", "!"
// or "?".
std::string sentence(std::string_view text);

}  // namespace zorva::ui::panels::faces
