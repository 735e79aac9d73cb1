#pragma once
// The command groups of this library, each in its own fixed order.

#include <vector>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::edit {
// "edit.undo", "edit.redo".
std::vector<CommandSpec> specs();
}  // namespace zorva::engine::cmd::edit

namespace zorva::engine::cmd::activity {
// "activity.list", "activity.cancel".
std::vector<CommandSpec> specs();
}  // namespace zorva::engine::cmd::activity
