#pragma once
// The system calls through which photo files are moved, copied and written: the platform
// layer's one table (zorva/fsx/calls.h), which tests swap entries of.

#include "zorva/fsx/calls.h"

namespace zorva::engine {

using fsx::call_error;
using fsx::FileCalls;
using fsx::sync_folder;

}  // namespace zorva::engine
