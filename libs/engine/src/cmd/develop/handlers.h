#pragma once
// The run handlers of the develop group, by file.

#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/develop.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::develop {

// values.cpp: values, resets, the process update and section switches.
Outcome set(Session& session, const nlohmann::json& params);
Outcome adjust(Session& session, const nlohmann::json& params);
Outcome merge(Session& session, const nlohmann::json& params);
Outcome reset(Session& session, const nlohmann::json& params);
Outcome update_process(Session& session, const nlohmann::json& params);
Outcome reset_section(Session& session, const nlohmann::json& params);
Outcome reset_control(Session& session, const nlohmann::json& params);
Outcome section_enabled(Session& session, const nlohmann::json& params);

// history.cpp: versions, history moves and interactions.
Outcome version_create(Session& session, const nlohmann::json& params);
Outcome version_restore(Session& session, const nlohmann::json& params);
Outcome version_delete(Session& session, const nlohmann::json& params);
Outcome version_rename(Session& session, const nlohmann::json& params);
Outcome version_update(Session& session, const nlohmann::json& params);
Outcome history_clear(Session& session, const nlohmann::json& params);
Outcome history_restore(Session& session, const nlohmann::json& params);
Outcome history_previous(Session& session, const nlohmann::json& params);
Outcome history_next(Session& session, const nlohmann::json& params);
Outcome begin_interaction(Session& session, const nlohmann::json& params);
Outcome end_interaction(Session& session, const nlohmann::json& params);
Outcome cancel_interaction(Session& session, const nlohmann::json& params);

// The active photo the catalog holds, else "no active photo" under the command's id.
std::expected<PhotoId, EngineError> active_photo(const Session& session, std::string_view command);

// Null, or the store's error.
Outcome stored(std::expected<void, EngineError> result);

}  // namespace zorva::engine::cmd::develop
