#pragma once
// Our glyph atlas builder for the toolkit: FreeType renders every glyph (CFF and TrueType,
// a face within a collection, the "wght" design coordinate of a heavier variant, light
// hinting) and the toolkit's atlas only packs them. One toolkit font per family and size;
// each character comes from the first font of the family's list that has it.

#include <map>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "zorva/ui/fonts.h"

namespace zorva::ui::theme {

struct AtlasFonts {
    // Family and size in points → the toolkit font; the built-in font is the atlas's first.
    std::map<std::pair<std::string, float>, ImFont*, std::less<>> fonts;
    std::size_t glyphs = 0;
    // Characters asked for that no font of a family has.
    std::vector<char32_t> missing;

    ImFont* find(std::string_view family, float size) const;
};

// Rebuilds `atlas` (which is cleared) with the families of `definitions` at `sizes` (points)
// times `pixels_per_point`, for `chars` (characters beyond U+FFFF are left out: the toolkit
// keeps 16-bit characters).
AtlasFonts build_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions, std::span<const float> sizes,
                       float pixels_per_point, std::span<const char32_t> chars);

// The characters every atlas holds: printable ASCII and Latin-1, Latin Extended-A, Cyrillic,
// Georgian, and the symbols the UI draws.
std::vector<char32_t> base_characters();

// The distinct characters of UTF-8 `text`, added to `into` (kept sorted, without repeats).
void add_characters(std::vector<char32_t>& into, std::string_view text);

}  // namespace zorva::ui::theme
