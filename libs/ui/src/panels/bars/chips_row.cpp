// The chips row above the grid: chips with their crosses, the overflow menu, "Clear all".

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/bars/chips.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::chips {
namespace {

using kit::Galley;
using kit::Pos2;
using kit::Rect;

// TEXT_PAD is the 10 that chip() leaves before the text plus 2 between the text and the cross's
// room, so the two must change together.
constexpr float ROW_HEIGHT = 32, CHIP_HEIGHT = 22, CROSS_ROOM = 22, TEXT_PAD = 12, GAP = 6;
// Space kept free to the right of a chip: the smaller one when it is the last and just "Clear all"
// follows, the larger one when the overflow button may have to fit as well.
constexpr float RESERVE_LAST = 90, RESERVE_MORE = 170;

const kit::TextLayout& chip_font() {
    static const kit::TextLayout font{.size = 12, .family = kit::PROPORTIONAL_FAMILY};
    return font;
}

// Removes one chip's term; the search chip also empties the title bar's search field.
void remove(const ViewScope& view, const engine::view::FilterChip& chip) {
    // The clear object is itself the partial filter that is sent, so a chip needs no code of its
    // own here. Its "text" key marks the search chip.
    const nlohmann::json& clear = chip.clear;
    if (clear.is_object() && clear.contains("text")) view.state.search.clear();
    view.commands.run_for_user("library.filter", clear);
}

// The remove cross of a chip, centred on `c`.
void paint_cross(kit::Painter& p, Pos2 c, kit::Color32 colour) {
    const kit::Stroke stroke{1.3f, colour};
    p.line_segment({c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}, stroke);
    p.line_segment({c.x - 3.5f, c.y + 3.5f}, {c.x + 3.5f, c.y - 3.5f}, stroke);
}

// An entry of the overflow menu, named by the chip's text, two spaces and "✕": the UI's
// fonts have no such character, so the cross is drawn as the chips' own.
kit::Response overflow_entry(kit::Ui& menu, const std::string& label) {
    kit::Context& ctx = menu.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const Galley text = Galley::layout(label);
    const kit::Vec2 pad{8, 4};
    // The two spaces of the registered name are measured to get the gap, and 7 is the width of the
    // cross that paint_cross draws, 3.5 to each side of its centre.
    const float cross_room = Galley::layout("  ").size().x + 7;
    const auto [rect, r] =
        menu.allocate_exact_size({text.size().x + cross_room + 2 * pad.x, text.size().y + 2 * pad.y}, kit::Sense::click_only());
    kit::Painter& p = menu.painter();
    p.rect_filled(rect, 4, r.hovered() ? t.control_hover : t.control);
    p.galley(rect.min + pad, text, t.text);
    // The centre lies 3.5 inside the padding, so the cross ends exactly where the padding begins.
    paint_cross(p, {rect.max.x - pad.x - 3.5f, rect.center().y}, r.hovered() ? t.text : t.text_weak);
    if (r.hovered()) ctx.set_cursor(kit::CursorIcon::PointingHand);
    ctx.register_widget({r.id, kit::Role::Button, label + "  \u2715", std::nullopt, false, true, std::nullopt, rect});
    return r;
}

// One chip at `body`: its text clipped before the cross, and the cross; whether the cross
// was clicked.
bool chip(kit::Ui& ui, std::size_t index, Rect body, const Galley& text, std::string_view label) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    kit::Painter& p = ui.painter();
    p.rect_filled(body, 11, t.field);
    p.rect_stroke(body.shrink(0.5f), 11, {1, theme::scaled(t.accent, 0.6f)});
    // The max keeps the clip area from turning inside out when the chip was squeezed to less than
    // CROSS_ROOM; the text then gets no width at all.
    const Rect text_area{body.min, {std::max(body.min.x, body.max.x - CROSS_ROOM), body.max.y}};
    p.with_clip_rect(text_area).galley({body.min.x + 10, body.center().y - text.size().y / 2}, text, t.text);
    const Pos2 c{body.max.x - 12, body.center().y};
    // The click area is 18 wide around a cross of 7. Centred 12 from the right edge, it spans 21
    // to 3 from that edge and so stays inside CROSS_ROOM, clear of the text.
    const Rect cross = Rect::from_center_size(c, {18, 18});
    // The id comes from the chip's place in the row, not from its text, so two chips with equal
    // texts still have separate crosses.
    const kit::Response r = ui.interact(cross, kit::Id::of("filter-chip-x").with(std::uint64_t{index}),
                                        kit::Sense::click_only());
    widgets::register_widget(ctx, fmt::format("chip:{}", index), cross);
    const std::string_view tip = i18n::tr("Remove this filter");
    widgets::announce(ctx, r, fmt::format("{}: {}", tip, label));
    paint_cross(p, c, r.hovered() ? t.text : t.text_weak);
    if (r.hovered()) ctx.set_cursor(kit::CursorIcon::PointingHand);
    ui.on_hover_text(r, tip);
    return r.clicked();
}

}  // namespace

// Counts how many chips fit between left and right, leaving room for the buttons. The first chip
// is counted however wide it is, so a non-empty row shows at least one. Example: three widths of
// 200 between 20 and 600. The first moves x to 226; the second has 374 - 170 = 204 left and fits,
// moving x to 432; the third has 168 - 90 = 78 and does not, so the result is 2.
std::size_t chips_shown(std::span<const float> widths, float left, float right) {
    float x = left;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const float space = right - x;
        const float reserve = i + 1 == widths.size() ? RESERVE_LAST : RESERVE_MORE;
        if (i > 0 && widths[i] > space - reserve) return i;
        // Advances by the width the chip will really be drawn with. draw_row cuts its chips by the
        // same formula, and the two must agree or the buttons would land elsewhere than reckoned
        // here.
        x += std::min(widths[i], std::max(space, 0.0f)) + GAP;
    }
    return widths.size();
}

namespace {

void draw_row(const ViewScope& view, kit::Ui& ui, std::span<const engine::view::FilterChip> chips, Rect row) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    ui.allocate_space(row.size());
    ui.painter().rect_filled(row, 0, t.panel_dark);
    widgets::register_widget(ctx, "filterchips", row);

    // The labels, texts and widths keep one entry per chip, hidden ones included, since the
    // overflow menu reads labels by the same index as chips.
    const auto& filter = view.session.library.view.filter;
    std::vector<std::string> labels;
    std::vector<Galley> texts;
    std::vector<float> widths;
    for (const auto& c : chips) {
        labels.push_back(display_label(c, filter, view.session.library.catalog));
        texts.push_back(Galley::layout(labels.back(), chip_font()));
        widths.push_back(texts.back().size().x + TEXT_PAD + CROSS_ROOM);
    }
    const float limit = row.max.x - 16;
    const std::size_t shown = chips_shown(widths, row.min.x + 20, limit);
    // A click is noted as an index and acted on after the row and its menu are drawn, so the
    // command does not run in the middle of the loops over the chips.
    std::optional<std::size_t> removed;
    float x = row.min.x + 20;
    for (std::size_t i = 0; i < shown; ++i) {
        const float width = std::min(widths[i], std::max(limit - x, 0.0f));
        const Rect body{{x, row.center().y - CHIP_HEIGHT / 2}, {x + width, row.center().y + CHIP_HEIGHT / 2}};
        if (chip(ui, i, body, texts[i], labels[i])) removed = i;
        x = body.max.x + GAP;
    }
    // After a chip cut at the limit, x lies GAP beyond it; the min keeps the left edge of the
    // buttons from passing the right one.
    const Rect buttons{{std::min(x, limit), row.min.y + 4}, {limit, row.max.y - 4}};
    ui.child_at(buttons, kit::Direction::LeftToRight, [&](kit::Ui& r) {
        r.set_spacing({8, 0});
        // The button and its menu exist only while some chips are hidden. The menu lists those
        // from index shown on, so its entries and the chips in the row never overlap.
        if (shown < chips.size()) {
            const kit::Response more = widgets::text_button(r, "chipsMore", more_text(chips.size() - shown), false);
            const kit::Id popup = kit::Id::of("chips-more");
            if (more.clicked()) kit::Ui::toggle_popup(ctx, popup);
            r.popup_below(popup, more, [&](kit::Ui& menu) {
                for (std::size_t i = shown; i < chips.size(); ++i) {
                    const kit::Response entry = overflow_entry(menu, labels[i]);
                    menu.on_hover_text(entry, i18n::tr("Remove this filter"));
                    if (entry.clicked()) {
                        removed = i;
                        ImGui::CloseCurrentPopup();
                    }
                }
            });
        }
        if (widgets::text_button(r, "chipsClearAll", "Clear all", false).clicked()) {
            // The search field has its own state beside the filter, so it is emptied separately;
            // otherwise its text would stay behind after the filter is gone.
            view.state.search.clear();
            view.commands.run_for_user("library.clearFilter", nlohmann::json::object());
        }
    });
    if (removed) remove(view, chips[*removed]);
}

}  // namespace

void show(const ViewScope& view, kit::Ui& ui, std::span<const engine::view::FilterChip> chips) {
    // Without chips nothing is allocated, so the row takes no height.
    if (chips.empty()) return;
    // Everything is drawn in a child over the row, so that the row is what the layout counts.
    const Rect row = Rect::from_min_size(ui.cursor(), {ui.available_width(), ROW_HEIGHT});
    ui.child_at(row, kit::Direction::TopDown, [&](kit::Ui& area) { draw_row(view, area, chips, row); });
}

}  // namespace zorva::ui::panels::chips
