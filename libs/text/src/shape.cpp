/*
 * Turns a short cluster of UTF-8 text into positioned glyphs inside one square cell, with HarfBuzz
 * doing the shaping. ShaperData::prepare builds a HarfBuzz font from a face once, and cell_glyphs
 * then uses it for any number of clusters. The face passed to cell_glyphs supplies the ascender
 * and descender that scale font units to pixels, so it must be the one the shaper was prepared
 * from. HarfBuzz reads the face's bytes in place, so they must outlive the ShaperData.
 */
#include <hb.h>

#include <utility>

#include "zorva/text/text.h"

namespace zorva::text {

std::optional<ShaperData> ShaperData::prepare(const Face& face) {
  const std::span<const unsigned char> bytes = face.bytes();
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, face.index());
  // The face holds its own reference to the blob, and the font below holds one to the face, so
  // destroying the font releases all three.
  hb_blob_destroy(blob);
  // An unreadable face comes back empty.
  if (hb_face_get_glyph_count(hb_face) == 0) {
    hb_face_destroy(hb_face);
    return std::nullopt;
  }
  hb_font_t* font = hb_font_create(hb_face);
  const int upem = static_cast<int>(hb_face_get_upem(hb_face));
  hb_face_destroy(hb_face);
  // Positions come out in font units.
  hb_font_set_scale(font, upem, upem);
  return ShaperData(font);
}

// The source is left with null, so the font keeps a single owner.
ShaperData::ShaperData(ShaperData&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}

ShaperData& ShaperData::operator=(ShaperData&& other) noexcept {
  if (this != &other) {
    if (font_) hb_font_destroy(font_);
    font_ = std::exchange(other.font_, nullptr);
  }
  return *this;
}

ShaperData::~ShaperData() {
  if (font_) hb_font_destroy(font_);
}

std::optional<std::vector<Glyph>> cell_glyphs(const Face& face, const ShaperData& shaper, std::string_view cluster,
                                              bool vertical, float size, float x, float y) {
  if (!shaper.font()) return std::nullopt;
  hb_buffer_t* buffer = hb_buffer_create();
  const int length = static_cast<int>(cluster.size());
  hb_buffer_add_utf8(buffer, cluster.data(), length, 0, length);
  hb_buffer_set_direction(buffer, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
  // The guess would take the language from the process locale, and the glyphs (a Chinese
  // face's Japanese forms) must not depend on it.
  hb_buffer_set_language(buffer, hb_language_from_string("und", -1));
  // Direction and language are already set, so only the script is still taken from the text.
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(shaper.font(), buffer, nullptr, 0);

  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
  std::optional<std::vector<Glyph>> out;
  if (count > 0) {
    // At size 100 with ascender 800 and descender -200, w is 0.1: a run advancing 600 units spans
    // 60 pixels and starts 20 pixels into the cell.
    const float w = size / static_cast<float>(face.ascender() - face.descender());
    float total_x = 0, total_y = 0;
    for (unsigned i = 0; i < count; ++i) {
      total_x += static_cast<float>(pos[i].x_advance) * w;
      // HarfBuzz's y grows upwards and the cell's downwards; top-to-bottom advances are negative
      // and make total_y positive.
      total_y -= static_cast<float>(pos[i].y_advance) * w;
    }
    // Vertical runs are centred in the square cell; horizontal ones across it, on the baseline.
    Vec2 pen = vertical ? Vec2{x + size / 2, y + (size - total_y) / 2}
                        : Vec2{x + (size - total_x) / 2, y + static_cast<float>(face.ascender()) * w};
    out.emplace();
    for (unsigned i = 0; i < count; ++i) {
      // Ids are stored in 16 bits, and 0 is the missing glyph. One such glyph discards the whole
      // cluster.
      if (info[i].codepoint == 0 || info[i].codepoint > 0xFFFF) {
        out.reset();  // the face lacks a glyph of the cluster
        break;
      }
      out->push_back({static_cast<std::uint16_t>(info[i].codepoint), {size, size},
                      {pen.x + static_cast<float>(pos[i].x_offset) * w, pen.y - static_cast<float>(pos[i].y_offset) * w}});
      pen.x += static_cast<float>(pos[i].x_advance) * w;
      pen.y -= static_cast<float>(pos[i].y_advance) * w;
    }
  }
  hb_buffer_destroy(buffer);
  return out;
}

}  // namespace zorva::text
