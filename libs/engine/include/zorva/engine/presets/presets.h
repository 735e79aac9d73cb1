#pragma once
// The session's develop preset list and the process-wide counter whose values mark
// each change of a preset list.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/develop/presets.h"

namespace zorva::engine::presets {

// Starts at 1; whoever changes a preset list takes its next value.
extern std::atomic<std::uint64_t> PRESET_GENERATION;

// The counter's value before this call advances it.
inline std::uint64_t take_preset_generation() { return PRESET_GENERATION.fetch_add(1, std::memory_order_relaxed); }

// The 41 built-in develop presets in their fixed order, made anew on every call.
std::vector<develop::presets::Preset> builtin();
// One built-in preset: id "bn." + `fragment`, not a favourite, built in.
develop::presets::Preset p(std::string_view group, std::string_view fragment, std::string_view name,
                           nlohmann::json settings);

// A built-in look, which the program calls a profile: its id, English name and group.
struct ProfileInfo {
    std::string_view id;
    std::string_view name;
    std::string_view group;
};
// The 22 looks in menu order: a group's looks together, the groups Basic, Film, Cinematic,
// Muted, B&W.
extern const std::array<ProfileInfo, 22> BUILTIN_PROFILES;
// The look whose id is exactly `id` (byte for byte), else none.
const ProfileInfo* profile(std::string_view id);
// The looks' groups in the order they first appear, each once.
std::vector<std::string_view> profile_groups();

// One entry of the profile menu and of "profiles.list": {"id", "name", "group",
// "favorite"}, and "imported": true for an imported LUT profile.
nlohmann::json profile_entry(std::string_view id, std::string_view name, std::string_view group, bool favorite,
                             bool imported);

struct PresetList {
    std::vector<develop::presets::Preset> presets;  // built-in first, then the user's
    std::uint64_t generation = 0;
};

}  // namespace zorva::engine::presets
