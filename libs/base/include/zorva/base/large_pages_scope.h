#pragma once
// A one-off piece of work on this thread (an export's render) gives its large buffers back to
// the system instead of to the free list: nothing after it asks for those sizes again, and
// kept, they would lie on top of everything it allocates later.
//
// A picture wanted at once (an embedded preview for the loupe) maps its buffers with small
// pages: on a virtual machine whose host takes freed memory back, clearing a fresh huge page
// can take tens of milliseconds, where small pages come from memory still in place.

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

// While one lives, memory this thread maps fresh is not offered huge pages (advise_huge_pages
// does nothing); buffers from the free list come as they are. Scopes nest; other threads keep
// theirs as before.
class NoFreshHugePages {
public:
    NoFreshHugePages() noexcept;
    ~NoFreshHugePages();
    NoFreshHugePages(const NoFreshHugePages&) = delete;
    NoFreshHugePages& operator=(const NoFreshHugePages&) = delete;
};

}  // namespace zorva::base
