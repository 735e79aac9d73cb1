#include "zorva/engine/presets.h"

#include <array>

namespace zorva::engine::presets {

std::atomic<std::uint64_t> PRESET_GENERATION{1};

std::vector<develop::presets::Preset> builtin() { return {}; }

std::string slug(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        const bool letter = c >= 'A' && c <= 'Z';
        if (letter || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !out.empty()) out.push_back('-');
            gap = false;
            out.push_back(letter ? char(c - 'A' + 'a') : c);
        } else {
            gap = true;
        }
    }
    return out.empty() ? std::string("preset") : out;
}

namespace {

// The looks the program carries, by id; their adjustments live with the render pipeline.
const std::array<Look, 22>& looks() {
    static const std::array<Look, 22> table = {
        Look{"bn.color"},           Look{"bn.vivid"},            Look{"bn.neutral"},
        Look{"bn.portrait"},        Look{"bn.landscape"},        Look{"bn.mono"},
        Look{"bn.bw.soft"},         Look{"bn.bw.sepia"},         Look{"bn.bw.mono-rich"},
        Look{"bn.bw.red-filter"},   Look{"bn.film.warm-print"},  Look{"bn.film.cool-fade"},
        Look{"bn.film.golden-hour"}, Look{"bn.film.faded-slide"}, Look{"bn.cine.teal-amber"},
        Look{"bn.cine.night-blue"}, Look{"bn.cine.neon-dusk"},   Look{"bn.cine.desert-heat"},
        Look{"bn.muted.matte-soft"}, Look{"bn.muted.pastel-haze"}, Look{"bn.muted.quiet-green"},
        Look{"bn.muted.bleached"},
    };
    return table;
}

}  // namespace

const Look* profile(std::string_view id) {
    for (const auto& look : looks()) {
        if (look.id == id) return &look;
    }
    return nullptr;
}

}  // namespace zorva::engine::presets
