#pragma once
// The AI Denoise row of the Edit panel's Detail section: its on/off check box and one status
// line under the amount slider.

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/models/model_scope.h"

namespace zorva::ui::panels::denoise {

// The "AI Denoise" check box, interactive only when `applicable`.
void detail_toggle(const panels::models::ModelScope& scope, kit::Ui& ui, catalog::model::PhotoId photo, bool on, bool applicable);
// Where the photo stands with AI Denoise, as one line (a bar while its picture is made);
// `amount` is 0 while it is off.
void detail_status(const panels::models::ModelScope& scope, kit::Ui& ui, catalog::model::PhotoId photo, double amount);

}  // namespace zorva::ui::panels::denoise
