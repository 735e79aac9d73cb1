// The Appearance section drawn alone: the miniature's geometry and colours, the cards stacked
// or side by side, the mode and variant choices, the favourite stars, and a system that turns
// light moving "In Use" without a click.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "fixtures/alone_frames.h"
#include "fixtures/demo_app.h"
#include "zorva/ui/panels/settings/appearance.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

using kit::Color32;
using kit::Pos2;
using kit::Rect;
using panels::settings::PreviewShape;
using testing_support::Alone;
namespace settings = panels::settings;
using Kind = PreviewShape::Kind;

// The casts keep the low eight bits of each shift, so 0x6f8fb4 becomes 111, 143, 180. The alpha is
// always full, and translucent colours are written out by hand.
constexpr Color32 rgb(std::uint32_t v) {
    return Color32{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

// Positions are computed in float, so they are compared within a thousandth of a point. Colours
// are compared exactly.
bool near(float a, float b) { return std::abs(a - b) < 1e-3f; }
bool same_rect(Rect a, Rect b) {
    return near(a.min.x, b.min.x) && near(a.min.y, b.min.y) && near(a.max.x, b.max.x) && near(a.max.y, b.max.y);
}

// The first shape of `kind` over `rect` (or at `centre`) and its index, else -1.
int find_shape(const std::vector<PreviewShape>& shapes, Kind kind, Rect rect, float radius, Color32 colour) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const PreviewShape& s = shapes[i];
        if (s.kind != kind || !near(s.radius, radius) || !(s.colour == colour)) continue;
        // A circle has its centre in `points[0]` and no use for `rect` here, so the centre is
        // turned into an empty rectangle. Callers pass the same point as both corners to find one.
        if (kind == Kind::Circle ? same_rect({s.points[0], s.points[0]}, rect) : same_rect(s.rect, rect))
            return static_cast<int>(i);
    }
    return -1;
}

Rect r(float x0, float y0, float x1, float y1) { return Rect{{x0, y0}, {x1, y1}}; }

// The height grows with the width up to 130: 231 gives 129, 232 reaches the cap and 240 stays
// there. Results are whole numbers, which is why they are compared exactly, and a width of zero
// gives zero.
TEST(ThemePreview, HeightIsCappedAndRounded) {
    const std::pair<float, float> cases[] = {{240, 130}, {232, 130}, {231, 129}, {120, 67}, {100, 56}, {0, 0}};
    for (const auto& [width, height] : cases) EXPECT_EQ(settings::preview_height(width), height) << width;
}

// Charcoal at 240 × 130 from the origin: every shape of the miniature's recipe at its place
// in its token colour, in painting order.
TEST(ThemePreview, CharcoalAt240HasEveryShapeInPlace) {
    const auto shapes = settings::preview_shapes(theme::ThemeKind::Charcoal, r(0, 0, 240, 130));
    // `t` and `p` are the left edges of the tool strip and the right panel, and `hb` is the bottom
    // of the histogram box. Thumbnails begin 3 below `fy` and end 3 above the bottom bar at 118.
    const float t = 228, p = 163, hb = 31, fy = 100;
    struct Want {
        const char* what;
        Kind kind;
        Rect rect;
        float radius;
        std::uint32_t colour;
    };
    // The order of this list matters: each entry must be found at a later index in the shapes than
    // the one before it. A new entry belongs where its shape is painted.
    const std::vector<Want> wants{
        {"background", Kind::Fill, r(0, 0, 240, 130), 3, 0x1c1c1c},
        {"top bar", Kind::Fill, r(0, 0, 240, 13), 0, 0x2d2d2d},
        {"first window button", Kind::Fill, r(6, 4.5f, 10, 8.5f), 1, 0x9a9a9a},
        {"third window button", Kind::Fill, r(20, 4.5f, 24, 8.5f), 1, 0x9a9a9a},
        {"search field", Kind::Fill, r(79.2f, 2.5f, 160.8f, 10.5f), 2, 0x222222},
        {"search border", Kind::Outline, r(79.2f, 2.5f, 160.8f, 10.5f), 2, 0x3c3c3c},
        {"search placeholder", Kind::Fill, r(111, 5.5f, 129, 7.5f), 1, 0x8e8e8e},
        {"last top-right square", Kind::Fill, r(203, 4.5f, 207, 8.5f), 2, 0x9a9a9a},
        {"bottom bar", Kind::Fill, r(0, 118, 240, 130), 0, 0x2d2d2d},
        {"bottom square", Kind::Fill, r(13, 122, 17, 126), 1, 0x9a9a9a},
        {"zoom pill", Kind::Fill, r(118, 120.5f, 148, 127.5f), 3, 0x242424},
        {"zoom pill border", Kind::Outline, r(118, 120.5f, 148, 127.5f), 3, 0x4c4c4c},
        {"tool strip", Kind::Fill, r(t, 13, 240, 118), 0, 0x2d2d2d},
        {"selected tool", Kind::Fill, r(t + 1.5f, 15.5f, t + 10.5f, 24.5f), 2, 0x3f3f3f},
        {"first tool", Kind::Outline, r(t + 3, 17, t + 9, 23), 1, 0xe2e2e2},
        {"fifth tool", Kind::Outline, r(t + 3, 53, t + 9, 59), 1, 0x9a9a9a},
        {"right panel", Kind::Fill, r(p, 13, t, 118), 0, 0x2d2d2d},
        {"histogram box", Kind::Fill, r(p + 4, 17, t - 4, hb), 1, 0x232323},
        {"panel title", Kind::Fill, r(p + 5, hb + 7, p + 19, hb + 9), 1, 0xe2e2e2},
        {"first slider label", Kind::Fill, r(p + 5, 44, p + 17, 46), 1, 0xbcbcbc},
        {"last slider value", Kind::Fill, r(t - 10, 94, t - 5, 96), 1, 0x8e8e8e},
        {"first thumbnail", Kind::Fill, r(4, fy + 3, 19, fy + 15), 0, 0x1c1c1c},
        {"selected thumbnail", Kind::Fill, r(21, fy + 3, 36, fy + 15), 0, 0x2d2d2d},
        {"selected picture outline", Kind::Outline, r(23.5f, fy + 5.5f, 33.5f, fy + 12.5f), 0, 0xf0f0f0},
        {"last thumbnail picture", Kind::Fill, r(74.5f, fy + 5.5f, 84.5f, fy + 12.5f), 0, 0x8f808f},
    };
    // Starts below the first index, so the background at 0 passes the order check.
    int last = -1;
    for (const Want& w : wants) {
        const int at = find_shape(shapes, w.kind, w.rect, w.radius, rgb(w.colour));
        EXPECT_GE(at, 0) << w.what;
        EXPECT_GT(at, last) << w.what << " painted in order";
        // A missing shape has index -1 and does not move `last`, so the entries after it are still
        // checked against the last one found.
        if (at >= 0) last = at;
    }
    // Dots of the page indicator, the knobs on their tracks.
    for (float dx : {-30.0f, -25.0f, -20.0f, -15.0f, -10.0f})
        EXPECT_GE(find_shape(shapes, Kind::Circle, r(120 + dx, 124, 120 + dx, 124), 1.4f, rgb(0xd8d8d8)), 0) << dx;
    const float knobs[] = {0.55f, 0.62f, 0.35f, 0.70f, 0.60f, 0.45f};
    for (int i = 0; i < 6; ++i) {
        // The track runs from p + 5 to t - 5, so 55 points from 168 to 223. The first knob at 0.55
        // sits at x = 198.25 and y = 49, and each further row is 10 lower.
        const float x = p + 5 + (t - p - 10) * knobs[i], y = 44 + 10.0f * static_cast<float>(i) + 5;
        EXPECT_GE(find_shape(shapes, Kind::Circle, r(x, y, x, y), 1.8f, rgb(0xa0a0a0)), 0) << "knob " << i;
    }
    // The histogram: bars at half strength under a 12-point curve.
    const Color32 half{45, 45, 45, 128};
    // The box is 57 wide from x = 167, and this bar takes its third ninth, from about 179.67 to
    // 186. At 0.7 of 14 points it is 9.8 high, so its top lies at 21.2.
    EXPECT_GE(find_shape(shapes, Kind::Fill, r(p + 4 + 57.0f * 2 / 9, hb - 14 * 0.7f, p + 4 + 57.0f * 3 / 9, hb), 0, half), 0)
        << "the bar right of the peak rises to the lower of its two points";
    // The number of points is what tells the curve from other lines.
    const auto curve = std::ranges::find_if(shapes, [&](const PreviewShape& s) {
        return s.kind == Kind::Line && s.points.size() == 12;
    });
    ASSERT_NE(curve, shapes.end());
    EXPECT_TRUE(curve->colour == rgb(0x8e8e8e));
    EXPECT_TRUE(near(curve->points[3].y, hb - 14 * 0.9f));
    EXPECT_TRUE(near(curve->points[11].x, t - 4));
    // The photo: 0.62 of the area's width, centred, with two mountains over the ground.
    const float pw = 0.62f * p, left = (p - pw) / 2, ph = fy - 21, top = 17;
    EXPECT_GE(find_shape(shapes, Kind::Fill, r(left, top, left + pw, top + ph), 0, rgb(0x6f8fb4)), 0);
    EXPECT_GE(find_shape(shapes, Kind::Fill, r(left, top + 0.62f * ph, left + pw, top + ph), 0, rgb(0x3d5a3a)), 0);
    const auto peak = std::ranges::find_if(shapes, [&](const PreviewShape& s) {
        return s.kind == Kind::Triangle && s.colour == rgb(0x5a6372);
    });
    ASSERT_NE(peak, shapes.end());
    EXPECT_TRUE(near(peak->points[1].x, left + 0.68f * pw) && near(peak->points[1].y, top + 0.2f * ph));
}

// Slider rows and thumbnails stop at the first that does not fit.
TEST(ThemePreview, NarrowPreviewsDrawFewerRowsAndThumbnails) {
    // Each width gets the height preview_height allows, 130 for 240 and 67 for 120, so both the
    // room for rows and the room for thumbnails shrink. Knobs are counted by their colour, and the
    // fourth and fifth thumbnail pictures differ in colour, so each can be counted alone.
    const auto count = [](float width, Color32 colour, Kind kind) {
        const auto shapes = settings::preview_shapes(theme::ThemeKind::Charcoal, r(0, 0, width, settings::preview_height(width)));
        return std::ranges::count_if(shapes, [&](const PreviewShape& s) { return s.kind == kind && s.colour == colour; });
    };
    EXPECT_EQ(count(240, rgb(0xa0a0a0), Kind::Circle), 6);
    EXPECT_EQ(count(120, rgb(0xa0a0a0), Kind::Circle), 1) << "67 high: one slider row";
    EXPECT_EQ(count(240, rgb(0x8f808f), Kind::Fill), 1);
    EXPECT_EQ(count(120, rgb(0x87808f), Kind::Fill), 1) << "the fourth thumbnail fits";
    EXPECT_EQ(count(120, rgb(0x8f808f), Kind::Fill), 0) << "the fifth does not";
}

TEST(ThemePreview, EachKindTakesItsOwnTokens) {
    for (const theme::ThemeKind kind : theme::ALL_KINDS) {
        const theme::Tokens tk = theme::Tokens::for_kind(kind);
        // The area starts at (10, 20) but is still 240 × 130. The first two shapes are the
        // background and the top bar, which take their colours from the tokens of the kind asked
        // for.
        const auto shapes = settings::preview_shapes(kind, r(10, 20, 250, 150));
        EXPECT_TRUE(shapes.front().colour == tk.panel_dark) << static_cast<int>(kind);
        EXPECT_TRUE(shapes[1].colour == tk.panel);
    }
}

// Draws the section in a column of exactly `width` points with a system appearance the test
// controls. The window is 40 points wider, and the column starts at (10, 10), which leaves a
// margin where the pointer touches no row.
struct Section {
    Alone alone;
    ZorvaApp app = testing_support::demo_app();
    float width;
    std::optional<bool> system_dark;  // what the injected appearance service answers

    explicit Section(float w, std::optional<bool> dark = std::nullopt) : alone(w + 40, 900), width(w), system_dark(dark) {
        // The service reads the field whenever it is called, so a test can change `system_dark`
        // between frames. It holds `this`, so a Section must stay where it was built.
        app.services().dark_appearance = [this] { return system_dark; };
    }
    void frame(std::vector<shell::Event> events = {}) {
        alone.frame(app, [&](kit::Ui& ui) {
            ui.child_at(Rect{{10, 10}, {10 + width, 890}}, kit::Direction::TopDown, [&](kit::Ui& column) {
                settings::appearance(app, column, theme::tokens(column.ctx()));
            });
        }, std::move(events));
    }
    // A missing name is recorded as a failure, and an empty entry is returned so that the
    // reference is valid and the test can run on. The entry is static because the reference
    // outlives the call.
    const widgets::RegistryEntry& at(std::string_view name) {
        const auto* found = alone.find(name);
        EXPECT_TRUE(found) << name;
        static const widgets::RegistryEntry none{};
        return found ? *found : none;
    }
    // The first event gets a frame to itself and the other two share the next. The last frame has
    // no events and draws the section with the changed settings, so positions read afterwards are
    // up to date.
    void click(std::string_view name) {
        const auto events = Alone::click_on(at(name));
        frame({events[0]});
        frame({events[1], events[2]});
        frame();
    }
    void hover(std::string_view name) { frame(Alone::hover_on(at(name))); }
    // The card "In Use" is drawn on: true for the light one (drawn first, so left or above).
    std::optional<bool> in_use_is_light() {
        // The label is the only evidence of which card is in use, so its position is compared with
        // the first row of the dark card. Without a label the result is nullopt, which equals
        // neither true nor false in the tests.
        const kit::WidgetInfo* label = app.kit().widget("In Use");
        if (!label) return std::nullopt;
        const Rect light = at("radio:theme-silver").rect, dark = at("radio:theme-charcoal").rect;
        // Cards one above the other share their left edge, which decides whether to compare
        // heights or sides.
        const bool stacked = near(light.min.x, dark.min.x);
        // The margins of 40 and 20 let a label that sits a little above or left of the dark card's
        // row still count as part of that card.
        return stacked ? label->rect.min.y < dark.min.y - 40 : label->rect.min.x < dark.min.x - 20;
    }
};

// The limit belongs to the wide layout: at 440 the cards are already side by side, at 439 they are
// stacked.
TEST(AppearanceSection, CardsStackBelow440) {
    for (const float width : {439.0f, 440.0f}) {
        SCOPED_TRACE(width);
        Section s(width);
        s.frame();
        const Rect silver = s.at("radio:theme-silver").rect, charcoal = s.at("radio:theme-charcoal").rect;
        if (width < 440) {
            EXPECT_TRUE(near(silver.min.x, charcoal.min.x));
            EXPECT_GT(charcoal.min.y, silver.min.y + 100) << "the dark card below the light one";
        } else {
            EXPECT_TRUE(near(silver.min.y, charcoal.min.y));
            EXPECT_TRUE(near(charcoal.min.x - silver.min.x, 226)) << "floor((440 - 12) / 2) and 12 apart";
        }
    }
}

// A row's star ends the card's content: 240 points at most, 120 at least.
TEST(AppearanceSection, CardContentIsClampedTo120Through240) {
    // Between the limits the content is 18 narrower than the section, so 200 gives 182. At 100
    // that would be 82 and is raised to 120, and at 439 it would be 421 and is held at 240.
    for (const auto& [width, content] : {std::pair{439.0f, 240.0f}, {100.0f, 120.0f}, {200.0f, 182.0f}}) {
        SCOPED_TRACE(width);
        Section s(width);
        s.frame();
        // The star of a theme that is no favourite is there only while its row is hovered, so
        // without this there would be nothing to measure.
        s.hover("radio:theme-paper");
        const Rect star = s.at("button:themeFavorite-paper").rect, radio = s.at("radio:theme-paper").rect;
        EXPECT_TRUE(near(star.max.x - radio.min.x, content)) << star.max.x - radio.min.x;
        EXPECT_TRUE(near(star.width(), 24) && near(star.height(), 24));
    }
}

TEST(AppearanceSection, FirstStartIsDarkModeWithCharcoalInUse) {
    Section s(500);
    s.frame();
    s.frame();
    EXPECT_TRUE(s.app.kit().widgets().size() > 0);
    // Takes the first widget with the label and fails when there is none, so a missing widget is
    // not mistaken for an unselected one.
    const auto selected = [&](std::string_view label) {
        for (const auto& w : s.app.kit().widgets())
            if (w.label == label) return w.selected;
        ADD_FAILURE() << label;
        return false;
    };
    EXPECT_TRUE(selected("Dark Mode"));
    EXPECT_FALSE(selected("Sync with System"));
    EXPECT_TRUE(selected("Charcoal"));
    EXPECT_FALSE(selected("Midnight"));
    // Silver is selected beside Charcoal because the light and dark families each keep their own
    // choice; the mode decides which of the two is in use.
    EXPECT_TRUE(selected("Silver"));
    // The comparison with false checks the value. EXPECT_FALSE on the optional would only check
    // whether it is empty, and would fail here.
    EXPECT_EQ(s.in_use_is_light(), false);
}

TEST(AppearanceSection, ModeAndVariantClicksSetTheSettings) {
    Section s(500);
    s.frame();
    s.click("button:settingsAppearance-2");
    EXPECT_EQ(s.app.state().settings.appearance_mode, state::AppearanceMode::Light);
    EXPECT_EQ(s.in_use_is_light(), true);
    s.click("radio:theme-paper");
    EXPECT_EQ(s.app.state().settings.light_theme, state::LightTheme::Paper);
    // Midnight is picked while the mode is Light, so a choice in the family not in use is stored
    // as well.
    s.click("radio:theme-midnight");
    EXPECT_EQ(s.app.state().settings.dark_theme, state::DarkTheme::Midnight);
    s.click("button:settingsAppearance-0");
    EXPECT_EQ(s.app.state().settings.appearance_mode, state::AppearanceMode::Auto);
    EXPECT_EQ(s.in_use_is_light(), false) << "an unknown system shows the dark family";
}

// The service is asked again in each frame, so one frame after a change is enough: dark, then
// light, and an unknown answer falls back to the dark card.
TEST(AppearanceSection, FollowingTheSystemMovesInUseWithoutAClick) {
    Section s(500, true);
    s.app.state().settings.appearance_mode = state::AppearanceMode::Auto;
    s.frame();
    EXPECT_EQ(s.in_use_is_light(), false);
    s.system_dark = false;
    s.frame();
    EXPECT_EQ(s.in_use_is_light(), true);
    s.system_dark = std::nullopt;
    s.frame();
    EXPECT_EQ(s.in_use_is_light(), false);
}

TEST(AppearanceSection, StarsAddAndRemoveFavourites) {
    Section s(500);
    // A reference to the list in the app's own settings, so the assignment further down changes
    // what the next frame draws.
    auto& favourites = s.app.state().settings.favorite_themes;
    s.frame();
    EXPECT_FALSE(s.alone.find("button:themeFavorite-midnight")) << "hidden while the row is not hovered";
    s.hover("radio:theme-midnight");
    s.click("button:themeFavorite-midnight");
    s.hover("radio:theme-silver");
    s.click("button:themeFavorite-silver");
    // Favourites stand in the order they were added, not in the order of the cards, where Silver
    // comes first.
    EXPECT_EQ(favourites, (std::vector<std::string>{"midnight", "silver"}));
    // The point lies outside the column, so no row is hovered and only the stars of favourites
    // remain.
    s.frame({shell::PointerMoved{5, 5}});
    EXPECT_TRUE(s.alone.find("button:themeFavorite-midnight")) << "a favourite's star stays";
    EXPECT_FALSE(s.alone.find("button:themeFavorite-paper"));
    s.click("button:themeFavorite-midnight");
    EXPECT_EQ(favourites, (std::vector<std::string>{"silver"}));
    // A list with a repeated name can be handed in from outside the section. One click has to
    // remove both "paper" entries, or the star would stay on after being switched off.
    favourites = {"paper", "charcoal", "paper"};
    s.frame();
    s.click("button:themeFavorite-paper");
    EXPECT_EQ(favourites, (std::vector<std::string>{"charcoal"})) << "every entry of it goes";
}

}  // namespace
}  // namespace zorva::ui
