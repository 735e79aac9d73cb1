#pragma once
// Text laid out at one pixel size and drawn into images through a coverage callback (export
// watermarks, print captions, slideshow text): horizontal lines from the top, or vertical
// columns from the right, each character from the first face that has a glyph for it.
//
// A layout belongs to the thread that builds it; several threads may build and draw their
// own at once, sharing only the carried fonts' constant bytes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/fonts/carried.h"
#include "zorva/json/function_ref.h"

struct FT_FaceRec_;
struct hb_font_t;

namespace zorva::text {

struct Vec2 {
  float x = 0, y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// One parsed face. Font units: ascender and descender as the face gives them (the descender
// is negative), advances and kerning unscaled.
class Face {
public:
  Face(FT_FaceRec_* face, std::span<const unsigned char> bytes, unsigned index);

  std::string family_name() const;
  std::string style_name() const;
  std::uint16_t glyph(char32_t c) const;  // 0 when the face has none
  int ascender() const { return ascender_; }
  int descender() const { return descender_; }
  std::optional<std::uint16_t> advance(std::uint16_t glyph) const;
  int kern(std::uint16_t left, std::uint16_t right) const;  // 0 without a "kern" value
  std::span<const unsigned char> bytes() const { return bytes_; }
  unsigned index() const { return index_; }
  FT_FaceRec_* freetype() const { return face_; }

private:
  FT_FaceRec_* face_;
  std::span<const unsigned char> bytes_;
  unsigned index_;
  int ascender_, descender_;
};

// The faces of text drawn into images, with the font library they were parsed by (one per
// list: it may not be shared across threads). Move-only.
class Faces {
public:
  Faces();
  Faces(Faces&&) noexcept;
  Faces& operator=(Faces&&) noexcept;
  ~Faces();

  std::size_t size() const { return faces_.size(); }
  bool empty() const { return faces_.empty(); }
  const Face& operator[](std::size_t i) const { return faces_[i]; }
  std::span<const Face> list() const { return faces_; }

  struct Library;
  Library& library() const { return *library_; }
  void add(Face face) { faces_.push_back(face); }

private:
  std::unique_ptr<Library> library_;
  std::vector<Face> faces_;
};

// Inter SemiBold, then the CJK fonts of the list with the Mincho families first; fonts whose
// bytes do not parse are left out.
Faces faces(std::span<const fonts::QuarnFont> fonts);

// The text shaper's data of one face; absent for a face the shaper cannot read.
class ShaperData {
public:
  static std::optional<ShaperData> prepare(const Face& face);
  ShaperData(ShaperData&&) noexcept;
  ShaperData& operator=(ShaperData&&) noexcept;
  ~ShaperData();
  hb_font_t* font() const { return font_; }

private:
  explicit ShaperData(hb_font_t* font) : font_(font) {}
  hb_font_t* font_;
};

struct Glyph {
  std::uint16_t id = 0;
  Vec2 scale;     // the pixel size, both components
  Vec2 position;  // origin in layout pixels: start of the advance, on the baseline
  friend bool operator==(const Glyph&, const Glyph&) = default;
};

// One grapheme cluster shaped into a square cell of side `size` whose top-left corner is
// (x, y): vertical runs are centred in the cell, horizontal ones across it on the baseline.
// Nothing when the shaper gives no glyph or one the face lacks.
std::optional<std::vector<Glyph>> cell_glyphs(const Face& face, const ShaperData& shaper, std::string_view cluster,
                                              bool vertical, float size, float x, float y);

struct PlacedGlyph {
  std::uint32_t face = 0;  // index into the layout's faces
  std::uint16_t id = 0;
  Vec2 scale;
  Vec2 position;
  std::optional<Vec2> rotation_center;  // drawn a quarter turn clockwise about it
};

// The longest text laid out, in characters; the rest is dropped.
inline constexpr std::size_t MAX_CHARACTERS = 4000;

// One glyph's coverage over its whole-pixel bounds, as drawing visits it.
struct GlyphRaster {
  int left = 0, top = 0;  // layout pixel of the first coverage value
  int width = 0, rows = 0;
  const unsigned char* coverage = nullptr;  // row by row from the top, 0 to 255
  const std::optional<Vec2>* rotation_center = nullptr;
};

// A target that draw_in skips glyphs wholly outside of.
struct DrawTarget {
  float dx = 0, dy = 0, width = 0, height = 0;
};

struct TextLayout {
  Faces faces;
  std::vector<PlacedGlyph> glyphs;
  float width = 0;
  float height = 0;

  // Nothing for empty text, a size that is not a finite number above zero, or no face.
  static std::optional<TextLayout> make(std::string_view text, bool vertical, std::span<const fonts::QuarnFont> fonts,
                                        float size);

  // Every pixel of every glyph as pixel(x, y, coverage) in target pixels (std::uint32_t x, y;
  // float coverage from 0 to 1): the layout's origin at (dx, dy); glyphs wholly outside a
  // width × height target are skipped, pixels left of or above it dropped, those right of or
  // below it passed on.
  template <class Pixel>
  void draw_in(Pixel&& pixel, float dx, float dy, float width, float height) const;

  // Every pixel of every glyph as point(x, y, coverage) at its layout coordinates (floats),
  // nothing skipped.
  template <class Point>
  void draw_points(Point&& point) const;

  // Each glyph's raster in order; glyphs without an outline or outside the face list are
  // skipped, and with a target those that lie wholly outside it (unless turned).
  void rasters(const DrawTarget* target, json::FunctionRef<void(const GlyphRaster&)> visit) const;
};

namespace detail {

inline constexpr float COVERAGE_UNIT = 1.0f / 255.0f;

// Visits a raster's pixels row by row at their layout points, turned a quarter turn
// clockwise about the centre when it has one.
template <class Point>
void raster_points(const GlyphRaster& r, Point&& point) {
  const std::optional<Vec2>& center = *r.rotation_center;
  for (int py = 0; py < r.rows; ++py) {
    const unsigned char* row = r.coverage + static_cast<std::size_t>(py) * static_cast<std::size_t>(r.width);
    const float y = static_cast<float>(r.top + py);
    if (center) {
      for (int px = 0; px < r.width; ++px) {
        const float x = static_cast<float>(r.left + px);
        point(center->x - (y - center->y), center->y + (x - center->x), static_cast<float>(row[px]) * COVERAGE_UNIT);
      }
    } else {
      for (int px = 0; px < r.width; ++px)
        point(static_cast<float>(r.left + px), y, static_cast<float>(row[px]) * COVERAGE_UNIT);
    }
  }
}

}  // namespace detail

template <class Pixel>
void TextLayout::draw_in(Pixel&& pixel, float dx, float dy, float target_width, float target_height) const {
  const DrawTarget target{dx, dy, target_width, target_height};
  // Coordinates truncate toward zero, so points between -1 and 0 land on 0; the rest left of
  // or above the target, and what no pixel index names, are dropped.
  const auto kept = [](float v) { return v > -1.0f && v < 4294967296.0f; };
  std::vector<std::uint32_t> columns;
  rasters(&target, [&](const GlyphRaster& r) {
    if (*r.rotation_center) {
      detail::raster_points(r, [&](float x, float y, float coverage) {
        const float tx = x + dx, ty = y + dy;
        if (kept(tx) && kept(ty)) pixel(static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), coverage);
      });
      return;
    }
    // Upright: every row has the same target columns, worked out once.
    columns.resize(static_cast<std::size_t>(r.width));
    int first = r.width, last = 0;
    for (int px = 0; px < r.width; ++px) {
      const float tx = static_cast<float>(r.left + px) + dx;
      if (!kept(tx)) continue;
      columns[static_cast<std::size_t>(px)] = static_cast<std::uint32_t>(tx);
      first = std::min(first, px);
      last = px + 1;
    }
    for (int py = 0; py < r.rows; ++py) {
      const float ty = static_cast<float>(r.top + py) + dy;
      if (!kept(ty)) continue;
      const auto y = static_cast<std::uint32_t>(ty);
      const unsigned char* row = r.coverage + static_cast<std::size_t>(py) * static_cast<std::size_t>(r.width);
      for (int px = first; px < last; ++px)
        pixel(columns[static_cast<std::size_t>(px)], y, static_cast<float>(row[px]) * detail::COVERAGE_UNIT);
    }
  });
}

template <class Point>
void TextLayout::draw_points(Point&& point) const {
  rasters(nullptr, [&](const GlyphRaster& r) { detail::raster_points(r, point); });
}

}  // namespace zorva::text
