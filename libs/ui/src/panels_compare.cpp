/*
 * Supplies compare and survey commands with the active photo as their target, while entering
 * compare only returns an error.
 */
#include "zorva/ui/panels/compare.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app.h"

namespace zorva::ui::panels::compare {

std::expected<nlohmann::json, std::string> enter_compare(ZorvaApp&) {
    return std::unexpected(std::string("compare::enter_compare is not available yet"));
}

// Outside Compare and Survey nothing changes. Existing ids win over the active photo, and without
// an active photo no ids key is added.
void target_active(ZorvaApp& app, nlohmann::json& params) {
    const auto view = app.state.view;
    if (view != state::ViewMode::Compare && view != state::ViewMode::Survey) return;
    if (!params.is_object() || params.contains("ids")) return;
    if (const auto& active = app.session.view.active) params["ids"] = nlohmann::json::array({active->value});
}

std::vector<catalog::model::PhotoId> survey_photos(ZorvaApp& app) {
    if (auto active = app.session.active()) return {*active};
    return {};
}

}  // namespace zorva::ui::panels::compare
