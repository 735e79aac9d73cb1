#pragma once
// What the crop, versions and history tabs share among their sources: the aspect presets and
// the composed texts, one template per interface language.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zorva::ui::panels::right {

struct AspectPreset {
    std::string_view label;  // English, shown translated
    std::string_view key;    // sent as "aspect"
};
// The aspect menu's presets, in menu order.
std::span<const AspectPreset> aspect_presets();

// "{n} of 4 guides — drag along lines that should be vertical or horizontal."
std::string guides_drawn(std::uint64_t n);
// "Named ({n})" and "Auto ({n})".
std::string named_versions(std::uint64_t n);
std::string auto_versions(std::uint64_t n);
// "Version: {name}", the canvas caption while a version is previewed.
std::string version_caption(std::string_view name);

}  // namespace zorva::ui::panels::right
