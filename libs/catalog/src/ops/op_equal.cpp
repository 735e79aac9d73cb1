// Equality of operations, apart from their copying (op.cpp): each visits all alternatives.
#include "zorva/catalog/ops/op.h"

namespace zorva::catalog::ops {

bool operator==(const Op& a, const Op& b) { return a.value == b.value; }
bool operator==(const Batch& a, const Batch& b) { return a.ops == b.ops; }

}  // namespace zorva::catalog::ops
