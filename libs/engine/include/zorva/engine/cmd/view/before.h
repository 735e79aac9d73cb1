#pragma once
// What the before side of the before/after views shows: by default a photo as it was
// imported; the commands point it at the current settings, a history step or a version for
// the running session, copy one side onto the other, swap them or reset the before side.

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::before {

// The five "beforeAfter." rows in table order.
std::vector<CommandSpec> specs();

// {"before": "custom"} when the active photo has a before entry, else {"before": "import"}.
nlohmann::json state(const Session& session);

// "beforeAfter.setBefore": {source: import|original|current|history|version, index?, name?}.
Outcome set_before(Session& session, const nlohmann::json& params);

// The before side (its entry, else the import state) made the photo's settings as one
// undoable step; with `swap` the old settings become the before entry.
Outcome before_to_after(Session& session, bool swap);

}  // namespace zorva::engine::cmd::before
