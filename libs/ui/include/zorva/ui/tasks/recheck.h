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

// One photo whose stored facts come from a preview-only probe.
struct Stale {
    catalog::PhotoId photo;
    std::string path;
};

// The photos whose probe facts need a recheck (`all`: every photo with stored facts, else the
// raws added preview-only). The probe facts do not record that yet: none.
std::vector<Stale> stale(const catalog::Catalog& catalog, bool all);

// Per frame: starts the recheck once for each library generation.
void tick(ZorvaApp& app);

// The recheck's follow-up: results carried from `generation` (dropped when another library
// was opened since), the cleared photos or the engine's error.
void finish(ZorvaApp& app, std::uint64_t generation, std::expected<std::vector<catalog::PhotoId>, std::string> cleared);

}  // namespace zorva::ui::recheck
