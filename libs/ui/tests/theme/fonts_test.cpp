/*
 * Checks how the font lists are put together for the current language: which fallbacks follow the
 * interface font, in what order, and which bytes each name refers to. A small table of carried
 * fonts, all backed by one test font, goes through font_definitions_with_chinese, and the
 * resulting lists are compared name by name. The language is process-wide state read during that
 * call, so it has to be set beforehand and is restored by a scope object. Further tests cover the
 * heavier variant made from variable fonts and the credits line.
 */
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "zorva/ui/theme/fonts.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::theme {
namespace {

using zorva::fonts::QuarnFont;
using i18n::Locale;

std::vector<unsigned char> read_font(const std::string& name) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text mode.
    std::ifstream in(std::string(ZORVA_TEST_DIR) + "/data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name << " missing (tests/data/make_weight_fonts.py writes it)";
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<unsigned char>& static_font() {
    // Loaded once and kept until the process ends. The font definitions refer to these bytes
    // without copying them, and the tests compare their addresses, so the vector must never be
    // reloaded or moved.
    static const auto bytes = read_font("weight_static.ttf");
    return bytes;
}

constexpr std::string_view JPAN[] = {"Jpan", "Latn"};
constexpr std::string_view HANS[] = {"Hans", "Latn"};
constexpr std::string_view ARAB[] = {"Arab"};
constexpr std::string_view THAI[] = {"Thai"};
constexpr std::string_view GEOR[] = {"Geor"};

// The carried table's rows, each with a small static font's bytes.
std::vector<QuarnFont> small_table() {
    // Every row views the same bytes. The tests care about names, styles and order, so one small
    // font can stand for all eight.
    const std::span<const unsigned char> b(static_font());
    return {{"IPAexMincho", "Regular", JPAN, b},      {"BIZ UDPGothic", "Regular", JPAN, b},
            {"BIZ UDPGothic", "Bold", JPAN, b},        {"BIZ UDMincho", "Regular", JPAN, b},
            {"Noto Sans CJK SC", "Regular", HANS, b},  {"Noto Sans Arabic", "Regular", ARAB, b},
            {"Noto Sans Thai", "Regular", THAI, b},    {"Noto Sans Georgian", "Regular", GEOR, b}};
}

// Switches the language for one block. The old value is read in the initializer list, before the
// constructor body changes it, and the destructor puts it back even if a failed ASSERT leaves the
// test early.
struct LanguageScope {
    explicit LanguageScope(Locale l) : before(i18n::language()) { i18n::set_language(l); }
    ~LanguageScope() { i18n::set_language(before); }
    Locale before;
};

// Builds an expected list: the head as given, then each carried font under its full key, so "BIZ
// UDMincho Regular" becomes "quarn-fonts BIZ UDMincho Regular".
std::vector<std::string> with_prefix(std::vector<std::string> head, std::initializer_list<const char*> carried) {
    for (const char* c : carried) head.push_back(std::string("quarn-fonts ") + c);
    return head;
}

// Each case sets a language, builds the definitions and compares three families. Japanese and
// Chinese share many code points but draw them differently, so the order of the fallbacks matters
// and not just their presence.
TEST(FontDefinitions, FamilyListsFollowTheLanguage) {
    const auto extra = std::make_shared<const std::vector<unsigned char>>(static_font());
    const std::string stock(STOCK_FONT), web(EXTRA_CHINESE);
    const std::initializer_list<const char*> latin = {
        "BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "Noto Sans CJK SC Regular", "IPAexMincho Regular",
        "BIZ UDMincho Regular",  "Noto Sans Arabic Regular", "Noto Sans Thai Regular", "Noto Sans Georgian Regular"};
    // All the Japanese faces move ahead of Noto Sans CJK SC, which stands third in the list for
    // English.
    const std::initializer_list<const char*> japanese = {
        "BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "IPAexMincho Regular", "BIZ UDMincho Regular",
        "Noto Sans CJK SC Regular", "Noto Sans Arabic Regular", "Noto Sans Thai Regular", "Noto Sans Georgian Regular"};
    // For semibold text the Bold face of BIZ UDPGothic comes before its Regular one; the rest
    // keeps its order.
    const std::initializer_list<const char*> japanese_bold = {
        "BIZ UDPGothic Bold", "BIZ UDPGothic Regular", "IPAexMincho Regular", "BIZ UDMincho Regular",
        "Noto Sans CJK SC Regular", "Noto Sans Arabic Regular", "Noto Sans Thai Regular", "Noto Sans Georgian Regular"};
    // Here the Chinese face comes first and the Japanese ones follow in the same order as for
    // English.
    const std::initializer_list<const char*> chinese = {
        "Noto Sans CJK SC Regular", "BIZ UDPGothic Regular", "BIZ UDPGothic Bold", "IPAexMincho Regular",
        "BIZ UDMincho Regular", "Noto Sans Arabic Regular", "Noto Sans Thai Regular", "Noto Sans Georgian Regular"};
    struct Case {
        const char* name;
        Locale language;
        bool extra;
        std::vector<std::string> proportional, semibold;
    };
    // Outside Chinese the extra font goes to the very end, after all the carried ones. In the two
    // Chinese cases that have it, it comes right after the stock font, ahead of the carried
    // fallbacks.
    const auto appended = [&web](std::vector<std::string> v) {
        v.push_back(web);
        return v;
    };
    const Case cases[] = {
        {"english", Locale::English, false, with_prefix({"Inter", stock}, latin),
         with_prefix({"Inter-SemiBold", stock}, {"BIZ UDPGothic Bold", "BIZ UDPGothic Regular",
                                                  "Noto Sans CJK SC Regular", "IPAexMincho Regular",
                                                  "BIZ UDMincho Regular", "Noto Sans Arabic Regular",
                                                  "Noto Sans Thai Regular", "Noto Sans Georgian Regular"})},
        {"japanese", Locale::Japanese, false, with_prefix({"Inter", stock}, japanese),
         with_prefix({"Inter-SemiBold", stock}, japanese_bold)},
        {"japanese_with_extra", Locale::Japanese, true, appended(with_prefix({"Inter", stock}, japanese)),
         appended(with_prefix({"Inter-SemiBold", stock}, japanese_bold))},
        {"chinese", Locale::SimplifiedChinese, false, with_prefix({"Inter", stock}, chinese), {}},
        {"chinese_with_extra", Locale::SimplifiedChinese, true, with_prefix({"Inter", stock, web}, chinese), {}},
        {"traditional_with_extra", Locale::TraditionalChinese, true, with_prefix({"Inter", stock, web}, chinese),
         {}},
        {"english_with_extra", Locale::English, true, appended(with_prefix({"Inter", stock}, latin)), {}},
    };
    const auto table = small_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must stand before the next call, which takes no language argument and reads the current
        // one.
        LanguageScope scope(c.language);
        const FontDefinitions d = font_definitions_with_chinese(table, c.extra ? extra : nullptr);
        EXPECT_EQ(d.families.at(std::string(PROPORTIONAL)), c.proportional);
        // An empty semibold list in a case means that it isn't checked there, not that the family
        // should be empty.
        if (!c.semibold.empty()) EXPECT_EQ(d.families.at(std::string(SEMIBOLD_FAMILY)), c.semibold);
        // Monospace: the stock list, then the regular fallbacks with the extra font placed alike.
        std::vector<std::string> mono{stock};
        // Skips the first two names, Inter and the stock font, since the monospace list starts
        // with the stock font itself. With Chinese and the extra font, {Inter, stock, extra, …}
        // gives {stock, extra, …}. Every case must therefore have at least two proportional names.
        mono.insert(mono.end(), c.proportional.begin() + 2, c.proportional.end());
        EXPECT_EQ(d.families.at(std::string(MONOSPACE)), mono);
        // A name listed in a family but absent from font_data would point to no font, so each one
        // is looked up.
        for (const auto& [family, list] : d.families)
            for (const std::string& name : list) EXPECT_TRUE(d.font_data.contains(name)) << family << ": " << name;
        EXPECT_EQ(d.font_data.contains(web), c.extra);
        if (c.extra) EXPECT_EQ(d.font_data.at(web).bytes.data(), extra->data()) << "shared, not copied";
        const FontData& carried = d.font_data.at("quarn-fonts BIZ UDPGothic Bold");
        // Equal addresses prove that no copy was made; they also mean that the table's bytes must
        // outlive the definitions.
        EXPECT_EQ(carried.bytes.data(), static_font().data()) << "carried bytes are referenced";
    }
}

// Each block ends before the next begins, so the previous language is back each time. Nothing of
// the Japanese order may linger in the second English result.
TEST(FontDefinitions, SwitchingLanguagesAndBackGivesTheSameLists) {
    const auto table = small_table();
    FontDefinitions english, japanese, again;
    {
        LanguageScope s(Locale::English);
        english = font_definitions_with_chinese(table, nullptr);
    }
    {
        LanguageScope s(Locale::Japanese);
        japanese = font_definitions_with_chinese(table, nullptr);
    }
    {
        LanguageScope s(Locale::English);
        again = font_definitions_with_chinese(table, nullptr);
    }
    // Shows that the switch had an effect; without it, lists that ignored the language would pass
    // the comparison below.
    EXPECT_NE(english.families, japanese.families);
    EXPECT_EQ(english.families, again.families);
}

// strong_weight yields a weight only for fonts that can be made heavier. Such a font gets a second
// entry with " strong" added to its name, used by the semibold family; the others appear there
// under their plain name.
TEST(FontDefinitions, VariableFontsGetAStrongVariantAndStaticOnesKeepTheirName) {
    struct Case {
        const char* file;
        std::optional<float> weight;
    };
    const Case cases[] = {
        {"weight_variable.ttf", 600.0f},
        {"weight_light.ttf", 500.0f},
        {"weight_capped.ttf", std::nullopt},
        {"weight_static.ttf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = read_font(c.file);
        EXPECT_EQ(strong_weight(bytes, 0), c.weight);
        // A table with one row makes that font the last name of each list, which is why back()
        // finds it below.
        const QuarnFont table[] = {{"Noto Sans Thai", "Regular", THAI, bytes}};
        LanguageScope scope(Locale::English);
        const FontDefinitions d = font_definitions_with_chinese(table, nullptr);
        const std::string plain = "quarn-fonts Noto Sans Thai Regular";
        const std::string name = c.weight ? plain + " strong" : plain;
        EXPECT_EQ(d.families.at(std::string(SEMIBOLD_FAMILY)).back(), name);
        // Ordinary text keeps the plain entry even when a strong one exists.
        EXPECT_EQ(d.families.at(std::string(PROPORTIONAL)).back(), plain);
        ASSERT_TRUE(d.font_data.contains(name));
        EXPECT_EQ(d.font_data.at(name).weight, c.weight);
        // The strong entry refers to the same bytes and differs only in its weight, so it costs no
        // second copy of the font.
        EXPECT_EQ(d.font_data.at(name).bytes.data(), bytes.data());
    }
    // Four bytes are too short for a font header; the answer must be "no weight" and not a
    // failure.
    const unsigned char garbage[] = {1, 2, 3, 4};
    EXPECT_EQ(strong_weight(garbage, 0), std::nullopt);
    EXPECT_EQ(strong_weight(static_font(), 3), std::nullopt) << "no such face";
}

TEST(FontCredits, NamesEachFamilyOnce) {
    const std::string carried_line =
        "Inter / IPAexMincho / BIZ UDPGothic / BIZ UDMincho / Noto Sans CJK SC / Noto Sans Arabic / Noto Sans Thai / "
        "Noto Sans Georgian";
    EXPECT_EQ(font_credits(false), carried_line);
    // The flag says whether the extra Chinese font is in use. Its family is added only if the
    // table doesn't name it already, so here both calls give the same line.
    EXPECT_EQ(font_credits(true), carried_line) << "the carried table already holds Noto Sans CJK SC";
    const auto table = small_table();
    // Rows 1 and 2 are the Regular and Bold of one family, so three rows give two names after
    // Inter, in table order.
    const std::vector<QuarnFont> without_chinese{table[0], table[1], table[2]};
    EXPECT_EQ(font_credits_for(without_chinese, false), "Inter / IPAexMincho / BIZ UDPGothic");
    EXPECT_EQ(font_credits_for(without_chinese, true), "Inter / IPAexMincho / BIZ UDPGothic / Noto Sans CJK SC");
    // Inter is credited even with an empty table, since it doesn't come from there.
    EXPECT_EQ(font_credits_for({}, false), "Inter");
}

}  // namespace
}  // namespace zorva::ui::theme
