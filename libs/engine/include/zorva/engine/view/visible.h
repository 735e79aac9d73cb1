#pragma once
// What the browser's visible list keeps between computations, so that asking again with
// nothing changed costs a key comparison and an edit costs an update of the last list.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zorva/catalog/catalog.h"

namespace zorva::engine {

// Process-wide, starting at 1: every newly computed visible list takes its next value.
extern std::atomic<std::uint64_t> VISIBLE_GEN;

struct VisibleCache {
    std::shared_ptr<const std::vector<catalog::PhotoId>> list;
    std::uint64_t generation = 0;
    catalog::ViewStamp stamp;  // of the catalog the list was made from
    std::string key;           // of the view it shows
    // Photos the list stands for: a collapsed stack's top stands for its members in view too.
    std::size_t photos = 0;
};

// The last computation's list before any source's own ordering: what the next one
// updates, and the photos held in view while hold is on.
struct HeldSnapshot {
    std::string key;
    catalog::ViewStamp stamp;
    std::shared_ptr<const std::vector<catalog::PhotoId>> ids;
};

struct SourceTotal {
    catalog::ViewStamp stamp;
    std::string key;
    std::size_t count = 0;
};

}  // namespace zorva::engine
