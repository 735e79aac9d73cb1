#pragma once
// The command groups whose features are not built yet. Each keeps its place, its size and
// its ids in the table, with the id as its label and nothing else; the table reports them
// as not implemented yet. A feature's own group takes the place of its list when it is built.

#include <vector>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::later {

std::vector<CommandSpec> face_models();  // cmd::face_models::specs: 10
std::vector<CommandSpec> face_recognize();  // cmd::face_recognize::specs: 9

}  // namespace zorva::engine::cmd::later
