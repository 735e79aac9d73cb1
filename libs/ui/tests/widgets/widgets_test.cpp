/*
 * Checks widget helpers and whole widgets without opening a window. Widgets record their name and
 * rectangle in the `kit::Context` while they are drawn, and the tests take that registry to learn
 * where things lie and where to press. Path shortening, the registry and the Escape flag need at
 * most a bare context; the `OneLine` tests also lay out text and draw into a headless list. A
 * drawn frame goes in a fixed order: begin with events and a time, draw, take the registry, end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "imgui_headless.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::widgets {
namespace {

// Ten points per character (not per byte), so cuts land on characters.
float measure(std::string_view text) {
    float chars = 0;
    // In UTF-8 every byte after a character's first has the form 10xxxxxx. Skipping those counts
    // characters, so the three bytes of 日 add one.
    for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return chars * 10;
}

// Whole folders go first, each time with "…/" in front of what is left. Only when the bare name is
// still too wide is its end cut, and then the folder mark goes as well.
TEST(ElideHead, DropsLeadingFoldersThenCutsTheNamesEnd) {
    struct Case {
        const char* name;
        std::string_view text;
        float width;
        std::string_view want;
    };
    // Text exactly as wide as the room fits: "…/day1/img.jpg" is 14 characters, or 140 points. At
    // 60 the name keeps five characters and the mark. The mark is the least that comes back, even
    // for a width of 0.
    const Case cases[] = {
        {"fits_unchanged", "a/b/c.jpg", 90, "a/b/c.jpg"},
        {"one_folder_dropped", "trip/day1/img.jpg", 140, "…/day1/img.jpg"},
        {"only_the_name_fits", "2024/trip/day1/img_0001.jpg", 140, "…/img_0001.jpg"},
        {"name_cut_without_folders_mark", "2024/trip/day1/img_0001.jpg", 60, "img_0…"},
        {"no_slash_cut_at_the_end", "holiday", 50, "holi…"},
        {"characters_not_bytes", "日本語のフォルダ/写真の名前です", 40, "写真の…"},
        {"too_narrow_for_one_character", "2024/img.jpg", 15, "…"},
        {"empty_name_after_slash", "ab/", 25, "…/"},
        {"empty_name_too_narrow", "ab/", 15, "…"},
        {"zero_width", "abc", 0, "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(elide_head(c.text, measure, c.width), c.want);
    }
}

TEST(Registry, LastRegistrationWinsAndTakingEmptiesIt) {
    // No frame is begun in this test: it is the taking that empties the registry.
    kit::Context ctx;
    EXPECT_TRUE(take_registry(ctx).empty()) << "no registration yet";
    register_widget(ctx, "button:a", {{0, 0}, {10, 10}});
    register_widget(ctx, "star:r:1", {{10, 0}, {20, 10}});
    register_widget(ctx, "button:a", {{30, 0}, {40, 10}});
    const Registry taken = take_registry(ctx);
    // A repeated name is added, not overwritten, so three registrations make three entries; `find`
    // then answers with the latest.
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[1].name, "star:r:1");
    const RegistryEntry* a = find(taken, "button:a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rect, (kit::Rect{{30, 0}, {40, 10}}));
    EXPECT_EQ(find(taken, "button:"), nullptr) << "names match exactly";
    EXPECT_TRUE(take_registry(ctx).empty());
    // This overload joins a prefix and a name, here into "section:x".
    register_widget(ctx, "section:", "x", {});
    const Registry next = take_registry(ctx);
    ASSERT_EQ(next.size(), 1u) << "a new frame starts from empty";
    EXPECT_EQ(next[0].name, "section:x");
    EXPECT_EQ(find(next, "button:a"), nullptr) << "nothing of an earlier frame is found";
    // Iterating must cover the live entries only, in step with `size()`.
    EXPECT_EQ(std::distance(next.begin(), next.end()), 1);
    // What was taken stays as it was while the next frame registers.
    register_widget(ctx, "slider:", "light.exposure", {{1, 2}, {3, 4}});
    // Bound by reference on purpose: if the context hands out its own storage, the registration on
    // the next line must go somewhere else.
    const Registry& held = take_registry(ctx);
    register_widget(ctx, "button:", "next", {});
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held.back().name, "slider:light.exposure");
    EXPECT_EQ(held.back().rect, (kit::Rect{{1, 2}, {3, 4}}));
}

// Nobody clears the flag by hand; beginning the next frame is enough to make it lapse.
TEST(EscapeTaken, HoldsForTheFrameThatTookIt) {
    kit::Context ctx;
    ctx.begin_frame({}, 0.0);
    EXPECT_FALSE(escape_taken(ctx));
    take_escape(ctx);
    EXPECT_TRUE(escape_taken(ctx));
    ctx.end_frame();
    ctx.begin_frame({}, 0.1);
    EXPECT_FALSE(escape_taken(ctx)) << "an Escape of a later frame is not taken";
    ctx.end_frame();
}

// GoogleTest builds a new fixture for each test, so no headless state passes from one to the next.
class OneLine : public ::testing::Test {
protected:
    zorva_ui_test::Headless headless;
};

TEST_F(OneLine, CutsTheEndInCharactersAndKeepsOneRow) {
    const kit::TextLayout font{};
    const kit::Galley whole = one_line("Short", font, 1000);
    ASSERT_EQ(whole.rows().size(), 1u);
    EXPECT_EQ(whole.rows()[0].text, "Short");
    EXPECT_FALSE(whole.elided());
    // The widths to cut at are fractions of a measured one, so the rows hold whatever the font's
    // metrics are.
    const float wide = one_line("A long caption with words", font, 1000).size().x;
    struct Case {
        const char* name;
        std::string_view text;
        float width;
    };
    const Case cases[] = {
        {"words", "A long caption with words", wide / 2},
        {"no_spaces", "Averylongcaptionwithoutspaces", wide / 3},
        {"width_below_one_point", "Caption", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kit::Galley g = one_line(c.text, font, c.width);
        ASSERT_EQ(g.rows().size(), 1u);
        EXPECT_TRUE(g.elided());
        const std::string& row = g.rows()[0].text;
        // The ellipsis is three bytes in UTF-8. The subtractions below are unsigned and would wrap
        // round on a shorter row.
        ASSERT_GE(row.size(), 3u);
        EXPECT_EQ(row.substr(row.size() - 3), "…");
        EXPECT_EQ(std::string_view(c.text).substr(0, row.size() - 3), row.substr(0, row.size() - 3))
            << "the text's start is kept";
        // At width 0 the mark itself is wider than the room, so the limit is checked only from one
        // point up. The 0.01 allows for float rounding.
        if (c.width >= 1) EXPECT_LE(g.size().x, c.width + 0.01f);
        // Three bytes are the mark, so more than three must be text; a cut after the first word
        // "A" would leave fewer.
        if (c.width >= 1) EXPECT_GT(row.size(), 6u) << "cut between characters, not at the first word";
    }
}

// A check box's label wider than the room left wraps inside it instead of running past the
// edge (where a dialog's window clips it); one that fits keeps its single row.
TEST_F(OneLine, ACheckBoxLabelWrapsWithinTheRoomLeft) {
    const std::string long_label = "I have read these terms and accept them for my own use";
    const struct {
        const char* what;
        std::string label;
        float room;
        bool wraps;
    } cases[] = {
        {"a short label", "Option", 300, false},
        {"a long label in a narrow column", long_label, 300, true},
        {"the same label with room for it", long_label, 800, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own context, so the registry taken below holds just this one check
        // box.
        kit::Context ctx;
        ctx.begin_frame({}, 1);
        kit::Ui ui(ctx, kit::Painter(headless.fresh_list()), {{0, 0}, {c.room, 600}}, kit::Id::of("rows"));
        (void)check_box(ui, "check:terms", c.label, false, {}, false);
        const Registry taken = take_registry(ctx);
        ctx.end_frame();
        ASSERT_EQ(taken.size(), 1u);
        const kit::Rect rect = taken[0].rect;
        EXPECT_LE(rect.max.x, c.room + 0.01f);
        // One row of label stays within 24 points of height, so anything taller has wrapped.
        EXPECT_EQ(rect.height() > 24, c.wraps) << rect.height();
    }
}

// A widget registered by name keeps its press when another comes above it between the press
// and the release: the one moved into its place under the pointer takes no click.
TEST_F(OneLine, ANamedWidgetKeepsItsPressWhenAnotherComesAbove) {
    using Draw = std::function<bool(kit::Ui&, const std::string&)>;  // whether it was clicked
    struct Case {
        const char* kind;
        Draw draw;
    };
    // The widgets report a click in different ways: an optional new value, a plain bool, or a
    // response to ask. Each lambda reduces its own to one bool.
    const Case cases[] = {
        {"check box", [](kit::Ui& ui, const std::string& n) { return check_box(ui, n, "Option", false).has_value(); }},
        {"radio", [](kit::Ui& ui, const std::string& n) { return radio(ui, n, "Option", false, theme::tokens(ui.ctx())); }},
        {"text button", [](kit::Ui& ui, const std::string& n) { return text_button(ui, n, "Option", false).clicked(); }},
        {"icon button",
         [](kit::Ui& ui, const std::string& n) {
             return icon_button(ui, n, icons::Icon::Plus, false, true, {}, 24, 24).clicked();
         }},
        {"drop-down",
         [](kit::Ui& ui, const std::string& n) {
             return dropdown_within(ui, n, "Option", {}, kit::Color32{200, 200, 200, 255}, 120).clicked();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The context must live through all three frames, since it carries the press from one to
        // the next.
        kit::Context ctx;
        double time = 0;
        // One frame of the widgets `names` top down; the names clicked in it and the rectangles.
        const auto frame = [&](std::vector<std::string> names, std::vector<shell::Event> events) {
            time += 1.0 / 60;
            ctx.begin_frame(events, time);
            kit::Ui ui(ctx, kit::Painter(headless.fresh_list()), {{0, 0}, {800, 600}}, kit::Id::of("rows"));
            std::vector<std::string> clicked;
            for (const auto& name : names)
                if (c.draw(ui, name)) clicked.push_back(name);
            std::vector<kit::Rect> rects;
            // Entries come in drawing order, so a rectangle's index matches that of its name in
            // `names`.
            for (const auto& entry : take_registry(ctx)) rects.push_back(entry.rect);
            ctx.end_frame();
            return std::pair{clicked, rects};
        };
        // A first frame without events only shows where the widgets lie.
        const auto [none, rects] = frame({"a", "b"}, {});
        ASSERT_EQ(rects.size(), 2u);
        const kit::Pos2 at = rects[1].center();
        (void)frame({"a", "b"}, {kit::testing::move(at.x, at.y), kit::testing::press(at.x, at.y)});
        // "new" pushes both down one place, so the release at b's old centre lands on a. The press
        // belonged to b, which is no longer under the pointer, so neither may report a click.
        const auto [clicked, moved] = frame({"new", "a", "b"}, {kit::testing::release(at.x, at.y)});
        // Without this the check below would prove nothing: an empty list could just mean that the
        // pointer was over no widget.
        ASSERT_TRUE(moved[1].contains(at)) << "a came under the pointer";
        // The message is evaluated only on failure, when `clicked` has a first element.
        EXPECT_TRUE(clicked.empty()) << clicked.front();
    }
}

}  // namespace
}  // namespace zorva::ui::widgets
