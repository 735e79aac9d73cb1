#pragma once
// The group of the rename, capture-time, track-log and colour-label commands, in its fixed
// order, and the handlers other code calls by name.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/library/label_sets.h"
#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::manage {

// A track-log file is read whole, up to this size.
inline constexpr std::uint64_t GPX_FILE_LIMIT = std::uint64_t{512} << 20;

// "photo.renameTokens" … "label.deleteSet".
std::vector<CommandSpec> specs();

// What the rename preview and the rename read of their parameters.
struct RenameArgs {
    std::vector<catalog::model::PhotoId> targets;  // in their order
    std::string name_template;                     // as given, not trimmed
    std::uint64_t start = 1;                       // the first sequence number
};

// "template" (a string, else "missing `template`"), the targets, and "start" (a whole number
// from 0, else 1) whose last number, start + targets − 1, fits 64 bits (else "start out of
// range"); the messages are those of `command`.
std::expected<RenameArgs, EngineError> rename_args(const Session& session, const nlohmann::json& params,
                                                   std::string_view command);

// "photo.renameTokens": the template-tag help, whatever the parameters.
Outcome rename_tokens(Session& session, const nlohmann::json& params);
// "photo.renamePreview": the plans, nothing changed on disk or in the catalog.
Outcome rename_preview(Session& session, const nlohmann::json& params);
// "photo.rename": the plans carried out on the session's disk as one undo step.
Outcome rename_photos(Session& session, const nlohmann::json& params);

// "photo.setCaptureTime".
Outcome set_capture_time(Session& session, const nlohmann::json& params);
// "photo.autoTagTracklog".
Outcome auto_tag_tracklog(Session& session, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::manage
