#pragma once
// The UI's font definitions: the font data by name and, per family, the names the toolkit
// tries glyph by glyph. Inter first, then the toolkit's own font, then the carried fonts in
// the fallback order of the current UI language. Nothing copies font bytes.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/fonts/carried.h"
#include "zorva/ui/kit/fonts.h"

namespace zorva::ui::theme {

// One font's bytes and how to read them. Carried bytes are static; the extra font's are
// shared through `keep`.
struct FontData {
    std::span<const unsigned char> bytes;  // empty: the toolkit's built-in font
    unsigned face_index = 0;
    std::optional<float> weight;  // the "wght" design coordinate of a heavier variant
    std::shared_ptr<const std::vector<unsigned char>> keep;
    bool operator==(const FontData&) const = default;
};

inline constexpr std::string_view PROPORTIONAL = kit::PROPORTIONAL_FAMILY;
inline constexpr std::string_view MONOSPACE = "Monospace";
inline constexpr std::string_view SEMIBOLD_FAMILY = "semibold";
// The toolkit's built-in font: its stock lists.
inline constexpr std::string_view STOCK_FONT = "ProggyClean.ttf";
inline constexpr std::string_view EXTRA_CHINESE = "web Noto Sans CJK SC";

struct FontDefinitions {
    std::map<std::string, FontData, std::less<>> font_data;
    std::map<std::string, std::vector<std::string>, std::less<>> families;

    // The toolkit's own definitions: its built-in font in both stock families.
    static FontDefinitions stock();
};

using ExtraFont = std::shared_ptr<const std::vector<unsigned char>>;

// The definitions for the calling thread's UI language, over `carried` (the carried-font
// table) and an optional extra Simplified Chinese font.
FontDefinitions font_definitions_with_chinese(std::span<const zorva::fonts::QuarnFont> carried,
                                              const ExtraFont& extra);

// "quarn-fonts " + family + " " + style.
std::string carried_name(const zorva::fonts::QuarnFont& font);

// The weight of a font's heavier variant: the smaller of 600 and its "wght" axis's maximum,
// when that is above the axis's default; none for a static font or unreadable bytes.
std::optional<float> strong_weight(std::span<const unsigned char> bytes, unsigned face_index);

// The credit line of the UI fonts over a carried-font table, and over the carried table.
std::string font_credits_for(std::span<const zorva::fonts::QuarnFont> carried, bool with_extra);
std::string font_credits(bool with_extra);

}  // namespace zorva::ui::theme
