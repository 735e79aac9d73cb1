#pragma once
// The output stream that streamed writers (snapshots, whole files) are handed.

#include <functional>
#include <string_view>

#include "zorva/fsx/io_error.h"

namespace zorva::fsx {

class OutStream {
public:
    virtual ~OutStream() = default;
    virtual IoResult<void> write(std::string_view bytes) = 0;
    virtual IoResult<void> flush() = 0;
};

// Writes a whole file's contents into the stream it is given.
using StreamWriter = std::function<IoResult<void>(OutStream&)>;

}  // namespace zorva::fsx
