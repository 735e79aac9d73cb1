#pragma once
// The print jobs speak the print library's vocabulary: its composition's names, and its
// refusals rather than the engine's of the same names.

#include "zorva/print/error.h"
#include "zorva/print/plan.h"

namespace zorva::engine::print_job {

using namespace zorva::print;
using namespace zorva::print::compose;
using print::failure;
using print::invalid;
using print::PrintError;
using print::PrintResult;
using print::too_large;

}  // namespace zorva::engine::print_job
