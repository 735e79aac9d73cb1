#pragma once
// Our glyph atlas builder for the toolkit: FreeType renders every glyph (CFF and TrueType,
// a face within a collection, the "wght" design coordinate of a heavier variant, light
// hinting) and the toolkit's atlas only packs them. One toolkit font per family and size;
// each character comes from the first font of the family's list that has it. Shapes drawn
// hundreds of times a frame are rasterised beside the glyphs (FreeType's exact coverage).

#include <map>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/paint/kept_glyphs.h"
#include "zorva/ui/kit/fonts.h"

namespace zorva::ui::theme {

// A filled polygon (one contour, either winding) on a `grid` × `grid` square, to be baked for a
// square of `side` points.
struct ShapeToBake {
    std::string name;
    float side = 0;
    float grid = 1;
    std::vector<kit::Pos2> outline;
};

struct AtlasFonts {
    // Family and size in points → the toolkit font; the built-in font is the atlas's first.
    std::map<std::pair<std::string, float>, ImFont*, std::less<>> fonts;
    std::size_t glyphs = 0;
    // Characters asked for that no font of a family has.
    std::vector<char32_t> missing;
    // Name and side → where each shape lies in the atlas.
    std::map<std::pair<std::string, float>, kit::BakedShape, std::less<>> shapes;

    ImFont* find(std::string_view family, float size) const;
};

// Rebuilds `atlas` (which is cleared) with the families of `definitions` at `sizes` (points)
// times `pixels_per_point`, for `chars` (characters beyond U+FFFF are left out: the toolkit
// keeps 16-bit characters), and `shapes` for their squares times `pixels_per_point`. Glyphs
// in `kept` are taken from there and those rendered are kept there; without it all are rendered.
AtlasFonts build_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions, std::span<const float> sizes,
                       float pixels_per_point, std::span<const char32_t> chars,
                       std::span<const ShapeToBake> shapes = {}, KeptGlyphs* kept = nullptr);

// The characters every atlas holds: printable ASCII and Latin-1, Latin Extended-A, Cyrillic,
// Georgian, and the symbols the UI draws.
std::vector<char32_t> base_characters();

// The distinct characters of UTF-8 `text`, added to `into` (kept sorted, without repeats).
void add_characters(std::vector<char32_t>& into, std::string_view text);

}  // namespace zorva::ui::theme
