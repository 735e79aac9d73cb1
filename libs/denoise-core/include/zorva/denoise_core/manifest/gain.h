#pragma once
// A model's output-level rule: none, or each tile's output brought back to its input's level
// by the measured ratio of their means, held within nominal × (1 ± max_deviation).

#include <optional>

namespace zorva::denoise_core::manifest {

struct MatchMean {
    float nominal = 1.0f;
    float max_deviation = 0.0f;
    friend bool operator==(const MatchMean&, const MatchMean&) = default;
};

// No value: no output-level rule.
using Gain = std::optional<MatchMean>;

}  // namespace zorva::denoise_core::manifest
