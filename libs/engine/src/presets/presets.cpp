/*
 * Serves the built-in looks and the JSON entry that describes a profile. The looks come from two
 * parallel tables, one of ids and one of names with groups, joined by index into BUILTIN_PROFILES.
 * Both profile and profile_groups scan that joined table, so its order also decides the order of
 * the groups.
 */
#include "zorva/engine/presets/presets.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

namespace zorva::engine::presets {

// Atomic, so that reading and raising it from several threads is no data race. Counting starts at
// 1.
std::atomic<std::uint64_t> PRESET_GENERATION{1};

namespace {

// The looks' ids in menu order; their adjustments live with the render pipeline.
constexpr std::array<std::string_view, 22> LOOK_IDS{
    "bn.color",           "bn.neutral",          "bn.vivid",             "bn.landscape",
    "bn.portrait",        "bn.mono",             "bn.film.warm-print",   "bn.film.cool-fade",
    "bn.film.golden-hour", "bn.film.faded-slide", "bn.cine.teal-amber",   "bn.cine.night-blue",
    "bn.cine.desert-heat", "bn.cine.neon-dusk",   "bn.muted.matte-soft",  "bn.muted.bleached",
    "bn.muted.pastel-haze", "bn.muted.quiet-green", "bn.bw.mono-rich",    "bn.bw.red-filter",
    "bn.bw.soft",         "bn.bw.sepia",
};

// Their names and groups, in the same order: kept apart from the ids, which no catalog
// translates.
// translated
constexpr std::array<std::array<std::string_view, 2>, 22> LOOK_TEXTS{{
    {"Color", "Basic"},
    {"Neutral", "Basic"},
    {"Vivid", "Basic"},
    {"Landscape", "Basic"},
    {"Portrait", "Basic"},
    {"Monochrome", "Basic"},
    {"Warm Print", "Film"},
    {"Cool Fade", "Film"},
    {"Golden Hour", "Film"},
    {"Faded Slide", "Film"},
    {"Teal & Amber", "Cinematic"},
    {"Night Blue", "Cinematic"},
    {"Desert Heat", "Cinematic"},
    {"Neon Dusk", "Cinematic"},
    {"Matte Soft", "Muted"},
    {"Bleached", "Muted"},
    {"Pastel Haze", "Muted"},
    {"Quiet Green", "Muted"},
    {"Mono Rich", "B&W"},
    {"Mono Red Filter", "B&W"},
    {"Mono Soft", "B&W"},
    {"Sepia Tone", "B&W"},
}};

// Entries are paired by position alone: index 6 joins "bn.film.warm-print" with "Warm Print" and
// "Film". A new look must go in at the same place in both tables. Too many entries fail to
// compile, but too few leave empty texts at the end.
constexpr std::array<ProfileInfo, 22> joined_looks() {
    std::array<ProfileInfo, 22> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {LOOK_IDS[i], LOOK_TEXTS[i][0], LOOK_TEXTS[i][1]};
    return out;
}

}  // namespace

const std::array<ProfileInfo, 22> BUILTIN_PROFILES = joined_looks();

// Ids are compared exactly, case included. The pointer leads into the static table, so it stays
// valid and must not be freed; an unknown id gives null.
const ProfileInfo* profile(std::string_view id) {
    for (const auto& look : BUILTIN_PROFILES) {
        if (look.id == id) return &look;
    }
    return nullptr;
}

// Groups are listed in order of first appearance, without repeats: Basic, Film, Cinematic, Muted,
// B&W.
std::vector<std::string_view> profile_groups() {
    std::vector<std::string_view> groups;
    for (const auto& look : BUILTIN_PROFILES)
        if (std::ranges::find(groups, look.group) == groups.end()) groups.push_back(look.group);
    return groups;
}

nlohmann::json profile_entry(std::string_view id, std::string_view name, std::string_view group, bool favorite,
                             bool imported) {
    nlohmann::json entry{{"favorite", favorite}, {"group", group}, {"id", id}, {"name", name}};
    // The key is written only when true, so readers must take its absence as "not imported".
    if (imported) entry["imported"] = true;
    return entry;
}

}  // namespace zorva::engine::presets
