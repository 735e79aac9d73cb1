#include "zorva/ui/panels/compare.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app.h"

namespace zorva::ui::panels::compare {

std::expected<nlohmann::json, std::string> enter_compare(ZorvaApp&) {
    return std::unexpected(std::string("compare::enter_compare is not available yet"));
}

std::vector<catalog::model::PhotoId> survey_photos(ZorvaApp& app) {
    if (auto active = app.session.active()) return {*active};
    return {};
}

}  // namespace zorva::ui::panels::compare
