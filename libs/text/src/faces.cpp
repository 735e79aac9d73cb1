/*
 * Reads glyph ids and metrics from FreeType faces and builds the ordered list that layout
 * searches. A Face only borrows its FreeType handle and can be copied freely; the Faces list
 * closes the handles together with the library that opened them. Metrics stay in font units,
 * leaving the scaling to the caller.
 */
#include <algorithm>

#include "freetype.h"

#include FT_ADVANCES_H

namespace zorva::text {

Face::Face(FT_FaceRec_* face, std::span<const unsigned char> bytes, unsigned index)
    : face_(face), bytes_(bytes), index_(index), ascender_(face->ascender), descender_(face->descender) {}

std::string Face::family_name() const { return face_->family_name ? face_->family_name : ""; }

std::string Face::style_name() const { return face_->style_name ? face_->style_name : ""; }

// FreeType gives 0 for a character without a glyph; an id that does not fit 16 bits is treated the
// same way.
std::uint16_t Face::glyph(char32_t c) const {
  const FT_UInt id = FT_Get_Char_Index(face_, c);
  return id > 0xFFFF ? 0 : static_cast<std::uint16_t>(id);
}

std::optional<std::uint16_t> Face::advance(std::uint16_t glyph) const {
  FT_Fixed advance = 0;
  // Without scaling the advance comes back in font units rather than 16.16 pixels.
  if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return std::nullopt;
  if (advance < 0 || advance > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(advance);
}

int Face::kern(std::uint16_t left, std::uint16_t right) const {
  // FreeType reads the "kern" table only.
  FT_Vector kerning{};
  if (!FT_HAS_KERNING(face_) || FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &kerning) != 0) return 0;
  return static_cast<int>(kerning.x);
}

Faces::Faces() : library_(std::make_unique<Library>()) {
  // A failed start leaves a null library, which gives an empty list and leaves the destructor
  // nothing to close.
  if (FT_Init_FreeType(&library_->library) != 0) library_->library = nullptr;
}

Faces::Faces(Faces&&) noexcept = default;
Faces& Faces::operator=(Faces&& other) noexcept {
  if (this != &other) {
    // The old faces and library move into a local that closes them at the end of this block;
    // overwriting the members directly would drop the handles unclosed.
    Faces gone(std::move(*this));
    library_ = std::move(other.library_);
    faces_ = std::move(other.faces_);
  }
  return *this;
}

Faces::~Faces() {
  // A moved-from list has no library and owns nothing.
  if (!library_ || !library_->library) return;
  // Faces go first, because closing the library destroys what it still holds.
  for (const Face& f : faces_) FT_Done_Face(f.freetype());
  FT_Done_FreeType(library_->library);
}

Faces faces(std::span<const fonts::QuarnFont> list) {
  std::vector<const fonts::QuarnFont*> cjk;
  for (const fonts::QuarnFont& f : list)
    if (fonts::is_cjk(f)) cjk.push_back(&f);
  // False sorts before true, so Mincho families lead, and the stable sort keeps list order within
  // each group.
  std::ranges::stable_sort(cjk, [](const fonts::QuarnFont* a, const fonts::QuarnFont* b) {
    return (a->family.find("Mincho") == std::string_view::npos) < (b->family.find("Mincho") == std::string_view::npos);
  });

  struct Source {
    std::span<const unsigned char> bytes;
    unsigned index;
  };
  std::vector<Source> sources{{fonts::INTER_SEMIBOLD, 0}};
  for (const fonts::QuarnFont* f : cjk) sources.push_back({f->bytes, f->face_index});

  Faces out;
  FT_Library library = out.library().library;
  if (!library) return out;
  for (const Source& s : sources) {
    FT_Face face = nullptr;
    // FreeType reads the constant bytes in place.
    if (FT_New_Memory_Face(library, s.bytes.data(), static_cast<FT_Long>(s.bytes.size()), static_cast<FT_Long>(s.index),
                           &face) != 0)
      continue;
    // A face without an ascender-to-descender span cannot be scaled to a pixel size.
    if (face->ascender - face->descender <= 0) {
      // The face never joins the list, so it is closed here.
      FT_Done_Face(face);
      continue;
    }
    out.add(Face(face, s.bytes, s.index));
  }
  return out;
}

}  // namespace zorva::text
