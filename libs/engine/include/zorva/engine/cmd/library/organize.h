#pragma once
// Virtual copies and stacks: making copies that share a photo's file, grouping photos
// into stacks by hand or by capture time, reordering, splitting and collapsing them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::cmd::organize {

// "photo.virtualCopy" and the "stack." commands, in table order.
std::vector<CommandSpec> specs();

// Every stack's own id, in ascending order; empty without stacks.
std::vector<catalog::model::StackId> all_stack_ids(const catalog::Catalog& catalog);

// N of a copy name "Copy N" (exactly "Copy ", then an unsigned 32-bit decimal, an optional
// "+", white space around it allowed); 0 for any other name or none.
std::uint32_t copy_number(const std::optional<std::string>& name);

// After stacks collapse: an active photo that left the view moves, with the selection, to
// the first visible photo of its stack, else to the stack's top.
void fix_active(Session& s);

// Sets the stacks' collapsed flag as one undo step under `label` when any changes;
// collapsing keeps the active photo visible. Answers {"changed"}.
Outcome set_collapsed(Session& s, std::span<const catalog::model::StackId> stacks, bool collapsed,
                      std::string_view label);

// A selected (or active) photo in a stack: "no photos selected", "no stacked photo selected".
Enabled in_stack(const Session& s);
// The catalog holds a stack: "no stacks".
Enabled has_stacks(const Session& s);

}  // namespace zorva::engine::cmd::organize
