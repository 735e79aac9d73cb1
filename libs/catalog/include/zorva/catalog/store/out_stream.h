#pragma once
// The output stream that streamed writers (snapshots, whole files) are handed.

#include <cstdint>
#include <functional>
#include <string_view>

#include "zorva/fsx/io_error.h"

namespace zorva::catalog::store {

using fsx::IoError;
using fsx::IoResult;

class OutStream {
public:
    virtual ~OutStream() = default;
    virtual IoResult<void> write(std::string_view bytes) = 0;
    virtual IoResult<void> flush() = 0;
};

// Writes a whole file's contents into the stream it is given.
using StreamWriter = std::function<IoResult<void>(OutStream&)>;

}  // namespace zorva::catalog::store
