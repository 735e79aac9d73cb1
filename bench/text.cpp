// Text layout: building and drawing a watermark line at 200 px and 4,000 characters at 24 px,
// next to FreeType rendering the same glyph ids alone (one face, opened once), in the same run.
// BM_Faces is the face parsing every layout does, for its share of a build.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "zorva/fonts/carried.h"
#include "zorva/text/text.h"

namespace {

using zorva::fonts::QUARN_FONTS;
using zorva::text::TextLayout;

const std::string WATERMARK = "\u00a9 2026 Kelvara Zorva \u2014 Evening harbour";

std::string page() {
  const std::string words = "Light on the water at dusk, boats home, nets drying on the quay. ";
  std::string text;
  for (std::size_t i = 0; text.size() < 4000; ++i) text += (i % 100 == 99) ? '\n' : words[i % words.size()];
  return text.substr(0, 4000);
}

// Where the pixels go: a coverage image of the whole box.
struct Canvas {
  std::uint32_t width, height;
  std::vector<float> pixels;
  Canvas(float w, float h)
      : width(static_cast<std::uint32_t>(w) + 8), height(static_cast<std::uint32_t>(h) + 8), pixels(width * height) {}
  void add(std::uint32_t x, std::uint32_t y, float c) {
    if (x < width && y < height) pixels[y * width + x] += c;
  }
};

void layout_and_draw(benchmark::State& state, const std::string& text, float size) {
  const auto probe = TextLayout::make(text, false, QUARN_FONTS, size);
  Canvas canvas(probe->width, probe->height);
  for (auto _ : state) {
    const auto layout = TextLayout::make(text, false, QUARN_FONTS, size);
    layout->draw_in([&](std::uint32_t x, std::uint32_t y, float c) { canvas.add(x, y, c); }, 2, 2,
                    static_cast<float>(canvas.width), static_cast<float>(canvas.height));
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.counters["glyphs"] = static_cast<double>(probe->glyphs.size());
}

// The same glyph ids and origins rendered by FreeType alone: unhinted outlines at the layout's
// em size, each moved to its fractional origin, rendered anti-aliased and visited pixel by pixel.
void freetype_alone(benchmark::State& state, const std::string& text, float size) {
  const auto probe = TextLayout::make(text, false, QUARN_FONTS, size);
  Canvas canvas(probe->width, probe->height);
  const auto& inter = probe->faces[0];
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Memory_Face(library, inter.bytes().data(), static_cast<FT_Long>(inter.bytes().size()), 0, &face);
  const double em = size * face->units_per_EM / (inter.ascender() - inter.descender());
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em * 64 + 0.5), 72, 72);
  for (auto _ : state) {
    for (const auto& g : probe->glyphs) {
      FT_Vector origin{static_cast<FT_Pos>((g.position.x + 2) * 64), -static_cast<FT_Pos>((g.position.y + 2) * 64)};
      FT_Set_Transform(face, nullptr, &origin);
      if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      if (face->glyph->outline.n_points == 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
      const FT_Bitmap& b = face->glyph->bitmap;
      const int left = face->glyph->bitmap_left, top = -face->glyph->bitmap_top;
      for (unsigned y = 0; y < b.rows; ++y)
        for (unsigned x = 0; x < b.width; ++x) {
          const int tx = left + static_cast<int>(x), ty = top + static_cast<int>(y);
          if (tx >= 0 && ty >= 0)
            canvas.add(static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), b.buffer[y * b.pitch + x] / 255.0f);
        }
    }
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

void BM_Watermark200(benchmark::State& state) { layout_and_draw(state, WATERMARK, 200); }
void BM_Watermark200_FreeTypeAlone(benchmark::State& state) { freetype_alone(state, WATERMARK, 200); }
void BM_Page4000At24(benchmark::State& state) { layout_and_draw(state, page(), 24); }
void BM_Page4000At24_FreeTypeAlone(benchmark::State& state) { freetype_alone(state, page(), 24); }

void BM_Faces(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zorva::text::faces(QUARN_FONTS).size());
}

BENCHMARK(BM_Watermark200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Watermark200_FreeTypeAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page4000At24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Page4000At24_FreeTypeAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Faces)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
