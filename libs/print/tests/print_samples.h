#pragma once
// Small builders of print layouts shared by the print tests.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "zorva/print/layout.h"

namespace print_samples {

using zorva::print::layout::Cell;
using zorva::print::layout::Layout;
using zorva::print::layout::Rect;

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A picture-package layout on the default letter page (printable 8 x 10.5 at 0.25, 0.25).
inline Layout package(std::uint32_t pages = 1, std::vector<Cell> cells = {}, std::uint32_t next_id = 1) {
    Layout l;
    l.style = zorva::print::layout::Style::PicturePackage;
    l.pages = pages;
    l.cells = std::move(cells);
    l.next_id = next_id;
    return l;
}

inline Cell at(std::uint32_t id, std::uint32_t page, Rect r) { return Cell{id, page, r, std::nullopt}; }

inline void expect_rect(const Rect& got, const Rect& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.w, want.w, tolerance);
    EXPECT_NEAR(got.h, want.h, tolerance);
}

}  // namespace print_samples
