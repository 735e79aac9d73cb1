// Counts the calls to operator new made on the calling thread, for tests and benchmarks that
// show a piece of code allocates nothing. Replaces the global operator new: include it in one
// unit of a program only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "allocation_counter.h"

void* operator new(std::size_t n) { return zorva_test::counted_allocation(n); }
void* operator new[](std::size_t n) { return zorva_test::counted_allocation(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++zorva_test::allocations;
    return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
