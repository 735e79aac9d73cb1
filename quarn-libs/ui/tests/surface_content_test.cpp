// What the content object adds to the dock surface: tab and menu labels, action captions,
// entries of its own in the tab menu, and the room it keeps at the right end of a strip.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dock_frames.h"

namespace quarn_dock_test::surface_content {
namespace {

using kit::Role;

// Answers the dock's questions with recognisable text and notes what it was called with, so the
// tests can tell the content's contributions from the dock's own. The label of tools differs from
// its id, which is why the tests look for the tab as "Tools & more".
class Custom final : public surf::DockContent<Id> {
public:
    void body(kit::Ui& ui, const Id& panel) override { ui.label(panel + " body"); }
    std::string label(kit::Ui&, const Id& panel, std::string_view title) override {
        return panel == "tools" ? "Tools & more" : std::string(title);
    }
    // The brackets mark a caption that has passed through the content; one drawn straight from the
    // style would lack them.
    std::string action_label(kit::Ui&, std::string_view text) override { return "[" + std::string(text) + "]"; }
    void panel_menu(kit::Ui& ui, const Id& panel) override {
        if (ui.button("Own entry for " + panel).clicked()) chosen = panel;
    }
    // Asks for room only in a group of several panels. In two_groups() the library group therefore
    // asks for none, and what group_header records can come from the tools group alone.
    float group_header_width(std::span<const Id> panels, const Id&, bool) override {
        return panels.size() > 1 ? header_width : 0;
    }
    void group_header(kit::Ui& ui, std::span<const Id>, const Id& active, bool) override {
        header_area = ui.max_rect();
        header_active = active;
    }

    float header_width = 0;
    // Empty until group_header runs, so it doubles as the sign of whether the call was made.
    std::optional<Rect> header_area;
    Id header_active, chosen;
};

// With 200 points for library and a gap of 4, the second group spans 204 to 640. Its strip is 436
// wide, the most that a header can be given.
L two_groups() { return layout(h(t({"library"}), t({"tools", "presets"}), SplitSize::fixed_first(200))); }

TEST(DockSurfaceContent, TheRoomKeptAtTheStripsEnd) {
    struct Case {
        const char* what;
        float asked;
        std::optional<float> given;  // none: group_header is not called
    };
    const Case cases[] = {
        {"50 points", 50, 50},
        {"none", 0, std::nullopt},
        {"negative", -20, std::nullopt},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {"infinite", std::numeric_limits<float>::infinity(), std::nullopt},
        {"more than the strip", 1e9f, 436},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DockFrames f;
        auto content = std::make_unique<Custom>();
        // The reference is taken before ownership moves to f. Moving the unique_ptr leaves the
        // object where it is, so custom stays valid for as long as f keeps this content.
        Custom& custom = *content;
        custom.header_width = c.asked;
        f.content = std::move(content);
        f.frame(two_groups());
        ASSERT_EQ(custom.header_area.has_value(), c.given.has_value());
        const auto tools = f.widget("Tools & more", Role::Selectable);
        ASSERT_TRUE(tools) << "the tab shows the content's label";
        // Without a header there is no area to read, so the checks below would dereference an
        // empty optional.
        if (!c.given) continue;
        EXPECT_EQ(custom.header_area->max, (kit::Pos2{640, 26}));
        EXPECT_FLOAT_EQ(custom.header_area->width(), *c.given);
        EXPECT_EQ(custom.header_active, "tools");
        EXPECT_LE(tools->rect.max.x, custom.header_area->min.x) << "the tabs fit in what is left";
    }
}

TEST(DockSurfaceContent, TheTabMenuTakesItsEntriesAndCaptions) {
    DockFrames f;
    auto content = std::make_unique<Custom>();
    Custom& custom = *content;
    f.content = std::move(content);
    const L l = two_groups();
    f.frame(l);
    const kit::Pos2 p = f.widget("Tools & more", Role::Selectable)->rect.center();
    // A secondary press and release on the tab open its menu. The entries are looked up after one
    // more frame, with the pointer moved slightly off the point of the click.
    f.frame(l, down(p, shell::Button::secondary));
    f.frame(l, up(p, shell::Button::secondary));
    f.frame(l, at({p.x + 4, p.y + 4}));
    const auto own = f.widget("Own entry for tools", Role::Button);
    ASSERT_TRUE(own);
    const auto fl = f.widget("Float panel", Role::Button);
    ASSERT_TRUE(fl) << "named by the style's text for assistive technology";
    EXPECT_LT(own->rect.min.y, fl->rect.min.y) << "the content's entries come first";
    EXPECT_TRUE(f.widget("[Move to group]", Role::MenuItem)) << "captioned by the content";
    f.frame(l, down(own->rect.center()));
    // An entry of the content's own yields no dock action. The click shows up only in what the
    // content noted for itself.
    EXPECT_TRUE(f.frame(l, up(own->rect.center())).empty());
    EXPECT_EQ(custom.chosen, "tools");
}

}  // namespace
}  // namespace quarn_dock_test::surface_content
