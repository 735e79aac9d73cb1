// The UI fonts in a real window: a character drawn that the atlas lacks shows the toolkit's
// fallback glyph until the next rebuild (a second later at most), then its own glyph.
#include <gtest/gtest.h>

#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::theme::fonts_window_test {
namespace {

using kit::testing::Step;

// The pixels of a box of the frame, and how much ink (brightness) they hold.
std::vector<std::uint8_t> box(const raster::Rgba8Image& frame, std::size_t x0, std::size_t y0) {
    std::vector<std::uint8_t> out;
    for (std::size_t y = y0; y < y0 + 24; ++y)
        for (std::size_t x = x0; x < x0 + 24; ++x) out.push_back(frame.at(x, y).g);
    return out;
}
int ink(const std::vector<std::uint8_t>& pixels) {
    int sum = 0;
    for (const auto v : pixels) sum += v;
    return sum;
}

TEST(InstalledFonts, ACharacterOutsideTheAtlasShowsAfterOneRebuild) {
    i18n::set_language(i18n::Locale::English);
    FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    kit::Context ctx;
    kit::testing::Options options;
    options.width = 120;
    options.height = 60;
    options.clear = {0, 0, 0, 1};
    options.logic = [&](const shell::Frame& frame) {
        if (fonts.update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
    };
    std::vector<std::size_t> builds;
    const auto frames = kit::testing::run(
        options, {{{}, 0.01, true}, {{}, 0.5, true}, {{}, 1.01, true}}, ctx, [&](kit::Ui& ui, std::size_t) {
            builds.push_back(fonts.builds());
            const kit::Color32 white{255, 255, 255, 255};
            ui.painter().galley({10, 10}, kit::Galley::layout("?", {.size = 16}), white);
            ui.painter().galley({50, 10}, kit::Galley::layout("写", {.size = 16}), white);
        });
    ASSERT_TRUE(frames) << frames.error();
    ASSERT_EQ(frames->size(), 3u);
    EXPECT_EQ(builds, (std::vector<std::size_t>{1, 1, 2})) << "one rebuild, a second after the first build";
    for (std::size_t f = 0; f < 2; ++f)
        EXPECT_EQ(box((*frames)[f], 8, 6), box((*frames)[f], 48, 6)) << "the fallback glyph in frame " << f;
    const auto question = box((*frames)[2], 8, 6), kanji = box((*frames)[2], 48, 6);
    EXPECT_EQ(question, box((*frames)[0], 8, 6)) << "the rebuilt atlas reached the renderer";
    EXPECT_NE(question, kanji);
    EXPECT_GT(ink(kanji), 2 * ink(question)) << "the kanji's many strokes";
}

}  // namespace
}  // namespace zorva::ui::theme::fonts_window_test
