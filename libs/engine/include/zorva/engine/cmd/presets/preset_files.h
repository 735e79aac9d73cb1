#pragma once
// Develop presets in and out of the library by file: "preset.import" reads preset files,
// folders and archives (and routes the local-adjustment presets it meets to the mask
// effects); "preset.export" writes chosen presets to one ".bnpreset" file.

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::preset_files {

// {paths, group?, dryRun?} -> {imported, skipped, skippedMembers, failed, effects, effectDividers};
// skippedMembers lists the archive members passed over as ["archive/member", reason].
Outcome import(Session& session, const nlohmann::json& params);
// {path, ids? | group?} -> {count, path}. ("export" is a keyword.)
Outcome export_(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::preset_files
