#pragma once
// The output stream that streamed writers (snapshots, whole files) are handed.

#include "zorva/fsx/out_stream.h"

namespace zorva::catalog::store {

using fsx::IoError;
using fsx::IoResult;
using fsx::OutStream;
using fsx::StreamWriter;

}  // namespace zorva::catalog::store
