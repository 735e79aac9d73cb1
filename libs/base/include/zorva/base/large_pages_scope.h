#pragma once
// A one-off piece of work on this thread (an export's render) gives its large buffers back to
// the system instead of to the free list: nothing after it asks for those sizes again, and
// kept, they would lie on top of everything it allocates later.

namespace zorva::base {

// While one lives, large buffers this thread gives back are unmapped at once. Scopes nest;
// other threads keep theirs as before.
class KeepNoLargeBuffers {
public:
    KeepNoLargeBuffers() noexcept;
    ~KeepNoLargeBuffers();
    KeepNoLargeBuffers(const KeepNoLargeBuffers&) = delete;
    KeepNoLargeBuffers& operator=(const KeepNoLargeBuffers&) = delete;
};

}  // namespace zorva::base
