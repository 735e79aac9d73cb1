#include "zorva/engine/presets.h"

namespace zorva::engine::presets {

std::atomic<std::uint64_t> PRESET_GENERATION{1};

}  // namespace zorva::engine::presets
