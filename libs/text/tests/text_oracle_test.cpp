// The text layout checked against other programs reading the same font files: fontTools
// (cmap, hmtx, hhea), HarfBuzz's hb-shape and Pillow's rendering.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "python_ref.h"
#include "python_session.h"
#include "rerun_child.h"
#include "zorva/fonts/carried.h"
#include "zorva/text/text.h"

namespace zorva::text {
namespace {

using fonts::QuarnFont;
using fonts::QUARN_FONTS;
using zorva_test::TempDir;

// Text goes to the Python scripts as hex, so that spaces, line feeds and non-ASCII bytes pass
// through the command line unchanged. Bytes are read as unsigned, since a negative char from 0x80
// up would give a negative index.
std::string hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : s) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

// The checkers read files: each face's bytes are written out once.
class FaceFiles {
public:
  // Files are keyed by the address of the bytes: faces reading the same data share one file and
  // are told apart by their index. The data must stay alive while this object is in use, or
  // another font at a reused address would get the wrong file. Names follow the count: font0,
  // font1 and so on.
  std::string path(const Face& face) {
    const auto key = face.bytes().data();
    if (auto it = paths_.find(key); it != paths_.end()) return it->second;
    const std::string p = (dir_ / ("font" + std::to_string(paths_.size()))).string();
    zorva_test::write_file(p, std::vector<std::uint8_t>(face.bytes().begin(), face.bytes().end()));
    return paths_[key] = p;
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
  TempDir dir_;
  std::map<const unsigned char*, std::string> paths_;
};

std::string script(const char* name) { return (std::filesystem::path(ZORVA_TEST_DIR) / name).string(); }

struct LineCase {
  const char* name;
  std::string text;
  float size;
};

class AgainstFontTools : public testing::TestWithParam<LineCase> {};

// The script gets the size, the text and the faces in list order, and its answer is read as four
// numbers a glyph: face, id, x and y. As the order is the same, its face numbers compare directly
// with the layout's.
TEST_P(AgainstFontTools, GlyphIdsAndPenPositions) {
  const LineCase& c = GetParam();
  const auto layout = TextLayout::make(c.text, false, QUARN_FONTS, c.size);
  ASSERT_TRUE(layout);
  FaceFiles files;
  std::string args = std::to_string(c.size) + " " + hex(c.text);
  for (const Face& f : layout->faces.list()) args += " '" + files.path(f) + ":" + std::to_string(f.index()) + "'";
  std::string out;
  ASSERT_TRUE(zorva_test::shared_python().run(script("text_fonttools.py"), args, out));
  std::istringstream in(out);
  std::size_t i = 0;
  // i counts the glyphs read. The assertion inside stops at output that is too long, and the
  // comparison after the loop catches output that is too short.
  for (std::uint32_t face; in >> face; ++i) {
    unsigned id;
    double x, y;
    in >> id >> x >> y;
    ASSERT_LT(i, layout->glyphs.size());
    const PlacedGlyph& g = layout->glyphs[i];
    EXPECT_EQ(g.face, face) << i;
    EXPECT_EQ(g.id, id) << i;
    EXPECT_NEAR(g.position.x, x, 1e-3) << i;
    EXPECT_NEAR(g.position.y, y, 1e-3) << i;
  }
  EXPECT_EQ(i, layout->glyphs.size());
}

// The last case combines a line break with glyphs from several faces: Latin from Inter, and U+4EEC
// and U+33CC from fonts further down the list.
INSTANTIATE_TEST_SUITE_P(
    Text, AgainstFontTools,
    testing::Values(LineCase{"latin", "Kelvara Zorva: Evening at the harbour", 31.5f},
                    LineCase{"digits_and_copyright", "\u00a9 2026 0123456789", 24},
                    LineCase{"kana_and_kanji", "\u5915\u66ae\u308c\u306e\u6e2f\u3067\u5199\u771f\u3092\u64ae\u308b", 27},
                    LineCase{"mixed_lines", "Photo \u5199\u771f\n\u4eec\u33cc x", 40}),
    [](const auto& info) { return std::string(info.param.name); });

// Id, offsets and advances of one glyph. They are in font units, because hb-shape sizes a font by
// its units per em unless told otherwise.
struct HbGlyph {
  long g, dx, dy, ax, ay;
};

// One line of hb-shape's JSON output.
std::vector<HbGlyph> parse_hb(const std::string& line) {
  std::vector<HbGlyph> out;
  // Glyphs are flat objects in the JSON, so an opening brace marks the start of each one.
  for (std::size_t at = line.find('{'); at != std::string::npos; at = line.find('{', at + 1)) {
    const auto number = [&](const std::string& key) {
      const std::size_t k = line.find("\"" + key + "\":", at);
      // Skips the key, its two quotes and the colon, 5 characters for "ax"; std::stol then stops
      // at the first character after the number.
      return k == std::string::npos ? 0L : std::stol(line.substr(k + key.size() + 3));
    };
    out.push_back({number("g"), number("dx"), number("dy"), number("ax"), number("ay")});
  }
  return out;
}

// hb-shape over the same file, one run a line of `texts`.
std::vector<std::vector<HbGlyph>> hb_shape(FaceFiles& files, const Face& face, const std::vector<std::string>& texts,
                                           const char* direction, const char* language = "und") {
  // A missing tool counts as a failure, not a skip. The empty result also trips the size
  // assertions in the callers, so they index nothing.
  if (!zorva_test::have_tool("hb-shape")) {
    ADD_FAILURE() << "hb-shape is missing: install libharfbuzz-bin (scripts/install-deps)";
    return {};
  }
  std::string lines;
  // hb-shape shapes line by line, so a text must not contain a line feed, or the runs would no
  // longer match the texts.
  for (const std::string& t : texts) lines += t + "\n";
  const auto text_file = files / "texts.txt";
  // The same file is rewritten on each call, so calls that share a FaceFiles must not overlap.
  zorva_test::write_text(text_file, lines);
  // Numeric ids are needed because parse_hb reads "g" as a number. The default language is the one
  // cell_glyphs sets, so both shape under the same conditions.
  const auto out = zorva_test::run(std::string("hb-shape --output-format=json --no-glyph-names --language=") +
                                   language + " --direction=" + direction + " --face-index=" +
                                   std::to_string(face.index()) + " --text-file=" + zorva_test::shell_quote(text_file) + " " +
                                   zorva_test::shell_quote(files.path(face)),
                                   zorva_test::Stderr::dropped);
  EXPECT_EQ(out.status, 0);
  std::vector<std::vector<HbGlyph>> runs;
  std::istringstream in(out.output);
  for (std::string line; std::getline(in, line);) runs.push_back(parse_hb(line));
  EXPECT_EQ(runs.size(), texts.size());
  return runs;
}

// cell_glyphs against hb-shape's ids, advances and offsets, turned into pixels as a cell's
// glyphs are placed.
void expect_cells_as_hb_shape(FaceFiles& files, const Face& face, const std::vector<std::string>& texts,
                              bool vertical, float size, float x, float y) {
  // A failed assertion leaves only this helper; the calling test goes on.
  const auto shaper = ShaperData::prepare(face);
  ASSERT_TRUE(shaper);
  const auto runs = hb_shape(files, face, texts, vertical ? "ttb" : "ltr");
  ASSERT_EQ(runs.size(), texts.size());
  // Scale, centring and pen are worked out a second time from hb-shape's numbers, so an error in
  // the arithmetic of cell_glyphs shows up as well as a wrong glyph.
  const float w = size / static_cast<float>(face.ascender() - face.descender());
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const auto got = cell_glyphs(face, *shaper, texts[t], vertical, size, x, y);
    ASSERT_TRUE(got) << face.family_name() << " " << texts[t];
    const std::vector<HbGlyph>& run = runs[t];
    ASSERT_EQ(got->size(), run.size()) << face.family_name() << " " << texts[t];
    float total_x = 0, total_y = 0;
    // Top-to-bottom advances are negative, so subtracting them gives a positive height for
    // centring.
    for (const HbGlyph& g : run) total_x += g.ax * w, total_y -= g.ay * w;
    float pen_x = vertical ? x + size / 2 : x + (size - total_x) / 2;
    float pen_y = vertical ? y + (size - total_y) / 2 : y + face.ascender() * w;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Glyph& g = (*got)[i];
      EXPECT_EQ(g.id, run[i].g) << face.family_name() << " " << texts[t] << " " << i;
      EXPECT_NEAR(g.position.x, pen_x + run[i].dx * w, 1e-3) << texts[t] << " " << i;
      EXPECT_NEAR(g.position.y, pen_y - run[i].dy * w, 1e-3) << texts[t] << " " << i;
      EXPECT_EQ(g.scale, (Vec2{size, size}));
      // The pen moves only after the glyph is compared, and by the advance alone: an offset shifts
      // its own glyph and does not carry over to the next.
      pen_x += run[i].ax * w;
      pen_y -= run[i].ay * w;
    }
  }
}

// Kana, kanji, the ideographic comma and full stop and a corner bracket.
const std::vector<std::string> CJK_CELLS{"\u3042", "\u30ab", "\u6f22", "\u5199", "\u3001", "\u3002", "\u300c"};

TEST(TextShaping, VerticalCellsInEveryCjkFaceAsHbShape) {
  const Faces list = faces(QUARN_FONTS);
  ASSERT_EQ(list.size(), 6u);
  FaceFiles files;
  // Face 0 is Inter, not a CJK font, so the loop starts at 1. The cell's corner (72, 108) lies
  // away from the origin, so that a forgotten x or y would show.
  for (std::size_t k = 1; k < list.size(); ++k) expect_cells_as_hb_shape(files, list[k], CJK_CELLS, true, 36, 72, 108);
}

// A face of a font given by its bytes, through a record of a CJK script so that it is kept.
Faces single_face(std::span<const unsigned char> bytes) {
  // The font data is not copied, so the caller must keep it alive as long as it uses the returned
  // Faces. The font ends up at index 1, behind Inter.
  static constexpr std::array<std::string_view, 1> HANI{"Hani"};
  const std::array<QuarnFont, 1> list{{{"Other", "Regular", HANI, bytes}}};
  return faces(list);
}

TEST(TextShaping, HorizontalDevanagariAndArabicAsHbShape) {
  const auto devanagari = zorva_test::read_file("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf");
  ASSERT_FALSE(devanagari.empty()) << "NotoSansDevanagari-Regular.ttf is missing: install fonts-noto-core";
  FaceFiles files;
  const Faces hindi = single_face(devanagari);
  // Two faces mean that the font was parsed and kept; otherwise index 1 would not exist.
  ASSERT_EQ(hindi.size(), 2u);
  // Conjuncts: ksha, tra, shri, a reph over a half form.
  expect_cells_as_hb_shape(files, hindi[1], {"\u0915\u094d\u0937", "\u0924\u094d\u0930", "\u0936\u094d\u0930\u0940",
                                              "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f", "\u0905\u0930\u094d\u0915"},
                           false, 30, 5, 7);
  // This row is not among the faces built from the whole table, which keep only its CJK fonts,
  // hence the record of its own.
  const Faces arabic = single_face(QUARN_FONTS[5].bytes);
  ASSERT_EQ(arabic.size(), 2u);
  // cell_glyphs sets left to right for horizontal cells whatever the script, and hb-shape is told
  // "ltr" too, so the glyphs of these Arabic words come in the same order on both sides.
  expect_cells_as_hb_shape(files, arabic[1], {"\u0645\u0631\u062d\u0628\u0627", "\u0633\u0644\u0627\u0645",
                                              "\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
                           false, 30, 5, 7);
}

// A Han character whose Japanese form differs from the Simplified Chinese one in Noto Sans
// CJK SC: shaped with the locale's language it would change with LANG.
constexpr const char* LOCALE_SENSITIVE = "\u76f4";

TEST(TextShaping, GlyphsDoNotDependOnTheLocale) {
  const Faces list = faces(QUARN_FONTS);
  FaceFiles files;
  const Face& chinese = list[5];
  // One test plays two roles. The parent run starts the same test again in child processes with
  // this variable set; a child makes the comparison under its own locale and returns here.
  if (const char* child = std::getenv("ZORVA_TEXT_LOCALE_CHILD")) {
    // In a child started below, with LANG set: the process takes its locale, as the program does.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "locale " << child << " is not available";
    // HarfBuzz takes its default language from the process locale when first asked and keeps it,
    // so setlocale has to come before this call. The parent searches for the printed text to know
    // which locale was in effect.
    std::fprintf(stderr, "language %s\n", hb_language_to_string(hb_language_get_default()));
    expect_cells_as_hb_shape(files, chinese, {LOCALE_SENSITIVE, "\u9aa8\u5199"}, true, 30, 0, 0);
    expect_cells_as_hb_shape(files, chinese, {LOCALE_SENSITIVE, "\u9aa8\u5199"}, false, 30, 0, 0);
    return;
  }
  // The trap is real: Japanese shaping picks another glyph.
  const auto und = hb_shape(files, chinese, {LOCALE_SENSITIVE}, "ttb");
  // If both languages gave the same glyph, the test would pass even with the locale leaking in, so
  // the difference is established first with hb-shape alone.
  const auto ja = hb_shape(files, chinese, {LOCALE_SENSITIVE}, "ttb", "ja");
  ASSERT_TRUE(und.size() == 1 && ja.size() == 1 && und[0].size() == 1 && ja[0].size() == 1);
  EXPECT_NE(und[0][0].g, ja[0][0].g);

  // A Japanese locale built from the locale sources (package locales) into a folder of our own.
  const auto locales = files / "locales";
  std::filesystem::create_directories(locales);
  // The slashes in the output path make localedef write into that folder instead of the system's
  // locale archive.
  const auto built = zorva_test::run("localedef -i ja_JP -f UTF-8 " + zorva_test::shell_quote(locales / "ja_JP.UTF-8"));
  ASSERT_EQ(built.status, 0) << "localedef could not build ja_JP.UTF-8: install locales (scripts/install-deps)";
  const std::string test = "TextShaping.GlyphsDoNotDependOnTheLocale";
  // LC_ALL would override LANG, so it is given no value for the child. LOCPATH makes glibc look
  // for locales in the folder built above.
  const auto japanese = zorva_test::rerun_in_child(
      test, {{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", std::nullopt}, {"LOCPATH", locales.string()},
             {"ZORVA_TEXT_LOCALE_CHILD", "ja_JP.UTF-8"}}, 2);
  EXPECT_TRUE(japanese.ok) << japanese.text;
  // Matching glyphs prove nothing unless the default language really was Japanese, so that is
  // checked too.
  EXPECT_NE(japanese.text.find("language ja"), std::string::npos) << japanese.text;
  // The second child runs in the C locale against the same "und" reference.
  const auto plain = zorva_test::rerun_in_child(
      test, {{"LANG", "C"}, {"LC_ALL", std::nullopt}, {"ZORVA_TEXT_LOCALE_CHILD", "C"}}, 2);
  EXPECT_TRUE(plain.ok) << plain.text;
}

struct InkCase {
  const char* name;
  std::string text;
  std::uint32_t face;  // the face every glyph comes from
  float nominal;       // the pixel size, moved a little so that the em size is whole
};

class AgainstPillow : public testing::TestWithParam<InkCase> {};

TEST_P(AgainstPillow, InkAndBoundsOfTheDrawnText) {
  const InkCase& c = GetParam();
  const Faces list = faces(QUARN_FONTS);
  const Face& face = list[c.face];
  const float span = static_cast<float>(face.ascender() - face.descender());
  // Layout sizes span ascender to descender, while Pillow takes a whole em size. With 1000 units
  // per em and a span of 1200, a nominal 25 gives 20.83, rounded to an em of 21, and the layout is
  // then made at 21 × 1.2 = 25.2 pixels so that both draw at the same scale.
  const int em = static_cast<int>(std::lround(c.nominal * face.freetype()->units_per_EM / span));
  const float size = static_cast<float>(em) * span / face.freetype()->units_per_EM;
  const auto layout = TextLayout::make(c.text, false, QUARN_FONTS, size);
  ASSERT_TRUE(layout);
  // Pillow is given a single font file, so a glyph from another face would make the comparison
  // meaningless.
  for (const PlacedGlyph& g : layout->glyphs) ASSERT_EQ(g.face, c.face);

  // Room for the text with a margin: at size 24 the canvas is 92 × 58 and the baseline is row 31.
  const int width = static_cast<int>(size * 3) + 20, height = static_cast<int>(size * 2) + 10;
  const int x0 = 10, baseline = static_cast<int>(size * 1.3f);
  std::vector<float> canvas(static_cast<std::size_t>(width) * height, 0);
  bool in_range = true;
  // The layout is shifted down by the baseline row minus the ascender in pixels, which puts its
  // first baseline on the row that Pillow is told to use.
  layout->draw_in(
      [&](std::uint32_t x, std::uint32_t y, float coverage) {
        in_range = in_range && coverage >= 0 && coverage <= 1;
        // draw_in also passes pixels right of and below the target, so this test keeps the index
        // inside the canvas.
        if (x < static_cast<std::uint32_t>(width) && y < static_cast<std::uint32_t>(height))
          canvas[y * width + x] += coverage;
      },
      static_cast<float>(x0), static_cast<float>(baseline) - face.ascender() * size / span, static_cast<float>(width),
      static_cast<float>(height));
  EXPECT_TRUE(in_range);
  double ink = 0;
  int bx0 = width, by0 = height, bx1 = 0, by1 = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (const float v = canvas[y * width + x]; v > 0) {
        // The canvas holds sums, so a pixel covered by two overlapping glyphs could exceed 1; in
        // these texts none may.
        EXPECT_LE(v, 1.0f);
        ink += v;
        // Right and lower bounds are exclusive: a single pixel at x 12 gives 12 and 13.
        bx0 = std::min(bx0, x), by0 = std::min(by0, y), bx1 = std::max(bx1, x + 1), by1 = std::max(by1, y + 1);
      }

  FaceFiles files;
  std::string out;
  // Em size, origin, baseline and canvas size match the drawing above, so ink and bounds compare
  // without any shift.
  ASSERT_TRUE(zorva_test::shared_python().run(
      script("text_pillow.py"),
      "'" + files.path(face) + "' " + std::to_string(face.index()) + " " + std::to_string(em) + " " + hex(c.text) + " " +
          std::to_string(x0) + " " + std::to_string(baseline) + " " + std::to_string(width) + " " + std::to_string(height),
      out));
  const auto pillow = zorva_test::parse_named(out);
  ASSERT_EQ(pillow.at("bbox").size(), 4u);
  const double pillow_ink = pillow.at("ink")[0];
  // Two rasterisers need not agree pixel by pixel: total ink may differ by 3 percent, and each
  // bound by one pixel.
  EXPECT_NEAR(ink / pillow_ink, 1.0, 0.03) << "ours " << ink << ", Pillow's " << pillow_ink;
  EXPECT_NEAR(bx0, pillow.at("bbox")[0], 1);
  EXPECT_NEAR(by0, pillow.at("bbox")[1], 1);
  EXPECT_NEAR(bx1, pillow.at("bbox")[2], 1);
  EXPECT_NEAR(by1, pillow.at("bbox")[3], 1);
}

INSTANTIATE_TEST_SUITE_P(Text, AgainstPillow,
                         testing::Values(InkCase{"latin_24", "Hg", 0, 24}, InkCase{"latin_200", "Hg", 0, 200},
                                         InkCase{"kanji_24", "\u9df9", 1, 24}, InkCase{"kanji_200", "\u9df9", 1, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// One layout built and drawn into a 256 × 160 coverage image, as an FNV-1a hash of its floats.
std::uint64_t drawn(const std::string& text, bool vertical, float size) {
  constexpr std::uint32_t W = 256, H = 160;
  const auto layout = TextLayout::make(text, vertical, QUARN_FONTS, size);
  // 0 marks a missing layout; the thread test checks its reference hashes for it.
  if (!layout) return 0;
  std::vector<float> canvas(W * H, 0);
  layout->draw_in([&](std::uint32_t x, std::uint32_t y, float c) {
    if (x < W && y < H) canvas[y * W + x] += c;
  }, 3.5f, 2.25f, W, H);
  std::uint64_t h = 14695981039346656037ull;
  for (float v : canvas) {
    // Hashing the bits makes even the smallest rounding difference count. memcpy reads them
    // without breaking the aliasing rules.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // A step takes in a whole 32-bit float, not a single byte, and the product wraps modulo 2^64.
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

TEST(TextLayout, EightThreadsAtOnceDrawWhatOneDraws) {
  const std::vector<std::tuple<std::string, bool, float>> texts{
      {"Kelvara Zorva \u00a9 2026", false, 31},
      {"\u5915\u66ae\u308c\u306e\u6e2f\u3001\u5199\u771f\u3002\n\u300c\u30c6\u30fc\u30de\u300d", true, 27},
      {"e\u0301 \u2014 x\r\n\u4eec\u33cc", true, 40},
      {"\u5199\u771f\nphoto", false, 22}};
  // The reference hashes are made on one thread before any other starts.
  std::vector<std::uint64_t> alone;
  for (const auto& [t, v, s] : texts) alone.push_back(drawn(t, v, s));
  for (std::uint64_t h : alone) EXPECT_NE(h, 0u);
  // Sized up front, so the outer vector never reallocates while the threads run, and each appends
  // to its own element without a lock.
  std::vector<std::vector<std::uint64_t>> got(8);
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < 8; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < texts.size(); ++i) {
          // The start is shifted by k: threads 0 to 3 begin with different texts and 4 to 7 repeat
          // them, so equal and unequal work runs side by side.
          const auto& [t, v, s] = texts[(i + k) % texts.size()];
          got[k].push_back(drawn(t, v, s));
        }
    });
  for (auto& t : threads) t.join();
  // Read only after all threads have joined. Each thread leaves 3 × 4 = 12 hashes, and whole
  // rounds drop out of the remainder: result 6 of thread 5 is round 1 with i = 2, and (2 + 5) % 4
  // and (6 + 5) % 4 both give text 3.
  for (std::size_t k = 0; k < 8; ++k)
    for (std::size_t j = 0; j < got[k].size(); ++j) EXPECT_EQ(got[k][j], alone[(j + k) % texts.size()]) << k << " " << j;
}

}  // namespace
}  // namespace zorva::text
