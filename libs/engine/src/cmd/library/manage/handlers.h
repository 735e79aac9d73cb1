#pragma once
// The colour-label handlers of the group and the step they share.

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/cmd/library/manage.h"

namespace zorva::engine::cmd::manage {

// The colours in the order of a set's names.
inline constexpr catalog::model::ColorLabel LABEL_ORDER[] = {
    catalog::model::ColorLabel::Red, catalog::model::ColorLabel::Yellow, catalog::model::ColorLabel::Green,
    catalog::model::ColorLabel::Blue, catalog::model::ColorLabel::Purple};

// A colour with the name proposed for it; none clears the custom name.
using ProposedName = std::pair<catalog::model::ColorLabel, std::optional<std::string_view>>;

// The setLabelName operations that change something, in order: each proposal trimmed, cleared
// when empty or the colour's own name (ASCII case ignored), compared with the current custom
// name byte for byte.
std::vector<catalog::Op> set_names_ops(const catalog::Catalog& catalog, const std::vector<ProposedName>& proposals);

Outcome label_names(Session& s, const nlohmann::json& params);
Outcome set_label_names(Session& s, const nlohmann::json& params);
Outcome label_sets(Session& s, const nlohmann::json& params);
Outcome apply_label_set(Session& s, const nlohmann::json& params);
Outcome save_label_set(Session& s, const nlohmann::json& params);
Outcome delete_label_set(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::manage
