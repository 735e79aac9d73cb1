#pragma once
// Missing photos: listed, pointed one by one at the file the user picks, or found in a folder
// by "library.findMissing". Only the catalog changes: no file is moved, renamed or written, and
// undoing a relink puts the old path back.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/engine/cmd/spec.h"

namespace zorva::catalog {
class Catalog;
}
namespace zorva::catalog::ops {
class Op;
}
namespace zorva::engine::missing {
struct FindPlan;
}

namespace zorva::engine::cmd::missing {

// "library.missing", "photo.relink", "library.findMissing".
std::vector<CommandSpec> specs();

// The live file photos whose recorded path passes the test, in ascending id order.
std::vector<std::pair<catalog::model::PhotoId, std::string>> missing_with(
    const catalog::Catalog& catalog, const std::function<bool(const std::string&)>& test);
// Those whose file the system cannot find (absent, unreachable, not permitted).
std::vector<std::pair<catalog::model::PhotoId, std::string>> missing(const catalog::Catalog& catalog);
// The recorded path of every live file photo, in ascending id order.
std::vector<std::string> candidates(const catalog::Catalog& catalog);

// Applies a plan as one undo step, skipping what changed since it was made; the committed
// plan as JSON.
Outcome commit_find(Session& s, const engine::missing::FindPlan& plan);

// The relink operation, keeping the photo's format.
catalog::ops::Op relink_op(catalog::model::PhotoId id, const std::string& path);

Outcome find_missing(Session& s, const nlohmann::json& params);
Outcome relink(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::missing
