#pragma once
// The fonts the UI baked into the toolkit's atlas: each family at the sizes baked, found by
// family and size, and the characters drawn that the atlas lacks, queued for its next
// rebuild. The toolkit context holds them (its user pointer) once installed; before that,
// text is drawn with the toolkit's own font. Beside the glyphs the atlas holds a few shapes
// drawn hundreds of times a frame, each then one textured quad instead of a mesh.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/ui/kit/geometry.h"

struct ImFont;

namespace zorva::ui::kit {

inline constexpr std::string_view PROPORTIONAL_FAMILY = "Proportional";

// Empty texels around each shape in the atlas: a quad landing between pixels blends them in.
inline constexpr int BAKED_RING = 1;

// A shape rasterised into the atlas for a square of `side` points at the atlas's density.
struct BakedShape {
    Rect uv;         // the texels' corners in the atlas (0 to 1), the ring included
    int texels = 0;  // the side in texels, the ring included
    float pixels_per_point = 1;
};

class InstalledFonts {
public:
    // Family and size in points → the toolkit font.
    std::map<std::pair<std::string, float>, ImFont*, std::less<>> fonts;
    // The characters the atlas was built for (some no font has), sorted.
    std::vector<char32_t> baked;
    std::uint64_t generation = 0;  // raised by every build
    // Name and side in points → the shape baked for a square of that side.
    std::map<std::pair<std::string, float>, BakedShape, std::less<>> shapes;

    // The family's font nearest `size`; Proportional's when the family has none; null when
    // neither is installed.
    ImFont* find(std::string_view family, float size) const;
    // The shape baked for exactly `side` points, or null.
    const BakedShape* shape(std::string_view name, float side) const;
    // Queues the characters of UTF-8 `text` that `font` has no glyph for and that were not
    // asked for already (a character no font has is asked for once, then left alone).
    void note(const ImFont* font, std::string_view text);
    const std::vector<char32_t>& queued() const { return queued_; }
    std::vector<char32_t> take_queued() { return std::exchange(queued_, {}); }

private:
    std::vector<char32_t> queued_;
};

// The installed fonts of the current toolkit context; null before the UI installed its own.
InstalledFonts* installed_fonts();
// Installs (or, with null, removes) the fonts of the current toolkit context.
void set_installed_fonts(InstalledFonts* fonts);

// Text drawn by the toolkit's own widgets with its current font: its missing characters are
// queued as the kit's text is.
void note_drawn(std::string_view text);

// The font to draw `family` at `size` points with: the installed one, else the current font.
ImFont* font_for(std::string_view family, float size);
// A font's size in points (its pixel size over the density it was baked for).
float points_of(const ImFont* font);

}  // namespace zorva::ui::kit
