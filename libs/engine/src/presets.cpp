/*
 * Makes slugs from free text and serves the fixed table of built-in looks. The table is a static
 * inside looks(), filled on first use and constant from then on, so the pointer from profile() and
 * the span from builtin_profiles() stay valid while the program runs. profile_entry() builds the
 * JSON of one profile purely from its arguments and does not consult the table.
 */
#include "zorva/engine/presets.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace zorva::engine::presets {

std::atomic<std::uint64_t> PRESET_GENERATION{1};

std::vector<develop::presets::Preset> builtin() { return {}; }

// "Teal & Orange" becomes "teal-orange". Bytes outside ASCII letters and digits count as gaps, so
// "Café 2" becomes "caf-2". Different texts can give the same slug: "A B" and "A-B" both yield
// "a-b".
std::string slug(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        const bool letter = c >= 'A' && c <= 'Z';
        if (letter || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // The hyphen is written only once a next character arrives, so a run of gaps gives one
            // hyphen and none appears at either end.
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

// The looks the program carries, by id, in the order the menus list them; their
// adjustments live with the render pipeline.
const std::array<Look, 22>& looks() {
    static const std::array<Look, 22> table = {
        Look{"bn.color", "Color", "Basic"},
        Look{"bn.neutral", "Neutral", "Basic"},
        Look{"bn.vivid", "Vivid", "Basic"},
        Look{"bn.landscape", "Landscape", "Basic"},
        Look{"bn.portrait", "Portrait", "Basic"},
        Look{"bn.mono", "Monochrome", "Basic"},
        Look{"bn.film.warm-print", "Warm Print", "Film"},
        Look{"bn.film.cool-fade", "Cool Fade", "Film"},
        Look{"bn.film.golden-hour", "Golden Hour", "Film"},
        Look{"bn.film.faded-slide", "Faded Slide", "Film"},
        Look{"bn.cine.teal-amber", "Teal & Amber", "Cinematic"},
        Look{"bn.cine.night-blue", "Night Blue", "Cinematic"},
        Look{"bn.cine.desert-heat", "Desert Heat", "Cinematic"},
        Look{"bn.cine.neon-dusk", "Neon Dusk", "Cinematic"},
        Look{"bn.muted.matte-soft", "Matte Soft", "Muted"},
        Look{"bn.muted.bleached", "Bleached", "Muted"},
        Look{"bn.muted.pastel-haze", "Pastel Haze", "Muted"},
        Look{"bn.muted.quiet-green", "Quiet Green", "Muted"},
        Look{"bn.bw.mono-rich", "Mono Rich", "B&W"},
        Look{"bn.bw.red-filter", "Mono Red Filter", "B&W"},
        Look{"bn.bw.soft", "Mono Soft", "B&W"},
        Look{"bn.bw.sepia", "Sepia Tone", "B&W"},
    };
    return table;
}

}  // namespace

// The match is exact, including case; an unknown id gives null, which callers must handle.
const Look* profile(std::string_view id) {
    for (const auto& look : looks()) {
        if (look.id == id) return &look;
    }
    return nullptr;
}

// Groups keep the order of their first appearance: Basic, Film, Cinematic, Muted, B&W. A look
// added further down under an existing group does not move it.
std::vector<std::string> profile_groups() {
    std::vector<std::string> groups;
    for (const auto& look : looks())
        if (std::ranges::find(groups, look.group) == groups.end()) groups.push_back(look.group);
    return groups;
}

std::span<const Look> builtin_profiles() { return looks(); }

nlohmann::json profile_entry(std::string_view id, std::string_view name, std::string_view group, bool favorite,
                             bool imported) {
    nlohmann::json entry{{"favorite", favorite}, {"group", group}, {"id", id}, {"name", name}};
    // The key is left out, not set to false, for profiles that are not imported.
    if (imported) entry["imported"] = true;
    return entry;
}

}  // namespace zorva::engine::presets
