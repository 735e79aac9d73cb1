#pragma once
// Where the tiles of a denoise run start along one axis.

#include <cstddef>
#include <vector>

namespace zorva::denoise_core::tiles {

// The starts along an axis of `n` cells for tiles of side `tile` overlapping by at least
// `overlap`: spread evenly from 0 to n − tile, neighbours never more than tile − overlap
// apart; the single start 0 when one tile covers it, none when it would take more than
// 999,999 steps. (1000, 256, 32) gives 0, 186, 372, 558, 744.
std::vector<std::size_t> starts(std::size_t n, std::size_t tile, std::size_t overlap);

}  // namespace zorva::denoise_core::tiles
