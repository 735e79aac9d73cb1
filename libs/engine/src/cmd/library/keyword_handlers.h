/*
 * Gives the keyword commands one common handler shape: each takes the session and the JSON
 * parameters and returns an Outcome holding either an answer or an error. The set handlers work on
 * the session's preferences, and toggle_from_set also changes photos by running another command.
 * The handlers that edit the tree or import a list have the catalog build a batch and commit it to
 * the session. whole_count is shared because toggle_from_set and suggest both read a number from
 * JSON through it.
 */
#pragma once
// The keyword commands' handlers, shared with the table that lists them.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::keywords {

// A JSON number holding a whole number from 0 (2 and 2.0 alike); else none.
std::optional<std::uint64_t> whole_count(const nlohmann::json& value);

Outcome list_sets(Session& s, const nlohmann::json& params);
Outcome use_set(Session& s, const nlohmann::json& params);
Outcome save_set(Session& s, const nlohmann::json& params);
Outcome delete_set(Session& s, const nlohmann::json& params);
Outcome toggle_from_set(Session& s, const nlohmann::json& params);

Outcome export_list(Session& s, const nlohmann::json& params);
Outcome import_list(Session& s, const nlohmann::json& params);

Outcome list_tree(Session& s, const nlohmann::json& params);
Outcome suggest(Session& s, const nlohmann::json& params);
Outcome info(Session& s, const nlohmann::json& params);
Outcome create(Session& s, const nlohmann::json& params);
Outcome edit(Session& s, const nlohmann::json& params);
Outcome move(Session& s, const nlohmann::json& params);
Outcome purge_unused(Session& s, const nlohmann::json& params);
Outcome set_default_parent(Session& s, const nlohmann::json& params);
Outcome rename(Session& s, const nlohmann::json& params);
Outcome remove(Session& s, const nlohmann::json& params);
Outcome merge(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::keywords
