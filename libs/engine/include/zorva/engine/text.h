#pragma once
// Text laid out at one pixel size and drawn into images through a coverage callback (export
// watermarks, print captions, slideshow text): horizontal lines from the top, or vertical
// columns from the right, each character from the first face that has a glyph for it.
//
// A layout belongs to the thread that builds it; several threads may build and draw their
// own at once, sharing only the carried fonts' constant bytes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/engine/fonts.h"
#include "zorva/json/function_ref.h"

struct FT_FaceRec_;
struct hb_font_t;

namespace zorva::engine::text {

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

struct TextLayout {
  Faces faces;
  std::vector<PlacedGlyph> glyphs;
  float width = 0;
  float height = 0;

  // Nothing for empty text, a size that is not a finite number above zero, or no face.
  static std::optional<TextLayout> make(std::string_view text, bool vertical, std::span<const fonts::QuarnFont> fonts,
                                        float size);

  // Every pixel of every glyph as (x, y, coverage) in target pixels: the layout's origin at
  // (dx, dy); glyphs wholly outside a width × height target are skipped, pixels left of or
  // above it dropped, those right of or below it passed on.
  void draw_in(json::FunctionRef<void(std::uint32_t x, std::uint32_t y, float coverage)> pixel, float dx, float dy,
               float width, float height) const;

  // Every pixel of every glyph at its layout coordinates, nothing skipped.
  void draw_points(json::FunctionRef<void(float x, float y, float coverage)> point) const;
};

}  // namespace zorva::engine::text
