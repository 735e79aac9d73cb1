// Installing the UI fonts into a toolkit context: when the atlas is rebuilt (first frame,
// language, pixel density, characters drawn but missing at most once a second), what it
// holds, and how text finds its family and size.
#include "zorva/ui/theme/font_install.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include "zorva/ui/kit/galley.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::theme {
namespace {

using i18n::Locale;

// A toolkit context of its own, current for the test, in English.
class Installing : public ::testing::Test {
protected:
    // ImGui makes a new context current only if there is none yet, so each test relies on the one
    // before having destroyed its own.
    Installing() : context_(ImGui::CreateContext()) { i18n::set_language(Locale::English); }
    // The language is shared by the whole process and some tests switch it, so it is put back
    // here. A FontInstaller local to a test body is gone by now, before its context is destroyed.
    ~Installing() override {
        i18n::set_language(Locale::English);
        ImGui::DestroyContext(context_);
    }
    // The lookup without fallback returns null for a missing glyph; the ordinary one would return
    // the replacement glyph and make every character look present. A null font counts as not
    // having the character.
    static bool has(ImFont* font, char32_t c) { return font && font->FindGlyphNoFallback(static_cast<ImWchar>(c)); }
    static ImFont* body(const FontInstaller& f) { return f.installed().find(PROPORTIONAL, 13); }

    ImGuiContext* context_;
};

// update takes the time in seconds and the pixels per point, and returns whether it rebuilt the
// atlas. The first call builds with no wait.
TEST_F(Installing, TheFirstUpdateBakesEveryFamilyAtEverySizeAndMakesBodyTheDefault) {
    FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    // When tests share a process, this also needs the fonts of an earlier installer to be
    // published no longer.
    EXPECT_EQ(kit::installed_fonts(), nullptr) << "nothing before the first frame";
    ASSERT_TRUE(fonts.update(0, 1));
    EXPECT_EQ(kit::installed_fonts(), &fonts.installed());
    for (const std::string_view family : {PROPORTIONAL, SEMIBOLD_FAMILY, MONOSPACE})
        for (const float size : TEXT_SIZES) {
            // The key holds the size as a float compared exactly, which works because the lookup
            // uses the same TEXT_SIZES values.
            const auto it = fonts.installed().fonts.find(std::pair(std::string(family), size));
            ASSERT_NE(it, fonts.installed().fonts.end()) << family << " " << size;
            EXPECT_FLOAT_EQ(kit::points_of(it->second), size);
            for (const char32_t c : {U'…', U'—', U'é', U'Ж', U'ქ', U'日'}) EXPECT_TRUE(has(it->second, c)) << family << size;
        }
    EXPECT_EQ(ImGui::GetIO().FontDefault, body(fonts));
    EXPECT_FALSE(fonts.update(0.5, 1)) << "nothing changed";
    // Time alone is no reason to rebuild: 30 seconds later, with nothing queued, the count is
    // still 1.
    EXPECT_FALSE(fonts.update(30, 1));
    EXPECT_EQ(fonts.builds(), 1u);
}

// Laying out text queues the characters the fonts lack, and a later update bakes them. The wait
// runs from the last build: after the one at 0, the calls at 0.5 and 0.99 do nothing and the one
// at exactly 1.0 builds.
TEST_F(Installing, CharactersDrawnButMissingAreBakedAtMostOnceASecond) {
    FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    ASSERT_TRUE(fonts.update(0, 1));
    (void)kit::Galley::layout("写真", {.size = 13});
    EXPECT_FALSE(has(body(fonts), U'写'));
    EXPECT_EQ(fonts.installed().queued(), (std::vector<char32_t>{U'写', U'真'}));
    EXPECT_FALSE(fonts.update(0.5, 1)) << "within a second of the last build";
    (void)kit::Galley::layout("语写", {.size = 16, .family = SEMIBOLD_FAMILY});
    // The queue is shared by all families and sizes. 写 is already waiting from the body text, so
    // the semibold text adds only 语: 2 + 1 = 3.
    EXPECT_EQ(fonts.installed().queued().size(), 3u) << "each character queued once";
    EXPECT_FALSE(fonts.update(0.99, 1));
    ASSERT_TRUE(fonts.update(1.0, 1));
    EXPECT_EQ(fonts.builds(), 2u);
    EXPECT_TRUE(fonts.installed().queued().empty());
    for (const char32_t c : {U'写', U'真', U'语'}) {
        EXPECT_TRUE(has(body(fonts), c));
        // A queued character is baked into the other fonts too, here a semibold size that never
        // drew it.
        EXPECT_TRUE(has(fonts.installed().find(SEMIBOLD_FAMILY, 11), c));
    }

    // A character no font has is asked for once, then left alone: no rebuild every second.
    (void)kit::Galley::layout("\u0378", {.size = 13});
    // The last build was at 1.0, so 1.5 is too early and 2.0 is the first moment allowed.
    ASSERT_FALSE(fonts.update(1.5, 1));
    ASSERT_TRUE(fonts.update(2.0, 1));
    // binary_search needs a sorted range, so unavailable() has to keep its order as characters are
    // added.
    EXPECT_TRUE(std::ranges::binary_search(fonts.unavailable(), U'\u0378'));
    (void)kit::Galley::layout("\u0378 写", {.size = 13});
    // Neither character is queued: one is known to be unavailable, the other is baked already.
    // Without that memory the missing one would cause a rebuild every second.
    EXPECT_TRUE(fonts.installed().queued().empty());
    EXPECT_FALSE(fonts.update(9, 1));

    // Characters drawn stay baked after a language change.
    i18n::set_language(Locale::German);
    ASSERT_TRUE(fonts.update(9.1, 1));
    EXPECT_TRUE(has(body(fonts), U'写'));
}

// The one-second wait applies to missing characters only. Builds happen at 0, 0.1, 0.3 and 0.4,
// which makes the 4 counted at the end; 0.2 changes nothing.
TEST_F(Installing, ALanguageOrDensityChangeRebuildsAtOnce) {
    FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    ASSERT_TRUE(fonts.update(0, 1));
    i18n::set_language(Locale::Japanese);
    EXPECT_TRUE(fonts.update(0.1, 1)) << "no second to wait";
    EXPECT_FALSE(fonts.update(0.2, 1));
    i18n::set_language(Locale::English);
    EXPECT_TRUE(fonts.update(0.3, 1)) << "and back";
    ASSERT_TRUE(fonts.update(0.4, 2));
    ImFont* f = body(fonts);
    // At 2 pixels per point the 13 point font is baked at 13 × 2 = 26 pixels, while points_of
    // still gives 13, so the layout keeps its size and only the sharpness changes.
    EXPECT_FLOAT_EQ(f->FontSize, 26) << "baked at the pixel size";
    EXPECT_FLOAT_EQ(kit::points_of(f), 13) << "drawn at the point size";
    EXPECT_EQ(fonts.builds(), 4u);
}

// find falls back in two ways: an unlisted size goes to the nearest one baked (12.2 to 12, 40 to
// 16, 6 to 11), and an unknown family becomes the proportional one at the size asked for.
TEST_F(Installing, TextFindsTheInstalledFontOfItsFamilyAndSize) {
    FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    ASSERT_TRUE(fonts.update(0, 1));
    const kit::InstalledFonts& f = fonts.installed();
    struct Case {
        const char* name;
        std::string_view family;
        float size;
        std::string_view found_family;
        float found_size;
    };
    const Case cases[] = {
        {"exact", PROPORTIONAL, 13, PROPORTIONAL, 13},
        {"between_sizes_nearest", SEMIBOLD_FAMILY, 12.2f, SEMIBOLD_FAMILY, 12},
        {"above_all", MONOSPACE, 40, MONOSPACE, 16},
        {"below_all", PROPORTIONAL, 6, PROPORTIONAL, 11},
        {"unknown_family_proportional", "Fancy", 14, PROPORTIONAL, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fonts are compared by pointer, so the fallback must return the very same installed font
        // and not an equal one.
        EXPECT_EQ(f.find(c.family, c.size), f.find(c.found_family, c.found_size));
    }
    kit::Context ctx;
    const kit::Galley g = kit::Galley::layout("Heading", text_style(ctx, TextStyle::Heading));
    EXPECT_EQ(g.font(), f.find(SEMIBOLD_FAMILY, 16));
    EXPECT_FLOAT_EQ(g.font_size(), 16);
    // A style that names no family gets the proportional one.
    const kit::Galley small = kit::Galley::layout("small", {.size = 11.5f});
    EXPECT_EQ(small.font(), f.find(PROPORTIONAL, 11.5f));
}

// The language names are written in their own scripts, so a German interface still needs Chinese,
// Japanese, Georgian and Cyrillic characters.
TEST(CharactersFor, EveryLanguagesOwnNameOnTopOfTheBaseSet) {
    const std::vector<char32_t> chars = characters_for(Locale::German);
    for (const char32_t c : {U'A', U'ß', U'—', U'…', U'中', U'日', U'ქ', U'Ч'})
        EXPECT_TRUE(std::ranges::binary_search(chars, c)) << static_cast<unsigned>(c);
    EXPECT_TRUE(std::ranges::is_sorted(chars));
    // In a sorted list equal characters are neighbours, so finding no equal pair proves there are
    // no duplicates.
    EXPECT_EQ(std::ranges::adjacent_find(chars), chars.end());
}

}  // namespace
}  // namespace zorva::ui::theme
