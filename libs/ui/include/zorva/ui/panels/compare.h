#pragma once
// The Compare, Survey and Reference views' operations that the commands call. So far in least
// form: the views are not drawn yet.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::compare {

// "view.compare": a select and a candidate photo, {"select", "candidate"}; not available yet.
std::expected<nlohmann::json, std::string> enter_compare(ZorvaApp& app);

// In Compare and Survey, a rating, flag or label command without "ids" acts on the active
// photo alone: {"ids": [active]} is added to `params`.
void target_active(ZorvaApp& app, nlohmann::json& params);

// The photos the Survey view shows, at most 48; for now the active photo alone.
std::vector<catalog::model::PhotoId> survey_photos(ZorvaApp& app);

}  // namespace zorva::ui::panels::compare
