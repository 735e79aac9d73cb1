/*
 * Defines the one atomic tick counter of this namespace, starting at 1.
 */
#include "zorva/preview/lru.h"

namespace zorva::preview::lru {

std::atomic<std::uint64_t> TICK{1};

}  // namespace zorva::preview::lru
