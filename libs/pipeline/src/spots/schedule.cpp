/*
 * Puts each spot in the first wave after those of all the earlier spots it conflicts with, looking
 * back over the whole list before it, so the work grows with the square of the spot count.
 */
#include "spots/schedule.h"

#include <algorithm>

namespace zorva::pipeline::spots {

namespace {

bool conflict(const Footprint& earlier, const Footprint& later) {
    if (earlier.writes.overlaps(later.writes)) return true;
    const auto reads_of = [](const Footprint& f, const PixelRect& area) {
        return std::any_of(f.reads.begin(), f.reads.end(), [&](const PixelRect& r) { return r.overlaps(area); });
    };
    return reads_of(later, earlier.writes) || reads_of(earlier, later.writes);
}

}  // namespace

std::vector<std::vector<std::size_t>> waves(std::span<const Footprint> spots) {
    std::vector<std::size_t> wave_of(spots.size(), 0);
    std::vector<std::vector<std::size_t>> out;
    for (std::size_t j = 0; j < spots.size(); ++j) {
        std::size_t w = 0;
        // If spot 2 reads what spot 1 writes and nothing else conflicts, the waves are {0, 1} and
        // {2}. The wave number is compared first, which skips conflict tests that could not raise
        // w.
        for (std::size_t i = 0; i < j; ++i)
            if (wave_of[i] + 1 > w && conflict(spots[i], spots[j])) w = wave_of[i] + 1;
        wave_of[j] = w;
        if (out.size() <= w) out.resize(w + 1);
        out[w].push_back(j);
    }
    return out;
}

}  // namespace zorva::pipeline::spots
