#pragma once
// Groupings of photos by capture time: runs taken in quick succession (for automatic
// stacks) and exposure brackets (for batch HDR merges). Order inside and between the
// groups is part of the result: the first photo of a group becomes a stack's top.

#include <span>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/library_view.h"
#include "zorva/catalog/model/album.h"

namespace zorva::catalog::stacks {

using Group = std::vector<model::PhotoId>;
// The stack that holds a photo, or null.
using StackOf = json::FunctionRef<const model::Stack*(model::PhotoId)>;

// Runs of the given photos (existing, not deleted, in no stack, with a capture time) in
// which neighbours are at most `gap` seconds apart; only runs of two or more.
std::vector<Group> auto_stack_groups(PhotoFind find, StackOf stack_of, std::span<const model::PhotoId> ids,
                                     double gap);

// The stacks the given photos lie in (without merge results), then runs of the other
// photos taken at most ceil(shutter) + 1 s apart whose exposures spread 0.5 EV or more.
std::vector<Group> bracket_sets(PhotoFind find, StackOf stack_of, std::span<const model::PhotoId> ids);

// The same over a catalog and its stacks.
std::vector<Group> auto_stack_groups(const Catalog& catalog, std::span<const model::PhotoId> ids, double gap);
std::vector<Group> bracket_sets(const Catalog& catalog, std::span<const model::PhotoId> ids);

}  // namespace zorva::catalog::stacks
