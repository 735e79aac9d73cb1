#pragma once
// The list step of expanding and collapsing every stack.

#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog {
class Catalog;
}

namespace zorva::engine::cmd::organize {

// Every stack's own id, in ascending order; empty without stacks.
std::vector<catalog::model::StackId> all_stack_ids(const catalog::Catalog& catalog);

}  // namespace zorva::engine::cmd::organize
