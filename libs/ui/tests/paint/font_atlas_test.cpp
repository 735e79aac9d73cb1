/*
 * Checks the glyphs of a built atlas against pixels rendered by FreeType directly. freetype_bitmap
 * draws a character from a carried font as the reference, atlas_bitmap cuts the same character out
 * of an atlas, and the two are compared as Bitmap values. Which font supplies a kanji depends on
 * the language set while the font definitions are made, so tests set it, make the definitions and
 * restore it before they build. The later tests cover glyphs kept between builds, characters
 * without a font and the list of characters to bake.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zorva/ui/paint/font_atlas.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::theme {
namespace {

using i18n::Locale;

// FreeType's own light-hinted bitmap of `c` at `px` pixels in a carried font.
struct Bitmap {
    // Rows are packed without padding, width × height bytes in all. An empty Bitmap stands for a
    // character that is not there.
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const Bitmap&) const = default;
};

// Returns an empty Bitmap when no carried font has this family and style, so a misspelt name shows
// up as a mismatch.
Bitmap freetype_bitmap(std::string_view family, std::string_view style, char32_t c, float px) {
    Bitmap out;
    for (const auto& f : zorva::fonts::QUARN_FONTS) {
        if (f.family != family || f.style != style) continue;
        FT_Library lib = nullptr;
        FT_Init_FreeType(&lib);
        FT_Face face = nullptr;
        EXPECT_EQ(FT_New_Memory_Face(lib, f.bytes.data(), static_cast<FT_Long>(f.bytes.size()),
                                     static_cast<FT_Long>(f.face_index), &face),
                  0);
        // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel: 16 pixels
        // are passed as 1024.
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(px * 64), 72, 72);
        // Loading and rendering both use the light mode. Another hinting would move the outlines,
        // and the pixels could no longer be compared exactly.
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_TARGET_LIGHT);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT);
        const FT_Bitmap& bm = face->glyph->bitmap;
        out.width = static_cast<int>(bm.width);
        out.height = static_cast<int>(bm.rows);
        // Rows in FreeType's buffer are `pitch` bytes apart, which can be more than the width, so
        // each row is copied on its own and the padding left out.
        for (int y = 0; y < out.height; ++y)
            out.pixels.insert(out.pixels.end(), bm.buffer + y * bm.pitch, bm.buffer + y * bm.pitch + out.width);
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    return out;
}

// The atlas's pixels of `c` in the family's font, inside the empty ring around each glyph
// (a texel of the ring that is not empty fails the test: text between pixels would show it).
Bitmap atlas_bitmap(ImFontAtlas& atlas, ImFont* font, char32_t c) {
    Bitmap out;
    // The lookup without fallback returns null for a character that was not baked. The ordinary
    // one would hand back a substitute and hide that.
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (!g) return out;
    const int x0 = static_cast<int>(std::lround(g->U0 * atlas.TexWidth));
    const int y0 = static_cast<int>(std::lround(g->V0 * atlas.TexHeight));
    // The quad's extent serves as the texel count, so the glyph's geometry has to be in atlas
    // pixels, at a density of 2 as well.
    const int width = static_cast<int>(std::lround(g->X1 - g->X0));
    const int height = static_cast<int>(std::lround(g->Y1 - g->Y0));
    const auto at = [&](int x, int y) { return atlas.TexPixelsAlpha8[(y0 + y) * atlas.TexWidth + x0 + x]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) EXPECT_EQ(at(x, y), 0) << x << ", " << y;
    // The ring is one texel on each side, and without it the size matches FreeType's bitmap.
    out.width = width - 2;
    out.height = height - 2;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) out.pixels.push_back(at(x, y));
    return out;
}

TEST(FontAtlas, AKanjiComesFromTheLanguagesOwnFont) {
    constexpr char32_t KANJI = U'直';  // drawn differently in Japanese and Chinese type
    const float size = 16;
    struct Case {
        const char* name;
        Locale language;
        const char* family;
    };
    const Case cases[] = {{"japanese", Locale::Japanese, "BIZ UDPGothic"},
                          {"chinese", Locale::SimplifiedChinese, "Noto Sans CJK SC"}};
    const Bitmap gothic = freetype_bitmap("BIZ UDPGothic", "Regular", KANJI, size);
    const Bitmap noto = freetype_bitmap("Noto Sans CJK SC", "Regular", KANJI, size);
    ASSERT_NE(gothic, noto) << "the two fonts must draw the kanji apart for this test to tell";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The language is shared by the whole process. It is needed only while the definitions are
        // made, so it is restored at once and later tests are not affected.
        const Locale before = i18n::language();
        i18n::set_language(c.language);
        const FontDefinitions d = font_definitions_with_chinese(zorva::fonts::QUARN_FONTS, nullptr);
        i18n::set_language(before);
        ImFontAtlas atlas;
        const char32_t chars[] = {U'A', KANJI};
        const float sizes[] = {size};
        const AtlasFonts built = build_atlas(atlas, d, sizes, 1, chars);
        ImFont* font = built.find(PROPORTIONAL, size);
        ASSERT_NE(font, nullptr);
        const Bitmap got = atlas_bitmap(atlas, font, KANJI);
        EXPECT_EQ(got, std::string_view(c.family) == "BIZ UDPGothic" ? gothic : noto);
        // Both the letter and the kanji must have been found in some font.
        EXPECT_TRUE(built.missing.empty());
    }
}

// Glyphs rendered for one build serve a later one only when everything they depend on is
// the same.
TEST(FontAtlas, EachBuildDrawsItsOwnInputsWhateverWasBuiltBefore) {
    constexpr char32_t KANJI = U'直';
    // Makes the definitions of one language and leaves the current one as it was.
    const auto definitions = [](Locale language) {
        const Locale before = i18n::language();
        i18n::set_language(language);
        FontDefinitions d = font_definitions_with_chinese(zorva::fonts::QUARN_FONTS, nullptr);
        i18n::set_language(before);
        return d;
    };
    const FontDefinitions english = definitions(Locale::English), chinese = definitions(Locale::SimplifiedChinese);
    struct Case {
        const char* name;
        const FontDefinitions* fonts;
        float size, density;
        std::vector<char32_t> chars;
        Bitmap kanji;  // none: not baked
    };
    const std::vector<char32_t> both{U'A', KANJI};
    const Bitmap gothic = freetype_bitmap("BIZ UDPGothic", "Regular", KANJI, 16);
    // Each middle case changes one input of the first, so a glyph wrongly reused from an earlier
    // build shows up there. Size 16 at density 2 must equal a 32 pixel bitmap. The case with only
    // the letter A expects no kanji although earlier builds rendered it.
    const Case cases[] = {
        {"first", &english, 16, 1, both, gothic},
        {"density", &english, 16, 2, both, freetype_bitmap("BIZ UDPGothic", "Regular", KANJI, 32)},
        {"size", &english, 20, 1, both, freetype_bitmap("BIZ UDPGothic", "Regular", KANJI, 20)},
        {"fonts", &chinese, 16, 1, both, freetype_bitmap("Noto Sans CJK SC", "Regular", KANJI, 16)},
        {"characters", &english, 16, 1, {U'A'}, {}},
        {"again", &english, 16, 1, both, gothic},
    };
    // One store passed to all the builds below; without it no build could see another's glyphs.
    const auto kept = make_kept_glyphs();
    std::vector<unsigned char> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImFontAtlas atlas;
        const float sizes[] = {c.size};
        const AtlasFonts built = build_atlas(atlas, *c.fonts, sizes, c.density, c.chars, {}, kept.get());
        ImFont* font = built.find(PROPORTIONAL, c.size);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(atlas_bitmap(atlas, font, KANJI), c.kanji);
        const std::vector<unsigned char> texels(atlas.TexPixelsAlpha8,
                                                atlas.TexPixelsAlpha8 + atlas.TexWidth * atlas.TexHeight);
        // Filled by the first case only. The last case repeats its inputs after the others have
        // used the store and must give the same texels.
        if (first.empty()) first = texels;
        if (std::string_view(c.name) == "again") {
            EXPECT_EQ(texels, first) << "the first build's atlas to the texel";
        }
    }
}

TEST(FontAtlas, CharactersNoFontHasAreReportedAndOthersBaked) {
    const i18n::Locale before = i18n::language();
    i18n::set_language(Locale::English);
    FontDefinitions d = font_definitions_with_chinese(zorva::fonts::QUARN_FONTS, nullptr);
    i18n::set_language(before);
    // Monospace starts from the toolkit's own font, which has ASCII only.
    d.families.erase(std::string(MONOSPACE));
    ImFontAtlas atlas;
    std::vector<char32_t> chars = base_characters();
    // The bytes CD B8 are U+0378 in UTF-8.
    add_characters(chars, "Ωმ\xcd\xb8\u25B8");  // U+0378 is unassigned
    const float sizes[] = {11, 13};
    const AtlasFonts built = build_atlas(atlas, d, sizes, 1, chars);
    // The character is reported once, although two sizes and more than one family were built.
    EXPECT_EQ(built.missing, std::vector<char32_t>{U'\u0378'});
    for (const std::string_view family : {PROPORTIONAL, SEMIBOLD_FAMILY})
        for (const float size : sizes) {
            ImFont* font = built.find(family, size);
            ASSERT_NE(font, nullptr) << family << " " << size;
            // No carried font has U+25B8 itself: a glyph that looks the same stands in.
            for (const char32_t c : {U'A', U'Ω', U'მ', U'…', U'★', U'\u25B8'}) {
                EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << family << " " << int(c);
                // A glyph may exist and still have no pixels, so being found is not enough.
                EXPECT_FALSE(atlas_bitmap(atlas, font, c).pixels.empty()) << family << " " << int(c);
            }
        }
}

TEST(FontAtlas, CharactersOfATextAreAddedOnceEach) {
    // The list starts with a letter the text contains too, and the text has 日 twice. Each must end
    // up in the list once, in order of code points. The byte FF never occurs in valid UTF-8.
    std::vector<char32_t> chars{U'b'};
    add_characters(chars, "abc日本日\xff");
    EXPECT_EQ(chars, (std::vector<char32_t>{U'a', U'b', U'c', U'日', U'本'})) << "broken bytes are skipped";
}

}  // namespace
}  // namespace zorva::ui::theme
