/*
 * Checks the order in which fallback fonts are tried and the list of faces that text layout builds
 * from font records. The order tests run cjk_fallback and ui_fallback over the carried table and
 * over small made-up records, and compare the names of the result with a written-out list. The
 * face tests pass records to faces() and compare the names read out of the parsed fonts. Rows of
 * QUARN_FONTS are also addressed by number, so reordering the table can break tests here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zorva/fonts/carried.h"
#include "zorva/text/text.h"

namespace zorva::fonts {
namespace {

// "Family Style" of each font, in order.
std::vector<std::string> names(const std::vector<const QuarnFont*>& fonts) {
  std::vector<std::string> out;
  for (const QuarnFont* f : fonts) out.push_back(std::string(f->family) + " " + std::string(f->style));
  return out;
}

// One call of an order function and the names it must return. The function pointer lets
// ui_fallback and cjk_fallback share one test body.
struct OrderCase {
  const char* name;
  std::vector<const QuarnFont*> (*order)(std::span<const QuarnFont>, std::string_view, std::string_view);
  const char* script;
  const char* style;
  std::vector<std::string> expected;
};

const std::vector<std::string> ARABIC_THAI_GEORGIAN{"Noto Sans Arabic Regular", "Noto Sans Thai Regular",
                                                    "Noto Sans Georgian Regular"};

// ui_fallback is expected to give the CJK order followed by the three other fonts. The vector is
// taken by value, so the constants passed in stay unchanged.
std::vector<std::string> then_others(std::vector<std::string> cjk) {
  cjk.insert(cjk.end(), ARABIC_THAI_GEORGIAN.begin(), ARABIC_THAI_GEORGIAN.end());
  return cjk;
}

// Latin, Cyrillic, Georgian and Korean share this order: the Gothic pair, then the Chinese font,
// with the Mincho pair last.
const std::vector<std::string> LATIN_CJK{"BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "Noto Sans CJK SC Regular",
                                         "IPAexMincho Regular", "BIZ UDMincho Regular"};
// For Hans and Hant the Chinese font moves to the front; the others keep their relative order.
const std::vector<std::string> CHINESE_CJK{"Noto Sans CJK SC Regular", "BIZ UDPGothic Regular", "BIZ UDPGothic Bold",
                                           "IPAexMincho Regular", "BIZ UDMincho Regular"};
// For Japanese the Chinese font drops behind even the Mincho pair.
const std::vector<std::string> JAPANESE_CJK{"BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "IPAexMincho Regular",
                                            "BIZ UDMincho Regular", "Noto Sans CJK SC Regular"};
// A bold request swaps the two Gothic weights and moves nothing else.
const std::vector<std::string> JAPANESE_BOLD_CJK{"BIZ UDPGothic Bold", "BIZ UDPGothic Regular", "IPAexMincho Regular",
                                                 "BIZ UDMincho Regular", "Noto Sans CJK SC Regular"};

class CarriedOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(CarriedOrder, OverTheCarriedTable) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(names(c.order(QUARN_FONTS, c.script, c.style)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, CarriedOrder,
    testing::Values(OrderCase{"ui_latin", ui_fallback, "Latn", "Regular", then_others(LATIN_CJK)},
                    OrderCase{"ui_cyrillic", ui_fallback, "Cyrl", "Regular", then_others(LATIN_CJK)},
                    OrderCase{"ui_georgian_keeps_georgian_last", ui_fallback, "Geor", "Regular", then_others(LATIN_CJK)},
                    OrderCase{"ui_korean", ui_fallback, "Kore", "Regular", then_others(LATIN_CJK)},
                    OrderCase{"ui_simplified_chinese", ui_fallback, "Hans", "Regular", then_others(CHINESE_CJK)},
                    OrderCase{"ui_traditional_chinese_as_simplified", ui_fallback, "Hant", "Regular",
                              then_others(CHINESE_CJK)},
                    OrderCase{"ui_japanese", ui_fallback, "Jpan", "Regular", then_others(JAPANESE_CJK)},
                    OrderCase{"ui_japanese_bold", ui_fallback, "Jpan", "Bold", then_others(JAPANESE_BOLD_CJK)},
                    OrderCase{"cjk_japanese", cjk_fallback, "Jpan", "Regular", JAPANESE_CJK},
                    OrderCase{"cjk_latin_bold", cjk_fallback, "Latn", "Bold",
                              {"BIZ UDPGothic Bold", "BIZ UDPGothic Regular", "Noto Sans CJK SC Regular",
                               "IPAexMincho Regular", "BIZ UDMincho Regular"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fonts, CjkFontsAreTheFirstFiveRows) {
  // Checked both ways: the first five rows must be CJK and the later ones must not, so a CJK font
  // added further down fails here.
  for (std::size_t i = 0; i < QUARN_FONTS.size(); ++i) EXPECT_EQ(is_cjk(QUARN_FONTS[i]), i < 5) << QUARN_FONTS[i].family;
}

TEST(Fonts, TheTwoMinchoFontsKeepTheirTableOrderForEveryScriptAndStyle) {
  for (const char* script : {"Latn", "Hans", "Hant", "Jpan", "Cyrl", "Geor", "Kore", "Arab"})
    for (const char* style : {"Regular", "Bold", "Italic"}) {
      const std::vector<std::string> order = names(cjk_fallback(QUARN_FONTS, script, style));
      const auto first = std::ranges::find(order, "IPAexMincho Regular");
      const auto second = std::ranges::find(order, "BIZ UDMincho Regular");
      ASSERT_NE(second, order.end());
      // Adjacency covers order as well: BIZ UDMincho must come directly after IPAexMincho in all
      // 24 combinations.
      EXPECT_EQ(first + 1, second) << script << " " << style;
    }
}

// Small records of our own: the orders read only family, style and scripts.
constexpr std::array<std::string_view, 1> KORE{"Kore"};
constexpr std::array<std::string_view, 2> KORE_LATN{"Kore", "Latn"};
constexpr std::array<std::string_view, 1> LATN{"Latn"};
constexpr std::array<std::string_view, 1> HANI{"Hani"};
constexpr std::array<std::string_view, 2> ARAB_LATN{"Arab", "Latn"};
constexpr std::array<std::string_view, 1> CYRL{"Cyrl"};

TEST(Fonts, ALoneScriptLeadsAheadOfFontsServingItAmongOthers) {
  // A single-script record outranks a matching style: Lone is Bold though Regular is asked for,
  // and still leads. Of the two records that also serve Latn, the Regular one comes first.
  const std::array<QuarnFont, 3> list{{{"BIZ UDPGothic", "Regular", KORE_LATN, {}},
                                       {"Sans KR", "Bold", KORE_LATN, {}},
                                       {"Lone", "Bold", KORE, {}}}};
  EXPECT_EQ(names(cjk_fallback(list, "Kore", "Regular")),
            (std::vector<std::string>{"Lone Bold", "BIZ UDPGothic Regular", "Sans KR Bold"}));
}

TEST(Fonts, MinchoAnywhereInTheFamilyGoesLast) {
  const std::array<QuarnFont, 3> list{{{"Old Mincho Pro", "Regular", HANI, {}},
                                       {"Maru", "Regular", HANI, {}},
                                       {"mincho lower", "Regular", HANI, {}}}};
  // Case-sensitive: only the first contains "Mincho".
  EXPECT_EQ(names(cjk_fallback(list, "Hani", "Regular")),
            (std::vector<std::string>{"Maru Regular", "mincho lower Regular", "Old Mincho Pro Regular"}));
}

TEST(Fonts, RecordsWithoutScriptsOrOnlyLatinAreInNoOrder) {
  // Empty has no scripts and Latin serves only Latn, so neither may appear in any result.
  // cjk_fallback also leaves out Naskh and Cyrillic. In the ui order Naskh comes after Cyrillic
  // although it serves the requested Arab, because it is Bold.
  const std::array<QuarnFont, 5> list{{{"Empty", "Regular", {}, {}},
                                       {"Latin", "Regular", LATN, {}},
                                       {"Naskh", "Bold", ARAB_LATN, {}},
                                       {"Cyrillic", "Regular", CYRL, {}},
                                       {"Han", "Regular", HANI, {}}}};
  EXPECT_EQ(names(cjk_fallback(list, "Latn", "Regular")), (std::vector<std::string>{"Han Regular"}));
  // The other part is ordered by style alone.
  EXPECT_EQ(names(ui_fallback(list, "Arab", "Regular")),
            (std::vector<std::string>{"Han Regular", "Cyrillic Regular", "Naskh Bold"}));
  // An empty font list gives an empty order; no built-in font is added here, unlike in faces().
  EXPECT_TRUE(cjk_fallback({}, "Jpan", "Regular").empty());
  EXPECT_TRUE(ui_fallback({}, "Jpan", "Regular").empty());
}

TEST(Fonts, TheCarriedTableIsEmbeddedWhole) {
  for (const QuarnFont& f : QUARN_FONTS) {
    // Asserted before the first four bytes are read, so a short record ends the test instead of
    // being read past its end.
    ASSERT_GT(f.bytes.size(), 30000u) << f.family;
    const std::string tag(reinterpret_cast<const char*>(f.bytes.data()), 4);
    // The accepted openings are those of TrueType outlines, of OpenType with CFF outlines and of a
    // font collection. The first begins with a zero byte, so the literal needs its length of 4;
    // without it the string would be empty.
    EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "ttcf") << f.family;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(INTER_SEMIBOLD.data()), 4), "OTTO");
}

}  // namespace
}  // namespace zorva::fonts

namespace zorva::text {
namespace {

using fonts::QuarnFont;
using fonts::QUARN_FONTS;

// Names come from the font data, not from the record: the record called Gothic below is listed as
// BIZ UDPGothic Regular.
std::vector<std::string> families(const Faces& faces) {
  std::vector<std::string> out;
  for (const Face& f : faces.list()) out.push_back(f.family_name() + " " + f.style_name());
  return out;
}

TEST(Faces, OverTheCarriedTableSixFacesMinchoFirst) {
  // Of the table only the five CJK rows become faces, behind the built-in Inter at index 0. The
  // layout tests rely on these indices.
  const Faces list = faces(QUARN_FONTS);
  EXPECT_EQ(families(list), (std::vector<std::string>{"Inter Semi Bold", "IPAexMincho Regular", "BIZ UDMincho Regular",
                                                      "BIZ UDPGothic Regular", "BIZ UDPGothic Bold",
                                                      "Noto Sans CJK SC Regular"}));
  // Parsed in place: the faces read the table's own bytes.
  EXPECT_EQ(list[0].bytes().data(), fonts::INTER_SEMIBOLD.data());
  // Table row 4 is face 5. Equal pointers show that the data was not copied, so it must stay alive
  // as long as the faces.
  EXPECT_EQ(list[5].bytes().data(), QUARN_FONTS[4].bytes.data());
  EXPECT_EQ(list[5].index(), QUARN_FONTS[4].face_index);
}

TEST(Faces, DamagedEmptyAndScriptlessRecordsAreLeftOut) {
  // Starts with a valid OpenType tag, so a check of the signature alone would let it through.
  static const unsigned char garbage[64] = {'O', 'T', 'T', 'O', 1, 2, 3};
  constexpr std::array<std::string_view, 1> JPAN{"Jpan"};
  const std::span<const unsigned char> gothic = QUARN_FONTS[1].bytes;
  // Six records, two survivors: the cut, garbage and empty ones cannot be used as fonts, and the
  // scriptless one is dropped although its bytes are good. The Mincho then moves ahead of the
  // Gothic.
  const std::array<QuarnFont, 6> list{{
      {"Gothic", "Regular", JPAN, gothic},
      {"Cut Mincho", "Regular", JPAN, gothic.first(2000)},
      {"Junk", "Regular", JPAN, garbage},
      {"Nothing", "Regular", JPAN, {}},
      {"No scripts", "Regular", {}, gothic},
      {"Real Mincho", "Regular", JPAN, QUARN_FONTS[3].bytes},
  }};
  EXPECT_EQ(families(faces(list)),
            (std::vector<std::string>{"Inter Semi Bold", "BIZ UDMincho Regular", "BIZ UDPGothic Regular"}));
  // Without records the built-in Inter face is still there.
  EXPECT_EQ(families(faces({})), (std::vector<std::string>{"Inter Semi Bold"}));
}

}  // namespace
}  // namespace zorva::text
