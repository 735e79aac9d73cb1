// The helper's confinement, set before it reads its first request.
#pragma once

namespace zorva::raw::rawd {

// No core file, no debugger attach, and a system-call filter (Linux): what LibRaw, the memory
// allocator and OpenMP's threads use is allowed; every other call (opening files, sockets,
// starting programs or processes) fails with EPERM. False when the filter could not be set.
bool confine();

}  // namespace zorva::raw::rawd
