// The counter of operator new calls made on the calling thread, for tests and benchmarks
// that show a piece of code allocates nothing. The counting operator new is in
// count_allocations.h, included in one unit of a program; other units of the same program
// include this.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace zorva_test {

inline thread_local std::size_t allocations = 0;

// The allocations made on this thread while it lives.
class AllocationCount {
public:
    AllocationCount() : start_(allocations) {}
    std::size_t count() const { return allocations - start_; }

private:
    std::size_t start_;
};

inline void* counted_allocation(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}

}  // namespace zorva_test
