#pragma once
// Data-parallel loops on the process's one worker pool (oneTBB's; its threads are named
// "zorva-worker-N", so log lines from kernels say where they ran). A loop blocks until its
// work is done; the calling thread takes part; nested loops are fine (a waiting thread keeps
// taking work). The body is shared by reference by all threads, never copied.
//
// Cancelling: with a flag, each index (each chunk) reads it before it starts; once it is set
// no further one starts and the loop answers Cancelled, within one index's time. Work that
// calls many loops through layers that take no flag opens a CancelScope instead: its loops
// read the scope's flag the same way and, stopped by it, throw Cancelled.
// A throw: no further index starts, and once the running ones end the first exception is
// rethrown in the caller.
//
// Independent pieces of one job run side by side through par_invoke, never through oneTBB's
// own parallel_invoke: when a sibling throws, that one's task group is cancelled and the
// algorithms nested in the still running branch return without running their tasks, so the
// branch goes on with results that were never made.
//
// oneTBB's headers stay out of this one: the loops reach the pool through one function.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zorva::base {

// A request to stop, set by whoever may cancel and read by the pieces of the work.
using CancelFlag = std::atomic<bool>;

inline bool is_cancelled(const CancelFlag* flag) noexcept {
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// How a loop ended: every index ran, or the flag stopped it with some not started.
enum class Completion : std::uint8_t { Done, Cancelled };

// Thrown by a loop that a scope's flag stopped with indices not started. It unwinds the code
// between the loop and the scope, so nothing goes on with a half-made result; whoever opened
// the scope catches it there.
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// While it lives, every loop this thread starts reads `flag` (none when null) before each
// index, beside its own flag, and so do the loops nested in their pieces, on whichever thread
// runs them; a set flag stops such a loop and it throws Cancelled. The innermost scope counts.
class CancelScope {
public:
    explicit CancelScope(const CancelFlag* flag) noexcept;
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const CancelFlag* outer_;
};

// The flag of this thread's innermost scope (within a loop's piece: the loop's), or null.
const CancelFlag* scope_flag() noexcept;

// Threads the pool runs a loop on, the calling one included (at least 1; the processors
// this process may use).
std::size_t concurrency() noexcept;

// Asks the sleeping workers of the parallel loops to wake, without waiting for them: a job
// that reads a file before its first parallel loop calls it first, so the loop finds them
// awake. Any thread, also inside a loop.
void wake_workers();

// The calling thread's slot among the threads of the pool's current arena: below concurrency().
std::size_t worker_slot() noexcept;

// From now on the pool's threads name themselves "zorva-worker-N" as they join it. Every loop
// here makes sure of it; a program calls it at start so that no thread joins unnamed.
void name_worker_threads();

namespace detail {
using IndexFn = void (*)(void* body, std::size_t index);
Completion run_indices(std::size_t count, IndexFn fn, void* body, const CancelFlag* cancel);
}  // namespace detail

// body(i) for every i in [0, count), in parallel.
template <class Body>
Completion par_for(std::size_t count, Body&& body, const CancelFlag* cancel = nullptr) {
    using B = std::remove_reference_t<Body>;
    return detail::run_indices(
        count, [](void* b, std::size_t i) { (*static_cast<B*>(b))(i); },
        const_cast<void*>(static_cast<const void*>(&body)), cancel);
}

// body(begin, end) over [0, count) cut into consecutive chunks of `chunk` indices (the last
// one shorter), in parallel. A chunk of 0 counts as 1.
template <class Body>
Completion par_chunks(std::size_t count, std::size_t chunk, Body&& body, const CancelFlag* cancel = nullptr) {
    if (chunk == 0) chunk = 1;
    const std::size_t pieces = count / chunk + (count % chunk != 0 ? 1 : 0);
    return par_for(
        pieces,
        [&](std::size_t k) {
            const std::size_t begin = k * chunk;
            body(begin, count - begin < chunk ? count : begin + chunk);
        },
        cancel);
}

// body(first, part) over `items` cut into consecutive parts of `chunk` elements, `first`
// being the index of the part's first element.
template <class T, class Body>
Completion par_chunks(std::span<T> items, std::size_t chunk, Body&& body, const CancelFlag* cancel = nullptr) {
    return par_chunks(
        items.size(), chunk,
        [&](std::size_t begin, std::size_t end) { body(begin, items.subspan(begin, end - begin)); }, cancel);
}

// Calls each of `fs` once, side by side; returns when all have ended. A throw in one is
// rethrown once the running ones end; ones not yet started then do not start.
template <class... Fs>
void par_invoke(Fs&&... fs) {
    auto all = std::forward_as_tuple(fs...);
    (void)par_for(sizeof...(Fs), [&](std::size_t i) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((i == I ? static_cast<void>(std::get<I>(all)()) : static_cast<void>(0)), ...);
        }(std::index_sequence_for<Fs...>{});
    });
}

}  // namespace zorva::base
