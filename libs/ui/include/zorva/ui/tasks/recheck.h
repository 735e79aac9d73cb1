#pragma once
// The recheck of raw photos that were added with their embedded preview only: once for
// each opened library, their files are probed again on a background task.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::recheck {

// Per frame: starts the recheck once for each library generation, when the library holds
// preview-only raws that another version judged so.
void tick(const TaskScope& scope);

// The recheck's follow-up: results carried from `generation` (dropped when another library
// was opened since), the cleared photos or the engine's error.
void finish(const TaskScope& scope, std::uint64_t generation, std::expected<std::vector<catalog::PhotoId>, std::string> cleared);

}  // namespace zorva::ui::recheck
