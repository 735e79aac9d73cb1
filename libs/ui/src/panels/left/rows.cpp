// The sidebar row: background, icon, label shortened from its start, colour dot and count,
// its names in the widget registry and its accessible name; and the disclosure triangle.

#include "zorva/ui/panels/left/rows.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::left {

namespace {

using kit::Color32;
using kit::Rect;

// Rows whose label goes through i18n::tr. A row with another id shows its label as given, so a
// name that happens to match a translated text stays as it is.
constexpr std::array<std::string_view, 5> MY_PHOTOS_IDS = {"all", "picks", "missing", "recentlyAdded", "recentlyDeleted"};

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> COUNTED = {
    "{t}, {n} photos",   "{t}，{n} 张照片", "{t}，{n} 張照片", "{t}、{n}枚",        "{t}, {n} fotos",
    "{t}, {n} fotos",    "{t}, Fotos: {n}", "{t}, фото: {n}",  "{t}, {n} photos",  "{t}, фото: {n}",
    "{t}, {n} zdjęć",    "{t}, fotografií: {n}", "{t}, {n} foto", "{t}, ფოტო: {n}",
};

struct RowColors {
    Color32 selected_fill, hover_fill, strong, label, icon, count;
};

RowColors row_colors(kit::Context& ctx) {
    const theme::Tokens t = theme::tokens(ctx);
    // All four channels shrink together because the colour is premultiplied; scaling alpha alone
    // could leave r, g and b above it. For example 100, 100, 100, 255 becomes 60, 60, 60, 153.
    const auto faded = [](Color32 c) {
        return Color32::from_rgba_premultiplied(static_cast<std::uint8_t>(c.r * 0.6f), static_cast<std::uint8_t>(c.g * 0.6f),
                                                static_cast<std::uint8_t>(c.b * 0.6f), static_cast<std::uint8_t>(c.a * 0.6f));
    };
    // Positional, in the field order of RowColors. All six are Color32, so a swapped pair would
    // still compile.
    return {t.panel_dark, faded(t.row), t.text, t.text_dim, t.icon, t.text_weak};
}

Color32 dimmed(Color32 c) {
    return {static_cast<std::uint8_t>(c.r * 0.55f), static_cast<std::uint8_t>(c.g * 0.55f),
            static_cast<std::uint8_t>(c.b * 0.55f), static_cast<std::uint8_t>(c.a * 0.55f)};
}

// Measuring and drawing both go through here, so a width computed in advance matches the text
// painted at the same size.
kit::Galley row_text(std::string_view text, float size) {
    return kit::Galley::layout(text, {.size = size, .family = kit::PROPORTIONAL_FAMILY});
}

}  // namespace

std::string counted_name(i18n::Locale language, std::string_view text, std::uint64_t count) {
    return fmt::format(fmt::runtime(COUNTED[static_cast<std::size_t>(language)]), fmt::arg("t", text),
                       fmt::arg("n", count));
}

// The label counts for at most 140, so one long name can't demand an ever wider row. With no
// indent, a label 100 wide, a dot and a count 20 wide this gives 42 + 100 + 18 + 12 + 36 = 208; a
// label 300 wide gives 248.
float needed_width(float indent, float label_width, bool dot, std::optional<float> count_width) {
    return indent + 42 + std::min(label_width, 140.0f) + 18 + (dot ? 12.0f : 0.0f) + (count_width ? *count_width + 16 : 0.0f);
}

// Computes the width without drawing. The sizes 12.5 and 13.5 must stay equal to those in
// row_sensed, and the label is measured as passed, so a translated row needs its translated text
// here.
float row_width(bool show_counts, std::string_view label, std::optional<std::uint64_t> count, bool dot, float indent) {
    std::optional<float> count_width;
    if (count && show_counts) count_width = row_text(fmt::format("{}", *count), 12.5f).size().x;
    return needed_width(indent, row_text(label, 13.5f).size().x, dot, count_width);
}

// The content is placed from the right edge inwards: the count first, then the dot, and the label
// gets the room left between them and the icon.
kit::Response row_sensed(bool show_counts, kit::Ui& ui, const RowSpec& row, kit::Sense sense) {
    kit::Context& ctx = ui.ctx();
    const bool my_photos = std::find(MY_PHOTOS_IDS.begin(), MY_PHOTOS_IDS.end(), row.id) != MY_PHOTOS_IDS.end();
    const std::string label(my_photos ? i18n::tr(row.label) : row.label);
    const RowColors c = row_colors(ctx);
    // Keyed by the row rather than by its place among the widgets: a row that comes or goes
    // above leaves this row's open menu, hover and press with it.
    const Rect rect = ui.allocate_space({ui.available_width(), ROW_HEIGHT});
    const kit::Response response = ui.interact(rect, ui.make_persistent_id(row.id), sense);
    if (scroll_asked(ui, row.id)) scroll_into_view(ui, rect);
    widgets::register_widget(ctx, "source:", row.id, rect);

    std::string name(row.accessible ? *row.accessible : std::string_view(label));
    // The count is part of the accessible name even when show_counts hides the number on screen.
    if (row.count) name = counted_name(i18n::language(), name, *row.count);
    ctx.register_widget({response.id, kit::Role::Selectable, name, std::nullopt, row.selected, response.enabled,
                         std::nullopt, rect});

    // Where the visible part ends before the row does, the count and dot move in with it; without
    // a visible edge the row's own is used.
    const float right = std::min(rect.max.x, visible_right(ui).value_or(rect.max.x));
    // The max keeps the rectangle from turning inside out when the row is narrower than its two
    // margins.
    const Rect background{{rect.min.x + 8, rect.min.y}, {std::max(right - 8, rect.min.x + 8), rect.max.y}};
    if (row.selected) {
        ui.painter().rect_filled(background, 4, c.selected_fill);
        widgets::register_widget(ctx, "highlight:", row.id, background);
    } else if (response.hovered()) {
        ui.painter().rect_filled(background, 4, c.hover_fill);
    }
    const float cy = rect.center().y;
    const Rect icon = Rect::from_min_size({rect.min.x + 18 + row.indent, cy - 8}, {16, 16});
    icons::paint_with(ui.painter(), icon, row.icon, row.selected ? c.strong : c.icon);

    float count_left = right - 18;
    std::optional<float> count_width;
    if (row.count && show_counts) {
        const kit::Galley g = row_text(fmt::format("{}", *row.count), 12.5f);
        count_width = g.size().x;
        count_left = right - 18 - g.size().x;
        const kit::Pos2 at{count_left, cy - g.size().y / 2};
        ui.painter().galley(at, g, *row.count == 0 ? dimmed(c.count) : c.count);
        widgets::register_widget(ctx, "count:", row.id, Rect::from_min_size(at, g.size()));
    }
    if (row.label_mark) {
        // With radius 4 the dot covers 10 to 2 left of count_left, inside the 12 that the label's
        // room gives up for it.
        const kit::Pos2 centre{count_left - 6, cy};
        ui.painter().circle_filled(centre, 4, *row.label_mark);
        widgets::register_widget(ctx, "labelMark:", row.id, Rect{{centre.x - 4, centre.y - 4}, {centre.x + 4, centre.y + 4}});
    }
    const float x = rect.min.x + 42 + row.indent;
    // With the row starting at 0, no indent, right at 240, a count 20 wide and a dot, count_left
    // is 202 and the room 202 - 12 - 8 - 42 = 140. In a narrow row it can go negative, hence the
    // clamp to 0 before eliding.
    const float room = count_left - (row.label_mark ? 12.0f : 0.0f) - 8 - x;
    const kit::Galley full = row_text(label, 13.5f);
    const bool shortened = full.size().x > room;
    const kit::Galley shown =
        shortened ? row_text(widgets::elide_head(label, [](std::string_view s) { return row_text(s, 13.5f).size().x; },
                                                 std::max(room, 0.0f)),
                             13.5f)
                  : full;
    const kit::Pos2 at{x, cy - shown.size().y / 2};
    // The clip holds back text that is still too wide after shortening; its right side never falls
    // left of x.
    ui.painter().with_clip_rect(Rect{{x, rect.min.y}, {std::max(right, x), rect.max.y}}).galley(at, shown,
                                                                                             row.selected ? c.strong : c.label);
    widgets::register_widget(ctx, "label:", row.id, Rect::from_min_size(at, shown.size()));
    if (shortened) ui.on_hover_text(response, label);
    // Uses the full label's width, not the shortened one, so a squeezed row still reports the room
    // it lacks. A hidden count adds nothing.
    note_width(ui, needed_width(row.indent, full.size().x, row.label_mark.has_value(), count_width));
    return response;
}

// Needs the response of a row already laid out, whose rectangle places the triangle. With the same
// indent its 16 wide square ends exactly where the row's icon begins, at 18.
kit::Response tree_toggle(kit::Ui& ui, const kit::Response& row, kit::Id open_id, bool& open,
                          std::string_view registry_name, float indent) {
    kit::Context& ctx = ui.ctx();
    const RowColors c = row_colors(ctx);
    const kit::Pos2 centre{row.rect.min.x + 10 + indent, (row.rect.min.y + row.rect.max.y) / 2};
    const Rect rect{{centre.x - 8, centre.y - 8}, {centre.x + 8, centre.y + 8}};
    // Drawn over its row: a press inside it is the triangle's, not the row's.
    kit::Response r = ui.interact(rect, kit::Id::of("triangle").with(open_id.value()), kit::Sense::click_only().above());
    widgets::register_widget(ctx, std::string(registry_name), rect);
    if (r.clicked() || r.activated()) {
        open = !open;
        // The new state goes both to the caller's variable, for the rest of this frame, and to the
        // context under open_id.
        ctx.insert_temp<bool>(open_id, open);
    }
    // Comes after the toggle, so the chevron and the announced action below already match the new
    // state: once opened, it offers “Collapse”.
    icons::paint_with(ui.painter(), rect, open ? icons::Icon::ChevronDown : icons::Icon::ChevronRight,
                      r.hovered() ? c.strong : c.count);
    widgets::announce(ctx, r, i18n::tr(open ? "Collapse" : "Expand"));
    return r;
}

}  // namespace zorva::ui::panels::left
