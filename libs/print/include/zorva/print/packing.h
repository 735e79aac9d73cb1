#pragma once
// Package cells of given sizes placed on as few pages as possible inside the printable area,
// with a gap between them: per page a list of maximal free rectangles, a best-short-side fit,
// and the free rectangles split around each placed cell.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zorva/print/error.h"
#include "zorva/print/layout.h"

namespace zorva::print::layout {

struct Item {
    double w = 0, h = 0;
};

struct Placement {
    std::uint32_t page = 0;
    Rect rect;  // w and h exchanged when turned
    bool turned = false;
    friend bool operator==(const Placement&, const Placement&) = default;
};

// Where a w x h rectangle goes in a page's free space.
struct Fit {
    Rect rect;
    bool turned = false;
};

// The free space of one page: rectangles that may overlap one another, in the order made.
struct Free {
    std::vector<Rect> rects;

    std::optional<Fit> best_fit(bool allow_rotation, double w, double h) const;
    // The used rectangle taken out of the free space.
    void occupy(const Rect& used);
};

// One placement per item, in the items' order.
print::PrintResult<std::vector<Placement>> pack(std::span<const Item> items, const Rect& printable,
                                                        bool allow_rotation, double spacing);

}  // namespace zorva::print::layout
