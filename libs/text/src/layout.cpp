/*
 * Turns a string into glyphs with pixel positions and measures the area they take. The text is
 * repaired to valid UTF-8, cut to the length limit and split into units, which are placed one
 * after another at a pen that line breaks move to the next line or column. Vertical text tries the
 * shaper first for CJK characters and multi-character clusters, and falls back to a single glyph
 * when no face can shape the unit. Horizontal text uses single glyphs throughout, with kerning.
 */
#include <algorithm>
#include <cmath>

#include "zorva/base/unicode.h"
#include "zorva/text/text.h"

namespace zorva::text {
namespace {

// The first character of well-formed UTF-8 and its length in bytes.
std::pair<char32_t, std::size_t> first_char(std::string_view s) {
  // The text must not be empty. For the bytes C3 A9, n is 2, the mask 0x7F >> 2 keeps 3 of the
  // first byte, and (3 << 6) | 0x29 gives 0xE9.
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return {b, 1};
  const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t c = b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return {c, n};
}

// The text cut after its first `limit` characters.
std::string_view first_chars(std::string_view s, std::size_t limit) {
  std::size_t bytes = 0;
  // Steps by whole characters, so the cut never falls inside a byte sequence.
  for (std::size_t count = 0; bytes < s.size() && count < limit; ++count) bytes += first_char(s.substr(bytes)).second;
  return s.substr(0, bytes);
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Characters set upright in their own square cell in vertical text.
bool is_cjk_cell(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF60);
}

// Characters whose horizontal glyph is wrong in vertical text.
bool needs_vertical_form(char32_t c) {
  // 0x30FC is listed here but has no entry in vertical_form: when no face shapes it, it is turned
  // instead.
  switch (c) {
    case 0x3001: case 0x3002: case 0x300C: case 0x300D: case 0x300E: case 0x300F:
    case 0x3010: case 0x3011: case 0xFF08: case 0xFF09: case 0x30FC:
      return true;
    default:
      return false;
  }
}

// The vertical presentation form used when no face shapes one.
char32_t vertical_form(char32_t c) {
  switch (c) {
    case 0x3001: return 0xFE11;
    case 0x3002: return 0xFE12;
    case 0x2026: return 0xFE19;
    case 0x300C: return 0xFE41;
    case 0x300D: return 0xFE42;
    case 0x300E: return 0xFE43;
    case 0x300F: return 0xFE44;
    case 0x3010: return 0xFE3B;
    case 0x3011: return 0xFE3C;
    case 0xFF08: return 0xFE35;
    case 0xFF09: return 0xFE36;
    default: return 0;
  }
}

bool turned_in_vertical(char32_t c) { return c == 0x2013 || c == 0x2014 || c == 0x30FC; }

// The units laid out one by one: characters for horizontal text, grapheme clusters for
// vertical text.
std::vector<std::string_view> units_of(std::string_view text, bool vertical) {
  // The units are views into the text, which must outlive them.
  if (vertical) return base::grapheme_clusters(text);
  std::vector<std::string_view> units;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = first_char(text.substr(at)).second;
    units.push_back(text.substr(at, n));
    at += n;
  }
  return units;
}

// The previous glyph of a line, for kerning; face NONE when there is none.
struct Previous {
  // Matches no face index, so the first glyph of a line is never kerned.
  static constexpr std::uint32_t NONE = ~0u;
  std::uint32_t face = NONE;
  std::uint16_t id = 0;
};

}  // namespace

std::optional<TextLayout> TextLayout::make(std::string_view input, bool vertical,
                                           std::span<const fonts::QuarnFont> fonts, float size) {
  if (input.empty() || !std::isfinite(size) || size <= 0) return std::nullopt;
  // Named because the text and all its units point into this string.
  const std::string valid = base::to_valid_utf8(input);
  const std::string_view text = first_chars(valid, MAX_CHARACTERS);

  TextLayout layout;
  layout.faces = text::faces(fonts);
  if (layout.faces.empty()) return std::nullopt;
  const std::span<const Face> faces = layout.faces.list();

  // Indexed like the faces, with an empty entry for a face the shaper cannot read; horizontal text
  // leaves it empty and never looks at it.
  std::vector<std::optional<ShaperData>> shapers;
  if (vertical)
    for (const Face& f : faces) shapers.push_back(ShaperData::prepare(f));

  // Needed before placing anything, as columns fill from the right: with two columns at size 20,
  // the first starts at x = 20 and the second at 0.
  const auto columns = static_cast<float>(std::ranges::count(text, '\n') + 1);
  Vec2 pen;
  float longest = 0;
  float column = 0;
  Previous previous;

  const auto append_cell = [&](std::uint32_t face, const std::vector<Glyph>& glyphs) {
    for (const Glyph& g : glyphs) layout.glyphs.push_back({face, g.id, g.scale, g.position, std::nullopt});
    pen.y += size;
  };

  for (std::string_view unit : units_of(text, vertical)) {
    // Horizontal text splits "\r\n" into two units, where the "\r" is dropped as a control
    // character and the "\n" breaks the line.
    if (unit == "\n" || (vertical && unit == "\r\n")) {
      if (vertical) {
        column += 1;
        longest = std::max(longest, pen.y);
        pen.y = 0;
      } else {
        longest = std::max(longest, pen.x);
        pen.y += size;
        pen.x = 0;
      }
      previous = {};
      continue;
    }
    const char32_t c = first_char(unit).first;
    if (is_control(c)) continue;  // the previous glyph still counts for kerning

    const float column_x = size * (columns - 1 - column);  // the first column is the rightmost
    if (vertical && is_cjk_cell(c)) {
      bool placed = false;
      for (std::uint32_t i = 0; i < faces.size() && !placed; ++i) {
        if (!shapers[i]) continue;
        const auto glyphs = cell_glyphs(faces[i], *shapers[i], unit, true, size, column_x, pen.y);
        // A face that keeps the horizontal glyph of a character needing a vertical form is
        // passed over.
        if (!glyphs || (glyphs->size() == 1 && needs_vertical_form(c) && (*glyphs)[0].id == faces[i].glyph(c)))
          continue;
        append_cell(i, *glyphs);
        placed = true;
      }
      if (placed) continue;
    } else if (vertical && first_char(unit).second < unit.size()) {
      // A cluster of several characters, such as a letter with a combining mark, is shaped as a
      // horizontal run. If no face can do it, only its first character is drawn below.
      bool placed = false;
      for (std::uint32_t i = 0; i < faces.size() && !placed; ++i) {
        if (!shapers[i]) continue;
        if (const auto glyphs = cell_glyphs(faces[i], *shapers[i], unit, false, size, column_x, pen.y)) {
          append_cell(i, *glyphs);
          placed = true;
        }
      }
      if (placed) continue;
    }

    // One glyph for the first character alone.
    char32_t shown = c;
    if (vertical) {
      const char32_t form = vertical_form(c);
      // The form is taken only if a face after the first has it; otherwise the ordinary character
      // is shown.
      if (form != 0 && std::any_of(faces.begin() + 1, faces.end(), [&](const Face& f) { return f.glyph(form) != 0; }))
        shown = form;
    }
    // When no face has the character, glyph 0 of the first face stands in and still takes up room.
    std::uint32_t face = 0;
    std::uint16_t id = 0;
    for (std::uint32_t i = 0; i < faces.size(); ++i)
      if (const std::uint16_t g = faces[i].glyph(shown); g != 0) {
        face = i;
        id = g;
        break;
      }
    const Face& f = faces[face];
    // The span is above zero because faces() drops other fonts. With ascender 1900, descender -500
    // and size 24, the scale is 0.01, so an advance of 1200 becomes 12 pixels and the baseline
    // lies 19 below the line's top.
    const float s = size / static_cast<float>(f.ascender() - f.descender());
    const float advance = static_cast<float>(f.advance(id).value_or(0)) * s;
    const float ascent = static_cast<float>(f.ascender()) * s;
    if (!vertical) {
      // Glyph ids mean something only within their own face, so a change of face gets no kerning.
      if (previous.face == face) pen.x += static_cast<float>(f.kern(previous.id, id)) * s;
      layout.glyphs.push_back({face, id, {size, size}, {pen.x, pen.y + ascent}, std::nullopt});
      pen.x += advance;
      previous = {face, id};
    } else {
      // Centred across the column: an advance of 12 in a cell of 24 starts 6 pixels in.
      PlacedGlyph g{face, id, {size, size}, {column_x + (size - advance) / 2, pen.y + ascent}, std::nullopt};
      // Turning about the middle of the cell keeps the glyph centred in its column.
      if (turned_in_vertical(c)) g.rotation_center = Vec2{column_x + size / 2, pen.y + size / 2};
      layout.glyphs.push_back(g);
      pen.y += size;
    }
  }

  if (vertical) {
    layout.width = columns * size;
    // The last column has no line break after it, so its length is still in the pen.
    layout.height = std::max(longest, pen.y);
  } else {
    layout.width = std::max(longest, pen.x);
    // The pen is at the top of the last line, whose own height is added: two lines at size 20 give
    // 20 + 20 = 40.
    layout.height = pen.y + size;
  }
  return layout;
}

}  // namespace zorva::text
