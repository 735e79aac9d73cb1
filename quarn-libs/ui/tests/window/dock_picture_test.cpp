// A dock drawn through the toolkit in a window of its own display: a layout's splits divided
// by the geometry, each group's strip fitted and drawn tab by tab, the dividers as resize
// handles. Clicking a tab and dragging a divider become actions on the layout, applied as
// the application will. The frames are checked here and written as PNG files for a look
// when ZORVA_TEST_SCREENSHOT_DIR is set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "png_file.h"
#include "quarn/ui/docking/model.h"
#include "quarn/ui/layout/geometry.h"
#include "quarn/ui/layout/resize.h"
#include "quarn/ui/tabs/fit.h"
#include "quarn/ui/tabs/tab.h"
#include "zorva/fonts/carried.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/testing.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/font_install.h"
#include "zorva/ui/theme/theme.h"

namespace quarn_dock_window {
namespace {

namespace kit = zorva::ui::kit;
using namespace quarn::ui::docking::model;
using quarn::ui::layout::geometry::split_rect;
using quarn::ui::layout::resize::ResizeHandle;
using quarn::ui::layout::resize::SliderValue;
using Id = std::string;

constexpr kit::Color32 STRIP = kit::Color32::from_rgb(0x23, 0x23, 0x23);
constexpr kit::Color32 ACTIVE_TAB = kit::Color32::from_rgb(0x3f, 0x3f, 0x3f);
constexpr kit::Color32 BODY = kit::Color32::from_rgb(0x2d, 0x2d, 0x2d);
constexpr kit::Color32 TEXT = kit::Color32::from_rgb(0xe2, 0xe2, 0xe2);
constexpr kit::Color32 WEAK_TEXT = kit::Color32::from_rgb(0xbc, 0xbc, 0xbc);
constexpr kit::Color32 ACCENT = kit::Color32::from_rgb(0x01, 0x65, 0xdd);
// The checks lean on these: pixel row 13 is the middle of a strip at the top of the window, and a
// divider that starts at 180 has its middle at 182.
constexpr float STRIP_HEIGHT = 26, GAP = 4, MIN_PANEL = 40;

// What a frame drew, for the script to aim at and the checks to read.
struct Drawn {
    // Keyed by panel name, so names must be unique across groups. A panel behind the overflow
    // button has no entry.
    std::map<Id, kit::Rect> tabs;
    // Filled after both sides of a split are drawn, so a nested split's divider comes before its
    // parent's and the root's is last.
    std::vector<kit::Rect> dividers;
    std::vector<Id> overflowed;
    std::vector<Action<Id>> actions;
};

class MiniDock {
public:
    explicit MiniDock(Layout<Id> layout) : layout_(std::move(layout)) {}

    // Walks the tree first and applies the collected actions afterwards, since the walk holds
    // references into layout_ that a change could invalidate. The result therefore shows the
    // layout as it was before this frame's actions; their effect is seen in the next frame.
    Drawn draw(kit::Ui& ui, kit::Rect area) {
        Drawn out;
        if (layout_.root) node(ui, *layout_.root, area, {}, out);
        for (const auto& a : out.actions) {
            // A refused action fails the test but does not stop the ones after it.
            if (auto r = layout_.apply_with_permissions(a, [](const Id&) { return Permissions{}; }); !r)
                ADD_FAILURE() << message(r.error());
        }
        return out;
    }
    const Layout<Id>& layout() const { return layout_; }

private:
    // path is the route from the root to this node, false for a first side and true for a second.
    // It is empty at the root and {true} at the nested split, and ResizeSplit uses it to name the
    // split to change.
    void node(kit::Ui& ui, const Node<Id>& n, kit::Rect rect, std::vector<bool> path, Drawn& out) {
        if (const auto* s = std::get_if<Split<Id>>(&n.value)) {
            const auto parts = split_rect(rect, s->axis, s->size, GAP, MIN_PANEL);
            // When the rectangle can't be divided, neither side nor a divider is drawn.
            if (!parts) return;
            auto first = path, second = path;
            first.push_back(false);
            second.push_back(true);
            node(ui, *s->first, parts->first, first, out);
            node(ui, *s->second, parts->second, second, out);
            ResizeHandle handle;
            // The upper bound keeps MIN_PANEL for the second side, as the lower one does for the
            // first.
            handle.value = SliderValue{parts->first_size, MIN_PANEL, parts->available - MIN_PANEL};
            // The number comes from the depth: 1 for the root, 3 for a split one level down. The
            // ids are distinct as long as no two splits share a depth, as in this test's layout.
            handle.id = kit::Id::of("dock").with("split").with(static_cast<std::uint64_t>(path.size() * 2 + 1));
            handle.label = "Resize panels";
            handle.rect = parts->gap;
            handle.hover_color = handle.drag_color = handle.focus_color = ACCENT;
            handle.axis = s->axis;
            const auto moved = handle.show(ui);
            out.dividers.push_back(parts->gap);
            if (moved.delta != 0) {
                // The new size is worked out from the split's present one, and keeps its form:
                // fixed_first(210) dragged by 250 ends as fixed_first(460). No action is made when
                // there is no size to give.
                if (auto size = parts->resized(s->size, moved.delta, MIN_PANEL))
                    out.actions.push_back(Action<Id>{actions::ResizeSplit<Id>{path, *size}});
            }
            return;
        }
        const auto& group = std::get<Tabs<Id>>(n.value);
        ui.painter().rect_filled(rect, 0, BODY);
        const kit::Rect strip{rect.min, {rect.max.x, rect.min.y + STRIP_HEIGHT}};
        // Painted after the body, which covers the whole rectangle and would otherwise hide the
        // strip.
        ui.painter().rect_filled(strip, 0, STRIP);
        std::vector<float> widths;
        // The width a tab would like: its label unsqueezed, plus 12 points on either side. fit()
        // decides what it gets.
        for (const Id& p : group.panels) widths.push_back(label(p).size().x + 24);
        const auto fitted = quarn::ui::tabs::fit(widths, group.active, strip.width(), 40, 22);
        float x = strip.min.x;
        // i is the panel's index in the group, not its place on the strip; the two part once a
        // panel before it has overflowed. Each tab starts where the last one ended.
        for (const auto& [i, w] : fitted.visible) {
            const kit::Rect r{{x, strip.min.y}, {x + w, strip.max.y}};
            x += w;
            const Id& panel = group.panels[i];
            // The id is made from the panel's name rather than its index, so a tab keeps its
            // identity when others move or overflow.
            const quarn::ui::tabs::Tab tab{kit::Id::of("dock").with("tab").with(panel), panel, kit::Stroke{1, ACCENT},
                                           i == group.active, kit::Sense::click_only()};
            const auto response = tab.show_at(ui, r, [&](kit::Ui& u, const kit::Rect& at, const kit::Response& resp, bool selected) {
                // The condition is (selected || hovered), so a hovered tab has the same fill as
                // the active one. The script moves the pointer off the tabs before frames where
                // that would matter.
                u.painter().rect_filled(at, 0, selected || resp.hovered() ? ACTIVE_TAB : STRIP);
                // A squeezed tab's label is elided to its width rather than drawn over its neighbours.
                const kit::Galley g = label(panel, at.width() - 8);
                u.painter().with_clip_rect(at).galley({at.center().x - g.size().x / 2, at.center().y - g.size().y / 2}, g,
                                                      selected ? TEXT : WEAK_TEXT);
            });
            if (response.clicked()) out.actions.push_back(Action<Id>{actions::Activate<Id>{panel}});
            out.tabs[panel] = r;
        }
        // The overflowed names are recorded only when the mark is drawn too, so a caller sees none
        // if fit() set aside no width for it.
        if (!fitted.overflow.empty() && fitted.overflow_width > 0) {
            const kit::Galley more = label("»");
            ui.painter().galley({x + (fitted.overflow_width - more.size().x) / 2, strip.center().y - more.size().y / 2},
                                more, WEAK_TEXT);
            for (const std::size_t i : fitted.overflow) out.overflowed.push_back(group.panels[i]);
        }
        // Guards the index below against a group that is empty or whose active index is out of
        // range.
        if (group.active < group.panels.size()) {
            const kit::Galley body = label(group.panels[group.active] + " panel");
            ui.painter().galley({rect.min.x + 12, strip.max.y + 12}, body, WEAK_TEXT);
        }
    }

    // Without a width the text is laid out at its natural size, which is how tabs are measured. A
    // tab narrower than 9 points would pass less than 1 here, such as -3 for a width of 5, so 1 is
    // the floor.
    static kit::Galley label(const std::string& text, float width = std::numeric_limits<float>::infinity()) {
        return kit::Galley::layout(text, kit::TextLayout{.size = 13,
                                                         .family = zorva::ui::theme::PROPORTIONAL,
                                                         .wrap_width = std::max(width, 1.0f),
                                                         .max_rows = 1});
    }

    Layout<Id> layout_;
};

// Sum of the channel differences, 0 to 765, with alpha left out. STRIP and ACTIVE_TAB are 28 apart
// in each channel, 84 in all, so the tolerance of 6 used below can't confuse them.
int distance(const zorva::raster::Rgba8& p, kit::Color32 c) {
    return std::abs(int{p.r} - int{c.r}) + std::abs(int{p.g} - int{c.g}) + std::abs(int{p.b} - int{c.b});
}

void save_for_a_look(const zorva::raster::Rgba8Image& frame, const std::string& name) {
    const char* dir = std::getenv("ZORVA_TEST_SCREENSHOT_DIR");
    if (!dir) return;
    zorva_test::Rgba8Picture pic{frame.width(), frame.height(), {}};
    for (std::size_t y = 0; y < frame.height(); ++y)
        for (std::size_t x = 0; x < frame.width(); ++x) {
            const auto& p = frame.at(x, y);
            pic.rgba.insert(pic.rgba.end(), {p.r, p.g, p.b, p.a});
        }
    // The assertion leaves only this function; the test that called it goes on to its own checks.
    ASSERT_TRUE(zorva_test::write_png(std::filesystem::path(dir) / (name + ".png"), pic));
}

TEST(DockPicture, TabsAndDividersDrawAndTurnIntoActions) {
    zorva::ui::theme::FontInstaller fonts(zorva::fonts::QUARN_FONTS);
    zorva::ui::i18n::set_language(zorva::ui::i18n::Locale::English);
    kit::Context ctx;
    zorva::ui::theme::apply_kind(ctx, zorva::ui::theme::ThemeKind::Charcoal);
    kit::testing::Options options;
    options.width = 640;
    options.height = 400;
    options.renderer = zorva::ui::shell::Renderer::software;
    options.logic = [&](const zorva::ui::shell::Frame& frame) {
        if (fonts.update(frame.time, frame.pixels_per_point)) zorva::ui::shell::fonts_changed();
    };
    Layout<Id> start;
    // The root's second side holds the nested split. The trailing 1 makes Tools the active tab of
    // the upper group, so the click on Presets has something to change.
    start.root = split<Id>(SplitAxis::Horizontal, SplitSize::fixed_first(180), tabs<Id>({"Library"}),
                           split<Id>(SplitAxis::Vertical, SplitSize::ratio(0.62f),
                                     tabs<Id>({"Canvas", "Tools", "Presets", "Histogram", "Keywords", "Metadata",
                                               "Versions"},
                                              1),
                                     tabs<Id>({"Activity", "Info"})));
    MiniDock dock(start);
    // One entry per step: the checks index it by the step numbers of the script.
    std::vector<Drawn> drawn;
    const kit::Rect area{{0, 0}, {640, 400}};
    namespace t = kit::testing;
    // 0: fonts arrive; 1: the pointer rests on the left divider (captured); 2-3: a click on the
    // Presets tab; 4: looked at with Presets active and focused; 5-7: the divider dragged 60
    // points right; 8: looked at.
    const auto next = [&](std::size_t i) -> std::optional<t::Step> {
        // A copy, because one branch is a temporary; the reference keeps it alive for the call. At
        // step 0 it is empty, so that step must not ask for the divider or a tab.
        const auto& last = drawn.empty() ? Drawn{} : drawn.back();
        const auto divider = [&] { return last.dividers.back().center(); };
        switch (i) {
            case 0: return t::Step{{}};
            case 1: return t::Step{{t::move(divider().x, 200)}, 0, true};
            case 2: {
                const auto c = last.tabs.at("Presets").center();
                return t::Step{{t::move(c.x, c.y), t::press(c.x, c.y)}};
            }
            case 3: {
                const auto c = last.tabs.at("Presets").center();
                return t::Step{{t::release(c.x, c.y)}};
            }
            // This point lies in the body of the lower group, so no tab or divider is hovered in
            // the captured frame.
            case 4: return t::Step{{t::move(600, 390)}, 0, true};
            case 5: return t::Step{{t::move(divider().x, 300), t::press(divider().x, 300)}};
            case 6: return t::Step{{t::move(divider().x + 30, 300)}};
            // Aims at the same place as step 6. The resize is applied after step 6 is drawn, so
            // its record still has the divider's middle at 182, and both steps give 212. The total
            // movement is 30, not 60.
            case 7: return t::Step{{t::move(divider().x + 30, 300), t::release(divider().x + 30, 300)}};
            case 8: return t::Step{{t::move(600, 390)}, 0, true};
            // 9-11: dragged on to leave the tabs too little room; 12: looked at.
            case 9: return t::Step{{t::move(divider().x, 300), t::press(divider().x, 300)}};
            case 10: return t::Step{{t::move(divider().x + 250, 300)}};
            // Again the same target as the step before: 212 + 250 = 462 both times, which takes
            // the divider from 210 to 460.
            case 11: return t::Step{{t::move(divider().x + 250, 300), t::release(divider().x + 250, 300)}};
            case 12: return t::Step{{t::move(600, 390)}, 0, true};
            default: return std::nullopt;
        }
    };
    const auto frames = t::run_script(options, next, ctx, [&](kit::Ui& ui, std::size_t) { drawn.push_back(dock.draw(ui, area)); });
    ASSERT_TRUE(frames) << frames.error();
    // One picture for each step that asks for a capture: 1, 4, 8 and 12.
    ASSERT_EQ(frames->size(), 4u);
    save_for_a_look((*frames)[0], "dock_hovered_divider");
    save_for_a_look((*frames)[1], "dock_tab_clicked");
    save_for_a_look((*frames)[2], "dock_divider_dragged");
    save_for_a_look((*frames)[3], "dock_tabs_overflow");

    // The hovered divider is painted in the accent colour; the others are not painted.
    const kit::Rect left_divider = drawn[1].dividers.back();
    EXPECT_EQ(left_divider.min.x, 180);
    // Points serve directly as pixel indices, here and below, which needs a scale of one pixel per
    // point.
    EXPECT_LE(distance((*frames)[0].at(182, 200), ACCENT), 6);
    const kit::Rect inner_divider = drawn[1].dividers.front();
    EXPECT_GT(distance((*frames)[0].at(400, static_cast<std::size_t>(inner_divider.center().y)), ACCENT), 100);

    // Seven tabs squeezed into the strip, none overflowed, none overlapping, the active one filled.
    EXPECT_TRUE(drawn[1].overflowed.empty());
    float right = 0;
    for (const char* p : {"Canvas", "Tools", "Presets", "Histogram", "Keywords", "Metadata", "Versions"}) {
        const kit::Rect r = drawn[1].tabs.at(p);
        EXPECT_GE(r.min.x, right) << p;
        right = r.max.x;
    }
    EXPECT_LE(right, 640.0f);
    const kit::Rect tools = drawn[1].tabs.at("Tools");
    // A label is laid out 8 points narrower than its tab and centred, so at least 4 points at each
    // end show only the fill.
    EXPECT_LE(distance((*frames)[0].at(static_cast<std::size_t>(tools.min.x + 3), 13), ACTIVE_TAB), 6);

    // The click made Presets the active tab, and it shows its focus ring.
    const auto& group = std::get<Tabs<Id>>(std::get<Split<Id>>(std::get<Split<Id>>(dock.layout().root->value).second->value).first->value);
    EXPECT_EQ(group.panels[group.active], "Presets");
    const kit::Rect presets = drawn[4].tabs.at("Presets");
    // The tolerance is looser than for the fills, to allow for a blended edge, yet ACTIVE_TAB is
    // 258 away from ACCENT and can't pass for the ring.
    EXPECT_LE(distance((*frames)[1].at(static_cast<std::size_t>(presets.min.x + 2), 13), ACCENT), 60) << "the focus ring";
    EXPECT_LE(distance((*frames)[1].at(static_cast<std::size_t>(presets.min.x + 6), 20), ACTIVE_TAB), 6);

    // The drag moved the divider by its 30 points.
    EXPECT_EQ(drawn[8].dividers.back().min.x, 210);
    // Squeezed labels stay inside their tabs: the pixel just left of each later tab is the
    // strip's or the tab's fill, not text.
    for (const char* p : {"Keywords", "Metadata", "Versions"}) {
        const kit::Rect r = drawn[8].tabs.at(p);
        const auto& px = (*frames)[2].at(static_cast<std::size_t>(r.min.x), 13);
        EXPECT_TRUE(distance(px, STRIP) <= 6 || distance(px, ACTIVE_TAB) <= 6) << p;
    }

    // With 160 points left the strip overflows: the active Presets tab stays, the others that
    // do not fit go behind the overflow button.
    EXPECT_EQ(std::get<Split<Id>>(dock.layout().root->value).size, SplitSize::fixed_first(460));
    const Drawn& narrow = drawn[12];
    EXPECT_FALSE(narrow.overflowed.empty());
    EXPECT_TRUE(narrow.tabs.contains("Presets"));
    for (const Id& p : narrow.overflowed) EXPECT_FALSE(narrow.tabs.contains(p)) << p;
    const Id upper[] = {"Canvas", "Tools", "Presets", "Histogram", "Keywords", "Metadata", "Versions"};
    // Counted by name because narrow.tabs also holds the tabs of the other groups. Each of the
    // seven must be either drawn or overflowed, with none lost.
    EXPECT_EQ(std::count_if(std::begin(upper), std::end(upper), [&](const Id& p) { return narrow.tabs.contains(p); }) +
                  narrow.overflowed.size(),
              7u);
}

}  // namespace
}  // namespace quarn_dock_window
