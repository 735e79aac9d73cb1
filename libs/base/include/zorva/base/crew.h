#pragma once
// Long pieces of work (a file copied, a photo rendered or exported, a band painted) a fixed few
// at a time, on the process's one worker pool (the one par_for runs on): a crew of `workers`,
// the calling thread among them as number 0, the others the pool's threads as 1, 2, ... While
// a thread works for the crew it carries the crew's name and its number, and gets its own
// back after; number 0 keeps the caller's name unless the crew names it too.
//
// Each worker runs isolated: while it waits for the loops nested in its work it takes none of
// the pool's other work, so a crew whose workers wait on one another (an order of results, a
// memory gate) never finds two of them stacked on one thread. A helper the pool has no thread
// for yet starts once one is free, at the latest when the caller waits at the end.
//
// The nested loops of a worker spread over the whole pool, as from any thread, and read the
// caller's cancel scope.

#include <atomic>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "zorva/base/parallel.h"

namespace zorva::base {

struct Crew {
    // Workers at most, the calling thread included (0 counts as 1).
    std::size_t workers = 1;
    // A worker is named this followed by its number while it works; empty: unnamed.
    std::string_view name;
    // The first number named: 1 leaves the calling thread its own name, 0 names it too.
    std::size_t first_named = 1;
};

namespace detail {
using WorkerFn = void (*)(void* body, std::size_t number);
void run_crew(const Crew& crew, WorkerFn fn, void* body);
Completion run_crew_items(std::size_t count, const Crew& crew, IndexFn fn, void* body, const CancelFlag* cancel);
}  // namespace detail

// helper(k) for k = 1 ... workers - 1 on the pool's threads, and caller() on the calling thread,
// side by side; returns when all have returned. What one throws is rethrown once all ended,
// the first of several. The caller is the one to tell the helpers to end, if they wait.
template <class Helper, class Caller>
void with_helpers(const Crew& crew, Helper&& helper, Caller&& caller) {
    struct Both {
        std::remove_reference_t<Helper>& helper;
        std::remove_reference_t<Caller>& caller;
    } both{helper, caller};
    detail::run_crew(
        crew,
        [](void* b, std::size_t k) {
            auto& fs = *static_cast<Both*>(b);
            if (k == 0)
                fs.caller();
            else
                fs.helper(k);
        },
        &both);
}

// body(i) for every i in [0, count), the crew's workers taking the indices in increasing
// order, one at a time; no more workers than indices. Cancelling and throws as par_for:
// the flags are read before each index, and the first exception is rethrown.
template <class Body>
Completion crew_for(std::size_t count, const Crew& crew, Body&& body, const CancelFlag* cancel = nullptr) {
    using B = std::remove_reference_t<Body>;
    return detail::run_crew_items(
        count, crew, [](void* b, std::size_t i) { (*static_cast<B*>(b))(i); },
        const_cast<void*>(static_cast<const void*>(&body)), cancel);
}

}  // namespace zorva::base
