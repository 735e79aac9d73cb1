#pragma once
// The folder synchronisation commands: what a synchronisation of a folder would do, and doing
// it in one call, acting on the last scan while it is current.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::sync {

// The "path" text as given (untrimmed), or "missing `path`" of the command.
std::expected<std::string, EngineError> path(const nlohmann::json& params, std::string_view command);

// "folder.scanChanges": the scan's findings; kept in the session as its last scan.
Outcome scan_changes(Session& s, const nlohmann::json& params);
// "folder.synchronize": {failed, imported, read, relinked, removed}.
Outcome sync(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::sync
