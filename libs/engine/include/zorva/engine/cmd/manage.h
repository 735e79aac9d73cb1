#pragma once
// The group of the rename, capture-time, track-log and colour-label commands, in its fixed
// order, and the handlers other code calls by name.

#include <cstdint>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/label_sets.h"
#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::manage {

// A track-log file is read whole, up to this size.
inline constexpr std::uint64_t GPX_FILE_LIMIT = std::uint64_t{512} << 20;

// "photo.renameTokens" … "label.deleteSet"; the three rename entries have no handler yet.
std::vector<CommandSpec> specs();

// "photo.setCaptureTime".
Outcome set_capture_time(Session& session, const nlohmann::json& params);
// "photo.autoTagTracklog".
Outcome auto_tag_tracklog(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::manage
