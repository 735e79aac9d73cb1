// Binned development: whole CFA blocks averaged into one RGB pixel, without demosaicing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zorva/raw/cfa.h"

namespace zorva::raw::binned {

struct BlockLayout {
    std::vector<std::uint8_t> colours;      // f x f cells, row-major, indices above 2 counted as 2
    std::array<std::size_t, 3> counts{};  // red, green, blue cells
};

// The colours of the f x f block whose top-left pixel has pattern phase (c0, r0).
BlockLayout block_layout(const Cfa& cfa, std::size_t c0, std::size_t r0, std::size_t f);

}  // namespace zorva::raw::binned
