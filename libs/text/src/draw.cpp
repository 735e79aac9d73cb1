#include <algorithm>
#include <cmath>

#include "freetype.h"

#include FT_OUTLINE_H

namespace zorva::text {
namespace {

// One glyph's coverage over its whole-pixel bounds, in layout pixels.
struct Raster {
  int left = 0, top = 0, right = 0, bottom = 0;  // bounds: left ≤ x < right, top ≤ y < bottom
  std::vector<unsigned char> coverage;            // row by row from the top, 0 to 255
};

// The largest glyph drawn, in pixels a side: beyond it the rasteriser's coordinates overflow.
constexpr int MAX_GLYPH_SIDE = 32767;

class Rasteriser {
public:
  explicit Rasteriser(const Faces& faces) : faces_(faces) {}

  // Loads the glyph's outline at its scale and position and finds its whole-pixel bounds;
  // false when it has none (a space, a glyph the face lacks, a face outside the list).
  bool outline(const PlacedGlyph& g, Raster& r) {
    outline_ = nullptr;
    if (g.face >= faces_.size()) return false;
    const Face& face = faces_[g.face];
    FT_Face ft = face.freetype();
    if (FT_Load_Glyph(ft, g.id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_Outline& o = ft->glyph->outline;
    if (ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE || o.n_points == 0 || o.n_contours == 0) return false;
    // Font units to 26.6 pixels: scaled so that the ascender-to-descender span is the size,
    // moved to the fractional origin, y turned upward as the rasteriser wants it.
    const double span = face.ascender() - face.descender();
    const double sx = g.scale.x / span * 64, sy = g.scale.y / span * 64;
    const double ox = static_cast<double>(g.position.x) * 64, oy = -static_cast<double>(g.position.y) * 64;
    constexpr double LIMIT = 1 << 30;
    for (int i = 0; i < o.n_points; ++i) {
      const double x = ox + static_cast<double>(o.points[i].x) * sx, y = oy + static_cast<double>(o.points[i].y) * sy;
      if (!(std::abs(x) < LIMIT && std::abs(y) < LIMIT)) return false;
      o.points[i].x = std::lround(x);
      o.points[i].y = std::lround(y);
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&o, &box);
    const long x0 = box.xMin >> 6, x1 = (box.xMax + 63) >> 6, y0 = box.yMin >> 6, y1 = (box.yMax + 63) >> 6;
    if (x1 - x0 > MAX_GLYPH_SIDE || y1 - y0 > MAX_GLYPH_SIDE) return false;
    r.left = static_cast<int>(x0);
    r.right = static_cast<int>(x1);
    r.top = static_cast<int>(-y1);
    r.bottom = static_cast<int>(-y0);
    outline_ = &o;
    return true;
  }

  // Fills the coverage of the outline last loaded.
  void fill(Raster& r) {
    const int width = r.right - r.left, rows = r.bottom - r.top;
    r.coverage.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
    if (!outline_ || width == 0 || rows == 0) return;
    FT_Outline_Translate(outline_, -static_cast<FT_Pos>(r.left) * 64, static_cast<FT_Pos>(r.bottom) * 64);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(rows);
    bitmap.width = static_cast<unsigned>(width);
    bitmap.pitch = width;  // the first row is the top one
    bitmap.buffer = r.coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(faces_.library().library, outline_, &bitmap);
  }

private:
  const Faces& faces_;
  FT_Outline* outline_ = nullptr;
};

}  // namespace

void TextLayout::rasters(const DrawTarget* target, json::FunctionRef<void(const GlyphRaster&)> visit) const {
  Rasteriser rasteriser(faces);
  Raster raster;
  for (const PlacedGlyph& g : glyphs) {
    const bool culled = target && !g.rotation_center;  // turned glyphs are never skipped
    if (culled) {
      // Judged from the pen position alone, before any outline is loaded.
      const float m = std::max(g.scale.x, g.scale.y);
      const float x = g.position.x + target->dx, y = g.position.y + target->dy;
      if (y - 2 * m > target->height || y + m < 0 || x - m > target->width || x + 2 * m < 0) continue;
    }
    if (!rasteriser.outline(g, raster)) continue;
    if (culled && (static_cast<float>(raster.right) + target->dx < 0 ||
                   static_cast<float>(raster.left) + target->dx > target->width ||
                   static_cast<float>(raster.bottom) + target->dy < 0 ||
                   static_cast<float>(raster.top) + target->dy > target->height))
      continue;
    rasteriser.fill(raster);
    visit(GlyphRaster{raster.left, raster.top, raster.right - raster.left, raster.bottom - raster.top,
                      raster.coverage.data(), &g.rotation_center});
  }
}

}  // namespace zorva::text
