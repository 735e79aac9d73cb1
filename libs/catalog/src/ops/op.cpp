// Copying, moving and destroying operations; equality is in op_equal.cpp, which compiles in
// parallel.
#include "zorva/catalog/ops/op.h"

namespace zorva::catalog::ops {

Op::Op(const Op&) = default;
Op::Op(Op&&) noexcept = default;
Op& Op::operator=(const Op&) = default;
Op& Op::operator=(Op&&) noexcept = default;
Op::~Op() = default;

}  // namespace zorva::catalog::ops
