#pragma once
// The raws shown from their embedded preview that another version of the program judged so:
// picked for a new probe, since a later decoder may read them.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/hooks.h"
#include "zorva/engine/import/probe.h"
#include "zorva/engine/import/probe_info.h"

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

// Each listed file probed again (any thread: only the files are read), paired in order with
// its probe or why it has none, as the import's probes answer.
using Probed = std::vector<std::pair<Stale, import::ProbeResult>>;
Probed probe(const std::shared_ptr<const files::Prober>& prober, std::vector<Stale> list);

struct Rechecked {
    std::vector<catalog::PhotoId> updated;  // whose stored facts changed, in order
    std::vector<catalog::PhotoId> cleared;  // among them, those that develop from raw data now
    // {updated, cleared}.
    nlohmann::json to_json() const;
};

// Brings the photos that did not change since they were listed up to date with their
// probes, as Reload from Disk would, in one change without an undo step; files that could
// not be probed are left for the next time.
std::expected<Rechecked, EngineError> apply(Session& s, Probed probed);

// "library.recheckPreviewOnly": {checked, updated, cleared}.
Outcome recheck(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::recheck
