#include "zorva/engine/presets.h"

namespace zorva::engine::presets {

std::atomic<std::uint64_t> PRESET_GENERATION{1};

std::vector<develop::presets::Preset> builtin() { return {}; }

const Look* profile(std::string_view) { return nullptr; }

}  // namespace zorva::engine::presets
