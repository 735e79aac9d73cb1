// A menu level that stays on screen, scrolled by arrow rows when its content does not fit.

#include "zorva/ui/menus/menu_level.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::menu_level {
namespace {

using kit::Rect;

// What a level measured in the last frame.
struct Measured {
    // The content alone, without arrow rows or window padding.
    float height = 0, width = 0;
};

// Before the first measure: the narrowest menu.
constexpr float FIRST_WIDTH = 220;

kit::Id anchor_id(std::uint32_t depth) { return kit::Id::of("bn-menu-anchor").with(std::uint64_t{depth}); }
kit::Id measured_id(std::uint32_t depth) { return kit::Id::of("bn-menu-level").with(std::uint64_t{depth}); }

// The enabled and disabled colours of the arrows.
kit::Color32 arrow_colour(const theme::Tokens& t, bool enabled) { return enabled ? t.text : t.text_disabled; }

}  // namespace

Fit fit(const Room& room) {
    const float bottom = room.screen.max.y - 6;
    float available = bottom - (room.top + 6);
    if (room.depth > 1 && room.anchor) {
        const Rect a = *room.anchor;
        // A submenu can run down from the top of its row (below) or reach up from the row's bottom
        // edge (beside).
        const float below = bottom - a.min.y;
        const float content = room.content.value_or(std::numeric_limits<float>::infinity());
        const float beside = a.max.y - (room.top + 6);
        float limit = below;
        // With margins 16, a screen 600 high, top 0 and a row from 500 to 520, below is 94 and
        // beside 514. Content of 300 fits only upwards: laid downwards it would end at 18 + 500 -
        // 8 + 300 = 810, past 600, so beside is the limit.
        if (!(content <= below || beside <= below)) {
            const float m = std::min(content, beside);
            limit = (room.margins + 2) + a.min.y - room.margins / 2 + m <= room.screen.max.y ? below : beside;
        }
        available = std::min(available, limit);
    }
    Fit out;
    const float wanted = available - (room.margins + 2);
    out.max_height = std::isnan(wanted) ? MIN_HEIGHT : std::max(MIN_HEIGHT, wanted);
    // The half unit of slack keeps rounding in the measured height from bringing up the arrows.
    if (room.content && out.max_height + 0.5f < *room.content) {
        out.overflows = true;
        // Taken off after the lower bound was applied, so scrolled content can be shorter than
        // MIN_HEIGHT.
        out.max_height -= 2 * ARROW_ROW;
    }
    return out;
}

float arrow_step(float offset, int direction, double dt, float max_offset) {
    // A stalled frame moves the menu by at most a tenth of a second's worth, and a frame of zero
    // length still moves it.
    const double step = std::clamp(dt, 1.0 / 120, 0.1) * ARROW_SPEED;
    return std::clamp(offset + static_cast<float>(direction * step), 0.0f, std::max(0.0f, max_offset));
}

// The depth is that of the level opening from the row. level() accepts only an anchor from the
// pass just before, so record it on every pass, and after that depth's level() call, or the needed
// one is overwritten.
void record_anchor(kit::Context& ctx, std::uint32_t depth, kit::Rect row) {
    ctx.insert_temp(anchor_id(depth), Anchor{row, ctx.pass()});
}

// Lays out with the sizes measured in the last frame and stores new ones for the next. A first
// frame therefore has FIRST_WIDTH and no arrows, since fit() can't report overflow without a
// content height.
void level(kit::Ui& ui, std::uint32_t depth, std::optional<float> top, const std::function<void(kit::Ui&)>& content) {
    kit::Context& ctx = ui.ctx();
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    const Rect screen{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}};
    const Measured* last = ctx.get_temp<Measured>(measured_id(depth));
    Room room{screen, style.WindowPadding.y * 2, top.value_or(screen.min.y), depth, std::nullopt, std::nullopt};
    if (const Anchor* a = ctx.get_temp<Anchor>(anchor_id(depth)); a && a->pass + 1 == ctx.pass()) room.anchor = a->row;
    if (last) room.content = last->height;
    const Fit f = fit(room);

    const std::string salt = fmt::format("menu-level{}", depth);
    const kit::Id area = ui.make_persistent_id(salt);
    // The width measured last frame, and room for the rows' right ends: the scroll area
    // would take all the popup's room.
    const float width = last ? std::max(last->width, 1.0f) + 8 : FIRST_WIDTH;
    const float gap = ui.spacing().y;
    const float shown = last ? std::min(f.max_height, last->height) : f.max_height;
    const float max_offset = last ? std::max(0.0f, last->height - shown) : 0.0f;
    // This id has to match the scroll area's below, which is "area" inside a column whose own id
    // is this one.
    const float offset = kit::Ui::scroll_offset(ctx, area.with("area")).value_or(0);
    const kit::Pos2 start = ui.cursor();
    const Rect up_row = Rect::from_min_size(start, {width, ARROW_ROW});
    // Hovering decides the offset the content is drawn with, so the lower arrow's place is worked
    // out ahead. The sum must follow the real layout: arrow, gap, content, gap.
    const Rect down_row = Rect::from_min_size({start.x, start.y + ARROW_ROW + gap + shown + gap}, {width, ARROW_ROW});

    float next = offset;
    if (f.overflows) {
        const auto pointer = ctx.input().pointer();
        for (const auto& [row, direction] : {std::pair{up_row, -1}, std::pair{down_row, 1}}) {
            if (!pointer || !ui.layer_hovered() || !row.contains(*pointer)) continue;
            next = arrow_step(next, direction, ctx.input().delta_time(), max_offset);
            if (const float dy = ctx.input().scroll_delta().y; dy != 0)
                next = std::clamp(next - ctx.input().consume_scroll().y, 0.0f, max_offset);
            // Keeps frames coming while the pointer rests on an arrow; otherwise the scrolling
            // would stop.
            ctx.request_repaint();
        }
    }
    const theme::Tokens t = theme::tokens(ctx);
    // Each row is a button to accessibility, enabled while it can scroll its way.
    const auto arrow = [&](icons::Icon icon, bool can, std::string_view name) {
        const auto [rect, r] = ui.allocate_exact_size({width, ARROW_ROW}, kit::Sense::hover());
        icons::paint_with(ui.painter(), Rect::from_center_size(rect.center(), {16, 16}), icon, arrow_colour(t, can));
        ctx.register_widget_view({r.id, kit::Role::Button, name, std::nullopt, false, can, std::nullopt, rect});
        return rect;
    };
    Rect body = Rect::from_min_size(start, {width, 0});
    if (f.overflows) body = arrow(icons::Icon::ChevronUp, next > 0.5f, "Scroll menu up");
    Measured measured;
    kit::ScrollOptions options;
    options.bar = false;
    // Set only when an arrow row moved it, so that otherwise the scroll area keeps its own offset.
    if (next != offset) options.offset = next;
    // A region of the measured width under an id of its own, so that the arrow rows coming
    // and going leave the scroll area's state where it was.
    kit::Ui column(ctx, ui.painter(), Rect::from_min_size(ui.cursor(), {width, f.max_height}), area);
    column.set_spacing(ui.spacing());
    column.scroll_area("area", f.max_height, options, [&](kit::Ui& inner) {
        content(inner);
        measured = {inner.min_rect().height(), inner.min_rect().width()};
    });
    // The column is a separate Ui, so its height is claimed here to put the lower arrow beneath
    // it.
    ui.allocate_space({width, column.min_rect().height()});
    if (f.overflows) {
        const Rect down = arrow(icons::Icon::ChevronDown, next < max_offset - 0.5f, "Scroll menu down");
        body.max = down.max;
    } else {
        body.max = {start.x + measured.width, ui.cursor().y};
    }
    // Stored last, because the layout above still reads the previous measure through a pointer
    // into the same store.
    ctx.insert_temp(measured_id(depth), measured);
    widgets::register_widget(ctx, fmt::format("menu_level:{}", depth), body);
}

}  // namespace zorva::ui::menu_level
