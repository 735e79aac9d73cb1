// The small shared widgets driven by scripted frames in a hidden window: what they return,
// what they register, and how they look in the four themes against reference pictures.
#include "zorva/ui/widgets/widgets.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "reference_picture.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/theme/theme.h"
#include "fixtures/shared_glyphs.h"

namespace zorva::ui::widgets::widgets_window_test {
namespace {

using kit::Color32;
using kit::Context;
using kit::Rect;
using kit::Ui;
using kit::testing::Step;
using kit::testing::move;
using kit::testing::press;
using kit::testing::release;
using theme::ThemeKind;

// The header and eye positions, the panel probes and the size of the reference pictures are worked
// out from these two, so a change here asks for new references.
constexpr int WIDTH = 480, HEIGHT = 560;

// Runs `steps` in a WIDTH × HEIGHT window; each frame's registry is taken at its end.
std::vector<raster::Rgba8Image> run(const std::vector<Step>& steps, Context& ctx, std::vector<Registry>& registries,
                                    const std::function<void(Ui&, std::size_t)>& draw,
                                    std::function<void(const shell::Frame&)> logic = {}) {
    // The two results differ in length: registries gains one entry per drawn step, while pictures
    // come back only for the steps whose third member is true. A test that only looks at
    // registries therefore asks for no pictures.
    kit::testing::Options options;
    options.width = WIDTH;
    options.height = HEIGHT;
    options.logic = std::move(logic);
    // The registry is taken after the draw, once the step's widgets have registered, and taking it
    // in every step keeps the entries of one frame apart from those of the next.
    const auto ran = kit::testing::run(options, steps, ctx, [&](Ui& ui, std::size_t step) {
        draw(ui, step);
        registries.push_back(take_registry(ui.ctx()));
    });
    // A failed run is recorded without stopping the test, and an empty list is returned, so a
    // caller must check the number of frames before it indexes them.
    EXPECT_TRUE(ran) << (ran ? "" : ran.error());
    return ran ? *ran : std::vector<raster::Rgba8Image>{};
}

// The pointer arrives a frame before the press, and press and release come in frames of their own.
// The empty fourth step draws once more after the click, so the last registry shows the widgets at
// rest under the pointer.
std::vector<Step> click_at(float x, float y) {
    return {{{move(x, y)}}, {{press(x, y)}}, {{release(x, y)}}, {{}}};
}

// The header is the window's first row: 52 high, the eye's square centred 34 from the right.
constexpr float EYE_X = WIDTH - 34, HEADER_Y = 26;

// The eye argument has three states: none means the section has no eye at all, false means hidden
// and keeps the eye in view, true means shown and brings the eye out only while the pointer is
// over the header.
TEST(SectionHeader, TheEyeShowsWhenHiddenOrHovered) {
    struct Case {
        const char* name;
        std::optional<bool> eye;
        kit::Pos2 pointer;
        bool eye_shown;
    };
    const Case cases[] = {
        {"hidden_pointer_elsewhere", false, {200, 400}, true},
        {"shown_pointer_elsewhere", true, {200, 400}, false},
        {"shown_pointer_over_header", true, {100, HEADER_Y}, true},
        {"shown_pointer_over_eye", true, {EYE_X, HEADER_Y}, true},
        {"no_eye_pointer_over_header", std::nullopt, {100, HEADER_Y}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        std::vector<Registry> registries;
        // The pointer moves in the first step and rests in the second; only the second step's
        // registry is judged.
        run({{{move(c.pointer.x, c.pointer.y)}}, {{}}}, ctx, registries,
            [&](Ui& ui, std::size_t) { section_header(ui, "light", "Light", true, c.eye); });
        ASSERT_EQ(registries.size(), 2u);
        const Registry& last = registries.back();
        ASSERT_NE(find(last, "section:light"), nullptr);
        EXPECT_EQ(find(last, "section:light")->rect, (Rect{{0, 0}, {WIDTH, 52}}));
        const RegistryEntry* eye = find(last, "sectionEye:light");
        EXPECT_EQ(eye != nullptr, c.eye_shown);
        // The square runs from 437 to 455 across and from 17 to 35 down: 9 to each side of (446,
        // 26).
        if (eye) EXPECT_EQ(eye->rect, Rect::from_center_size({EYE_X, HEADER_Y}, {18, 18}));
    }
}

// The header returns the state asked for and not the present one: a click on the eye of a shown
// section gives false. The click must not count as one on the header too, or hiding a section
// would also fold it.
TEST(SectionHeader, AClickOnTheEyeAsksForTheOppositeAndLeavesTheHeaderAlone) {
    struct Case {
        const char* name;
        std::optional<bool> eye;
        kit::Pos2 at;
        std::optional<bool> asked;
        bool header_clicked;
    };
    const Case cases[] = {
        {"shown_eye_hides", true, {EYE_X, HEADER_Y}, false, false},
        {"hidden_eye_shows", false, {EYE_X, HEADER_Y}, true, false},
        {"header_click_folds", true, {100, HEADER_Y}, std::nullopt, true},
        {"no_eye_where_it_would_be", std::nullopt, {EYE_X, HEADER_Y}, std::nullopt, true},
    };
    // The eye passed in stays the same through all four steps, so the test sees the request itself
    // and not the effect of carrying it out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        std::vector<Registry> registries;
        std::optional<bool> asked;
        bool header_clicked = false;
        run(click_at(c.at.x, c.at.y), ctx, registries, [&](Ui& ui, std::size_t) {
            const SectionHeader h = section_header(ui, "light", "Light", true, c.eye);
            // The click is reported in one frame of the four, so the request is kept only when
            // there is one; a plain assignment would let a later frame wipe it out. The header's
            // click is gathered with an or for the same reason.
            if (h.eye) asked = h.eye;
            header_clicked |= h.response.clicked();
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(header_clicked, c.header_clicked);
    }
}

// A click on the star that equals the rating gives 0, and a click on another star gives that
// star's number. No value at all means no click, which is why 0 and none are told apart.
TEST(Stars, ClickSetsOrClearsAndHoverOnlyPreviews) {
    constexpr float CELL = 40;
    // Stars count from 1 and their cells touch, so the fourth one's centre is 3.5 * 40 = 140.
    const auto star_x = [](int k) { return (static_cast<float>(k) - 0.5f) * CELL; };
    struct Case {
        const char* name;
        std::uint8_t rating;
        int star;
        std::optional<std::uint8_t> want;
    };
    const Case cases[] = {
        {"fourth_of_four_clears", 4, 4, 0},
        {"fourth_of_two_sets_four", 2, 4, 4},
        {"first_of_none_sets_one", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Context ctx;
        std::vector<Registry> registries;
        std::optional<std::uint8_t> got;
        run(click_at(star_x(c.star), CELL / 2), ctx, registries, [&](Ui& ui, std::size_t) {
            if (const auto r = stars(ui, "rating", c.rating, CELL)) got = r;
        });
        EXPECT_EQ(got, c.want);
        for (int k = 1; k <= 5; ++k) {
            const RegistryEntry* e = find(registries.back(), "star:rating:" + std::to_string(k));
            ASSERT_NE(e, nullptr) << k;
            // The cells leave no gap between them: the third star covers x 80 to 120.
            EXPECT_EQ(e->rect, Rect::from_min_size({(k - 1) * CELL, 0}, {CELL, CELL}));
        }
    }

    // Hovering the fourth star fills four without a change of rating; the centre of a filled
    // star is lit, that of an empty one is not.
    Context ctx;
    std::vector<Registry> registries;
    std::vector<std::optional<std::uint8_t>> returned;
    // The first picture has the pointer at (300, 300), clear of the row, which ends at x 200 and y
    // 40. The second has it on the fourth star, with no press in either.
    const auto frames = run({{{move(300, 300)}, 0, true}, {{move(star_x(4), CELL / 2)}, 0, true}}, ctx, registries,
                            [&](Ui& ui, std::size_t) { returned.push_back(stars(ui, "rating", 2, CELL)); });
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(returned, (std::vector<std::optional<std::uint8_t>>{std::nullopt, std::nullopt}));
    const auto lit = [&](const raster::Rgba8Image& f, int k) {
        // One pixel at the star's centre decides, by its green value: above 150 counts as filled.
        return f.at(static_cast<std::size_t>(star_x(k)), static_cast<std::size_t>(CELL / 2)).g > 150;
    };
    const bool at_rest[] = {lit(frames[0], 1), lit(frames[0], 2), lit(frames[0], 3), lit(frames[0], 4),
                            lit(frames[0], 5)};
    const bool hovered[] = {lit(frames[1], 1), lit(frames[1], 2), lit(frames[1], 3), lit(frames[1], 4),
                            lit(frames[1], 5)};
    // A rating of 2 lights two stars at rest; with the pointer on the fourth, four are lit
    // although the rating passed in is still 2.
    EXPECT_EQ(std::vector<bool>(std::begin(at_rest), std::end(at_rest)), (std::vector<bool>{1, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<bool>(std::begin(hovered), std::end(hovered)), (std::vector<bool>{1, 1, 1, 1, 0}));
}

// The last argument is the number of options in a row. Five options at two a row make rows of two,
// two and one, and the lone option keeps the width of the others instead of filling its row.
TEST(Segmented, RowsOfGivenCountAndAMinimumCellWidth) {
    const SegmentedOption five[] = {{"Auto", "auto"}, {"Day", "day"}, {"Cloud", "cloud"}, {"Shade", "shade"},
                                    {"Flash", "flash"}};
    Context ctx;
    std::vector<Registry> registries;
    std::optional<std::size_t> clicked;
    // The third row's only option sits at y 56 to 80 (two rows of 24 and two gaps of 4).
    run(click_at(50, 68), ctx, registries, [&](Ui& ui, std::size_t) {
        ui.child_at(Rect{{0, 0}, {200, 200}}, kit::Direction::TopDown, [&](Ui& area) {
            area.set_spacing({4, 4});
            // The index counts through all the rows from 0, so the only option of the third row is
            // 4.
            if (const auto i = segmented(area, "wb", five, 0, 2)) clicked = i;
        });
    });
    EXPECT_EQ(clicked, 4u);
    const Registry& r = registries.back();
    const char* ids[] = {"auto", "day", "cloud", "shade", "flash"};
    // Two cells and one gap of 4 share the 200 points: (200 - 4) / 2 = 98 each. The rows start 28
    // apart, which is a height of 24 and a gap of 4.
    const Rect want[] = {{{0, 0}, {98, 24}}, {{102, 0}, {200, 24}}, {{0, 28}, {98, 52}},
                         {{102, 28}, {200, 52}}, {{0, 56}, {98, 80}}};
    for (std::size_t i = 0; i < 5; ++i) {
        const RegistryEntry* e = find(r, std::string("button:wb-") + ids[i]);
        ASSERT_NE(e, nullptr) << ids[i];
        EXPECT_EQ(e->rect, want[i]) << ids[i];
    }

    Context narrow_ctx;
    std::vector<Registry> narrow;
    const SegmentedOption three[] = {{"A", "a"}, {"B", "b"}, {"C", "c"}};
    run({{{}}}, narrow_ctx, narrow, [&](Ui& ui, std::size_t) {
        // Three cells in 60 points with two gaps of 4 would get 52 / 3 = 17.33 each, so the least
        // width of 24 takes over.
        ui.child_at(Rect{{0, 0}, {60, 100}}, kit::Direction::TopDown, [&](Ui& area) {
            segmented(area, "n", three, std::nullopt, 3);
            // A count of 0 must not reach the division of the width; it is taken as one option a
            // row, so each gets the full 60.
            segmented(area, "zero", three, std::nullopt, 0);
        });
    });
    for (const char* id : {"a", "b", "c"}) {
        const RegistryEntry* e = find(narrow.back(), std::string("button:n-") + id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->rect.width(), 24) << "the minimum, not 17.33";
    }
    const RegistryEntry* a = find(narrow.back(), "button:zero-a");
    const RegistryEntry* b = find(narrow.back(), "button:zero-b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->rect.width(), 60) << "no count means one per row";
    EXPECT_GT(b->rect.min.y, a->rect.min.y);
}

// ---- the gallery -----------------------------------------------------------------------

const SegmentedOption MODES[] = {{"Auto", "auto"}, {"Daylight", "day"}, {"Cloudy", "cloud"}, {"Shade", "shade"},
                                 {"Flash", "flash"}};

// The heights of what comes before the stars are counted again in star_y in the test below. A
// widget added, removed or moved above them shifts the row, and the hover would then miss the
// fourth star.
void gallery(Ui& ui, ThemeKind kind) {
    Context& ctx = ui.ctx();
    // The theme is applied only when it differs, and before the tokens are read, so the very first
    // frame already paints in the colours of the wanted kind.
    if (theme::kind(ctx) != kind) theme::apply_kind(ctx, kind);
    const theme::Tokens t = theme::tokens(ctx);
    // Painted first, since it would cover the widgets otherwise; the colour probe in the bottom
    // right corner reads this fill.
    ui.painter().rect_filled(ui.max_rect(), 0, t.panel);
    section_header(ui, "light", "Light", true, true);
    section_header(ui, "color", "Color", false, true);
    section_header(ui, "detail", "Detail", false, false);
    flyout_row(ui, "crop", "Crop", icons::Icon::Crop, false);
    flyout_row(ui, "mask", "Masking", icons::Icon::Masking, true);
    // The area is given a fixed height of 84 for its three rows of options, and that height is
    // what star_y counts.
    ui.child_at(Rect::from_min_size(ui.cursor(), {240, 84}), kit::Direction::TopDown,
                [&](Ui& area) { segmented(area, "wb", MODES, 1, 2); });
    stars(ui, "rating", 2, 24);
    divider(ui);
    // The text is longer than the 150 points it gets, so the picture shows how a line is cut.
    // Exactly the cut line's height is then set aside for it.
    const kit::Galley cut = one_line("A caption far too long for its narrow place", {}, 150);
    const Rect line = ui.allocate_space({150, cut.size().y});
    ui.painter().galley(line.min, cut, t.text);
    ui.horizontal_wrapped([&](Ui& row) {
        // The languages' own names bring letters beyond the English captions into the picture, so
        // a glyph missing from the fonts changes it.
        for (const i18n::Locale l : i18n::Locale::ALL) row.label(l.native_name(), t.text);
    });
}

// The name serves twice, as the test's suffix and as the end of the reference file's name, so
// renaming a case also means renaming its picture.
struct GalleryCase {
    const char* name;
    ThemeKind kind;
};

class Gallery : public ::testing::TestWithParam<GalleryCase> {};

TEST_P(Gallery, MatchesItsReferenceWithExactTokenColours) {
    const GalleryCase& c = GetParam();
    Context ctx;
    std::vector<Registry> registries;
    // In the UI's own fonts, as the application installs them.
    theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS, nullptr, testing_support::shared_glyphs());
    i18n::set_language(i18n::Locale::English);
    // Two looks side by side: the first header hovered, then the fourth star previewing.
    const float star_y = 3 * 52 + 2 * 40 + 84 + 6 * 4 + 12;
    // Four steps, two pictures: the second and fourth steps are read back, after the pointer has
    // moved in the step before. The star's height is 156 for the headers, 80 for the flyout rows,
    // 84 for the options, 24 for six gaps and 12 for half a star, together 356; x 84 is 3.5 cells
    // of 24, the fourth star.
    const auto frames = run({{{move(100, HEADER_Y)}}, {{}, 0.1, true}, {{move(84, star_y)}}, {{}, 0.3, true}}, ctx,
                            registries, [&](Ui& ui, std::size_t) { gallery(ui, c.kind); },
                            [&](const shell::Frame& frame) {
                                // The installer is given the frame's time and pixel density, and
                                // the shell is told only when the update reports a change.
                                if (fonts.update(frame.time, frame.pixels_per_point)) shell::fonts_changed();
                            });
    ASSERT_EQ(frames.size(), 2u);
    const theme::Tokens t = theme::Tokens::for_kind(c.kind);
    const auto rgb = [](const raster::Rgba8& p) { return Color32{p.r, p.g, p.b, 255}; };
    // Token colours reach the window unchanged: no sRGB conversion on the way.
    EXPECT_EQ(rgb(frames[0].at(WIDTH - 4, HEIGHT - 4)), t.panel);
    // A spot near the header's corner, clear of its text. The hover colour is the panel's scaled
    // by 1.06, and it must be gone in the second picture, where the pointer is on the stars.
    EXPECT_EQ(rgb(frames[0].at(4, 4)), theme::scaled(t.panel, 1.06f)) << "hovered header";
    EXPECT_EQ(rgb(frames[1].at(4, 4)), t.panel) << "header at rest";
    EXPECT_EQ(rgb(frames[1].at(4, 52 + 4)), t.panel);

    zorva_test::Rgba8Picture got{2 * WIDTH, HEIGHT, std::vector<std::uint8_t>(2 * WIDTH * HEIGHT * 4)};
    for (std::size_t f = 0; f < 2; ++f)
        for (std::size_t y = 0; y < HEIGHT; ++y)
            for (std::size_t x = 0; x < WIDTH; ++x) {
                const raster::Rgba8& p = frames[f].at(x, y);
                // The second picture goes to the right of the first, in rows twice as wide. Its
                // first pixel in row 1 is number 960 + 480 = 1440 and starts at byte 5760.
                std::uint8_t* o = &got.rgba[(y * 2 * WIDTH + f * WIDTH + x) * 4];
                o[0] = p.r, o[1] = p.g, o[2] = p.b, o[3] = 255;
            }
    zorva_test::expect_matches_reference(
        std::filesystem::path(ZORVA_TEST_DIR) / "data" / (std::string("widgets-") + c.name + ".png"), got);

    // Every widget of the gallery is found by its name.
    const Registry& r = registries.back();
    // These names come from the last step, with the pointer on the stars. The eye of "detail" is
    // there without a hover because that section is passed as hidden.
    for (const char* name : {"section:light", "section:color", "sectionEye:detail", "section:detail",
                             "flyout:crop", "flyout:mask", "button:wb-auto", "button:wb-flash", "star:rating:1",
                             "star:rating:5"})
        EXPECT_NE(find(r, name), nullptr) << name;
    EXPECT_EQ(find(r, "sectionEye:color"), nullptr) << "a shown section's eye only on hover";
}

INSTANTIATE_TEST_SUITE_P(Themes, Gallery,
                         ::testing::Values(GalleryCase{"charcoal", ThemeKind::Charcoal},
                                           GalleryCase{"midnight", ThemeKind::Midnight},
                                           GalleryCase{"silver", ThemeKind::Silver},
                                           GalleryCase{"paper", ThemeKind::Paper}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorva::ui::widgets::widgets_window_test
