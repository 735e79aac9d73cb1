#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/library/organize.h"

namespace zorva::engine::cmd::organize {

std::vector<catalog::model::StackId> all_stack_ids(const catalog::Catalog& catalog) {
    std::vector<catalog::model::StackId> out;
    out.reserve(catalog.stacks().size());
    // The catalog keeps its stacks in id order; each id is read from the record itself.
    for (const auto& entry : catalog.stacks()) out.push_back(entry.second.id);
    return out;
}

}  // namespace zorva::engine::cmd::organize
