#pragma once
// The raws shown from their embedded preview that another version of the program judged so:
// picked for a new probe, since a later decoder may read them.

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"

namespace zorva::engine::cmd::recheck {

// A photo to probe again, as it stood when picked.
struct Stale {
    std::string source;  // the recorded file path
    std::string preview_checked;
    std::optional<std::string> preview_only;
    catalog::PhotoId id;
    friend bool operator==(const Stale&, const Stale&) = default;
};

// In ascending id order: masters (no virtual copies) that are preview-only, stamped by
// another version than this one unless `all`, with a file, neither deleted nor local.
std::vector<Stale> stale(const catalog::Catalog& catalog, bool all);

}  // namespace zorva::engine::cmd::recheck
