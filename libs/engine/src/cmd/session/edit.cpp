/*
 * Offers undo and redo in the Edit menu; both step through the session's undo history and answer
 * the label of the step taken, or the error that stopped it.
 */
#include <nlohmann/json.hpp>

#include "zorva/engine/cmd/library/groups.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"

namespace zorva::engine::cmd::edit {
namespace {

constexpr std::string_view EDIT_MENU[] = {"Edit"};

Outcome undo(Session& session, const nlohmann::json&) {
    // An open develop interaction is ended before the step is taken; if that fails, nothing is
    // undone.
    if (auto ended = DevelopEdits{session}.end_interaction(); !ended) return std::unexpected(std::move(ended.error()));
    auto label = UndoSteps{session}.undo();
    if (!label) return std::unexpected(std::move(label.error()));
    return nlohmann::json{{"undone", std::move(*label)}};
}

Outcome redo(Session& session, const nlohmann::json&) {
    auto label = UndoSteps{session}.redo();
    if (!label) return std::unexpected(std::move(label.error()));
    return nlohmann::json{{"redone", std::move(*label)}};
}

}  // namespace

std::vector<CommandSpec> specs() {
    return {
        {"Cmd+Z", "edit.undo", "Undo", EDIT_MENU, "{}", can_undo, undo, true, false},
        {"Cmd+Shift+Z", "edit.redo", "Redo", EDIT_MENU, "{}", can_redo, redo, true, false},
    };
}

}  // namespace zorva::engine::cmd::edit
