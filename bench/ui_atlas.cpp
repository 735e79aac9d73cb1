// Rebuilding the UI's glyph atlas on a switch to Japanese, next to FreeType alone rendering
// the same glyphs (same faces, sizes and characters, light hinting) without the atlas.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zorva/ui/paint/font_atlas.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/i18n/i18n.h"

namespace {

using namespace zorva::ui;

constexpr auto SIZES = theme::TEXT_SIZES;

struct Setup {
    theme::FontDefinitions definitions;
    std::vector<char32_t> chars;
    Setup() {
        // The language is switched only around the call that builds the font definitions, then put
        // back, so whatever runs next sees the one it started with.
        const auto before = i18n::language();
        i18n::set_language(i18n::Locale::Japanese);
        definitions = theme::font_definitions_with_chinese(zorva::fonts::QUARN_FONTS, nullptr);
        i18n::set_language(before);
        chars = theme::base_characters();
        for (const i18n::Locale l : i18n::Locale::ALL) theme::add_characters(chars, l.native_name());
        // The kana and common kanji of a Japanese UI's texts.
        for (char32_t c = U'ぁ'; c <= U'ゖ'; ++c) chars.push_back(c);
        // Both ends are included: the hiragana loop adds 86 characters (U+3041 to U+3096), this
        // one 90.
        for (char32_t c = U'ァ'; c <= U'ヺ'; ++c) chars.push_back(c);
        theme::add_characters(chars, "写真現像書出設定表示編集削除追加検索名前日付時間撮影場所評価色調露出彩度明瞭度");
    }
};

// Built on the first call and shared. Both benchmarks call this ahead of their timed loop, so the
// preparation stays out of the figures and both use identical inputs.
const Setup& setup() {
    static const Setup s;
    return s;
}

void BM_AtlasSwitchToJapanese(benchmark::State& state) {
    const Setup& s = setup();
    // One atlas serves the whole run, so every iteration after the first rebuilds over an already
    // filled one.
    ImFontAtlas atlas;
    theme::AtlasFonts built;
    for (auto _ : state) {
        built = theme::build_atlas(atlas, s.definitions, SIZES, 1, s.chars);
        benchmark::DoNotOptimize(atlas.TexPixelsAlpha8);
    }
    state.counters["atlas_width"] = atlas.TexWidth;
    state.counters["atlas_height"] = atlas.TexHeight;
    state.counters["glyphs"] = static_cast<double>(built.glyphs);
}
BENCHMARK(BM_AtlasSwitchToJapanese)->Unit(benchmark::kMillisecond);

void BM_FreeTypeAloneSameGlyphs(benchmark::State& state) {
    const Setup& s = setup();
    std::size_t glyphs = 0;
    for (auto _ : state) {
        // Reset each round, so the counter reports one round's glyphs and not a sum over
        // iterations.
        glyphs = 0;
        FT_Library lib = nullptr;
        FT_Init_FreeType(&lib);
        std::map<std::string, FT_Face, std::less<>> faces;
        for (const auto& [name, data] : s.definitions.font_data) {
            if (data.bytes.empty()) continue;
            FT_Face f = nullptr;
            // FreeType reads the bytes in place, so they must outlive the face; the static Setup
            // keeps them. A face that fails to open is left out and its name is skipped below.
            if (FT_New_Memory_Face(lib, data.bytes.data(), static_cast<FT_Long>(data.bytes.size()),
                                   static_cast<FT_Long>(data.face_index), &f) == 0)
                faces.emplace(name, f);
        }
        for (const auto& [family, names] : s.definitions.families) {
            std::vector<FT_Face> list;
            for (const std::string& n : names)
                if (const auto it = faces.find(n); it != faces.end()) list.push_back(it->second);
            for (const float size : SIZES) {
                // Sizes are in 1/64 points, and at 72 dpi a point is a pixel: 12.5 becomes 800.
                // The size is state of the face, and families may share one, so it is set again
                // for each family and size.
                for (FT_Face f : list) FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(size * 64), 72, 72);
                for (const char32_t c : s.chars) {
                    for (FT_Face f : list) {
                        // Index 0 means the face lacks the character, so the next in the family's
                        // order is tried. The first hit ends the search; a character found in none
                        // is not counted.
                        if (const FT_UInt i = FT_Get_Char_Index(f, c)) {
                            FT_Load_Glyph(f, i, FT_LOAD_TARGET_LIGHT);
                            FT_Render_Glyph(f->glyph, FT_RENDER_MODE_LIGHT);
                            benchmark::DoNotOptimize(f->glyph->bitmap.buffer);
                            ++glyphs;
                            break;
                        }
                    }
                }
            }
        }
        // Faces go before the library, which would destroy any still open and leave these pointers
        // dangling.
        for (auto& [n, f] : faces) FT_Done_Face(f);
        FT_Done_FreeType(lib);
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_FreeTypeAloneSameGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
