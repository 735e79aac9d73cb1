// A keyword chip: its label fitting and size, its drawing, and its acts (hover texts, registry
// entries, the remove button, the context menu and the removal's toast).

#include "zorva/ui/panels/keyword_chip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/ui/app/user_commands.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/context.h"
#include "zorva/ui/kit/fonts.h"
#include "zorva/ui/kit/galley.h"
#include "zorva/ui/kit/layer.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/keywording.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/panels/right/keyword_list.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::keywording {
namespace {

using i18n::tr;
using kit::Color32;
using kit::Pos2;
using kit::Rect;
using nlohmann::json;

// Fits, draws and serves one chip for a keyword. `chip` sizes the label through `chip_size` and
// `chip_label`, claims the space and returns the responses of the body and the optional remove
// button without acting on them. `chip_acts` takes that result, registers the widgets and runs
// `remove` or opens `menu`. Commands and registry entries use the keyword's own name, while labels
// and messages use the form given by `shown`.
constexpr float CHIP_HEIGHT = 22, REMOVE_WIDTH = 22, RADIUS = 10;
constexpr std::string_view ELLIPSIS = "\u2026";
constexpr double REMOVAL_SECONDS = 6;

// By language; one without its text yet shows the English.
constexpr std::array<std::string_view, i18n::Locale::COUNT> PARTIAL_TEXT = {"On {count} of {total} selected photos"};
// `{name}` is replaced as plain text and `{}` takes the count, both in `removed_text_in`; each
// form needs the two of them.
constexpr std::array<i18n::Counted, i18n::Locale::COUNT> REMOVED_TEXT = {
    i18n::Counted{"Removed “{name}” from {} photo. Edit ▸ Undo puts it back.",
                  "Removed “{name}” from {} photos. Edit ▸ Undo puts it back.",
                  "Removed “{name}” from {} photos. Edit ▸ Undo puts it back."}};

// Index 0 is the English text, so it must stay filled: it stands in for every language whose entry
// is empty.
std::string_view text_in(const std::array<std::string_view, i18n::Locale::COUNT>& texts, i18n::Locale language) {
    const std::string_view t = texts[static_cast<std::size_t>(language)];
    return t.empty() ? texts[0] : t;
}

// Must use the same size and family as the layout in `chip`, or a label measured as fitting would
// run past its space.
float chip_font_width(std::string_view text) {
    return kit::Galley::layout(text, {.size = 13, .family = kit::PROPORTIONAL_FAMILY}).size().x;
}

// With premultiplied colour all four channels are scaled together, which halves the opacity and
// keeps the hue. Rounding is to nearest, so 255 becomes 128.
Color32 halved(Color32 c) {
    const auto h = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.5f)); };
    return Color32::from_rgba_premultiplied(h(c.r), h(c.g), h(c.b), h(c.a));
}

// The outline of `r` with radius `left` on its left corners and `right` on its right ones.
std::vector<Pos2> rounded_outline(Rect r, float left, float right) {
    std::vector<Pos2> points;
    constexpr int STEPS = 6;
    constexpr float PI = 3.14159265f;
    // Adds a quarter turn starting at angle `from`. As y grows downwards, rising angles run
    // clockwise on screen: from PI the arc goes from the left edge up to the top one.
    const auto arc = [&](Pos2 centre, float radius, float from) {
        // A square corner needs one point; the loop would add the same point seven times.
        if (radius <= 0) {
            points.push_back({centre.x, centre.y});
            return;
        }
        for (int i = 0; i <= STEPS; ++i) {
            const float a = from + PI / 2 * static_cast<float>(i) / STEPS;
            points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
        }
    };
    // The corners go clockwise from the top left, so that the straight edges join the end of one
    // arc to the start of the next.
    arc({r.min.x + left, r.min.y + left}, left, PI);
    arc({r.max.x - right, r.min.y + right}, right, 1.5f * PI);
    arc({r.max.x - right, r.max.y - right}, right, 0);
    arc({r.min.x + left, r.max.y - left}, left, PI / 2);
    // Repeats the first point to close the line. Radii of 4 and 10 give 4 × 7 + 1 = 29 points.
    points.push_back(points.front());
    return points;
}

}  // namespace

// For display only; the result is not passed to commands, which need the name as stored.
std::string shown(std::string_view keyword) { return panels::keyword_list::shown_path(keyword); }

// Returns the whole label if it fits, otherwise an ellipsis and the longest end of it that does.
// The " *" of a partial keyword counts towards the width and is never cut. With a measure of 1 per
// character and a limit of 5, "Landscape" becomes "…cape".
std::string chip_label(std::string_view text, bool partial, const Measure& measure, float max_width) {
    const std::string whole = shown(text);
    const std::string_view suffix = partial ? " *" : "";
    if (measure(whole + std::string(suffix)) <= max_width) return whole + std::string(suffix);
    // The start of each character, so that the end is taken one character at a time.
    std::vector<std::size_t> starts;
    // UTF-8 continuation bytes have the form 10xxxxxx. Skipping them leaves one offset per code
    // point, so a cut never falls inside one: "é", two bytes long, adds a single start.
    for (std::size_t i = 0; i < whole.size(); ++i)
        if ((static_cast<unsigned char>(whole[i]) & 0xc0) != 0x80) starts.push_back(i);
    // The answer when not even one character fits; it is returned even if it is itself wider than
    // the limit.
    std::string best = std::string(ELLIPSIS) + std::string(suffix);
    for (std::size_t k = 1; k <= starts.size(); ++k) {
        std::string_view tail = std::string_view(whole).substr(starts[starts.size() - k]);
        while (!tail.empty() && tail.front() == ' ') tail.remove_prefix(1);
        // Leading spaces of the tail are dropped by now, so no gap follows the ellipsis. At a
        // space the candidate merely equals the previous one and the search goes on.
        std::string candidate = std::string(ELLIPSIS) + std::string(tail) + std::string(suffix);
        if (measure(candidate) > max_width) break;
        best = std::move(candidate);
    }
    return best;
}

ChipSize chip_size(kit::Ui&, std::string_view text, bool partial, bool has_remove, float max_width) {
    // 8 of padding before the label, then either the remove button or another 8: 30 or 16 in all.
    const float extra = has_remove ? 8 + REMOVE_WIDTH : 16;
    // The label gets at least 24, so a very small `max_width` is exceeded: 40 with a remove button
    // leaves 10, which is raised to 24, and the chip can be up to 54 wide.
    const float available = std::max(max_width - extra, 24.0f);
    std::string label = chip_label(text, partial, chip_font_width, available);
    const float width = extra + chip_font_width(label);
    return {std::move(label), width};
}

// `text` is what is drawn, and `key` is what identifies the chip and is announced. Nothing is
// changed here; clicks are left in the returned responses for `chip_acts`.
ChipResponse chip(kit::Ui& ui, std::string_view key, std::string_view text, bool partial, bool has_remove,
                  float max_width) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const Color32 label_colour = partial ? t.text_weak : t.text_dim;
    const ChipSize size = chip_size(ui, text, partial, has_remove, max_width);
    const Rect rect = ui.allocate_space({size.width, CHIP_HEIGHT});
    // Keyed by the keyword, so that a chip keeps its focus while the row around it changes.
    const kit::Id id = kit::Id::of("keyword-chip").with(base::to_lower(key)).with(std::uint64_t{has_remove});
    // The body stops where the remove button starts, so the two click areas do not overlap.
    const Rect body_rect = has_remove ? Rect{rect.min, {rect.max.x - REMOVE_WIDTH, rect.max.y}} : rect;
    ChipResponse out{ui.interact(body_rect, id, kit::Sense::click_only()), std::nullopt};
    const std::string label_key = shown(key);
    widgets::announce(ctx, out.body, label_key);
    Rect remove_rect;
    if (has_remove) {
        remove_rect = Rect{{rect.max.x - REMOVE_WIDTH, rect.min.y}, rect.max};
        out.remove = ui.interact(remove_rect, id.with("remove"), kit::Sense::click_only());
        widgets::announce(ctx, *out.remove, fmt::format(fmt::runtime(tr("Remove “{}”")), label_key));
    }

    kit::Painter& p = ui.painter();
    p.rect_stroke(rect, RADIUS, {1, t.field_border});
    if (out.body.hovered()) p.rect_filled(rect.shrink(1), RADIUS, halved(t.control_hover));
    const kit::Galley g = kit::Galley::layout(size.label, {.size = 13, .family = kit::PROPORTIONAL_FAMILY});
    p.galley({rect.min.x + 8, rect.center().y - g.size().y / 2}, g, label_colour);
    if (out.remove) {
        // Keyboard focus brightens the cross just as hovering does, but the filled background is
        // for hovering only.
        const bool hot = out.remove->hovered() || out.remove->has_focus();
        if (out.remove->hovered()) {
            // Square on the left, round on the right: a rounded fill with its left half squared.
            const Rect fill = remove_rect.shrink(1);
            p.rect_filled(fill, RADIUS, t.control_hover);
            p.rect_filled(Rect{fill.min, {fill.min.x + RADIUS, fill.max.y}}, 0, t.control_hover);
        }
        const Pos2 c = remove_rect.center();
        const kit::Stroke cross{1.5f, hot ? t.text : t.text_weak};
        p.line_segment({c.x - 3.5f, c.y - 3.5f}, {c.x + 3.5f, c.y + 3.5f}, cross);
        p.line_segment({c.x - 3.5f, c.y + 3.5f}, {c.x + 3.5f, c.y - 3.5f}, cross);
        if (out.remove->has_focus()) p.line(rounded_outline(remove_rect, 4, RADIUS), {1.5f, t.accent});
    }
    // Drawn last, so the focus ring lies over the border and the remove button's fill.
    if (out.body.has_focus()) p.rect_stroke(rect, RADIUS, {1.5f, t.accent});
    return out;
}

// To be called after `chip` with its result, as the rectangles and clicks come from there.
void chip_acts(const ViewScope& view, kit::Ui& ui, const Chip& c, const ChipResponse& drawn) {
    kit::Context& ctx = ui.ctx();
    widgets::register_widget(ctx, "keywordChip:", c.name, drawn.body.rect);
    if (drawn.remove) {
        widgets::register_widget(ctx, "keywordChipRemove:", c.name, drawn.remove->rect);
        ui.on_hover_text(*drawn.remove, tr("Remove from Selected Photos"));
        // `activated` is tested beside `clicked`, so the button does not depend on the mouse
        // alone.
        if (drawn.remove->clicked() || drawn.remove->activated()) remove(view, ui, c);
    }
    const std::string s = shown(c.name);
    if (c.partial()) {
        // A partial chip is registered a second time, with the same rectangle, so that its state
        // can be told from the registry.
        widgets::register_widget(ctx, "keywordChipPartial:", c.name, drawn.body.rect);
        ui.on_hover_text(drawn.body, s + "\n" + partial_text_in(i18n::language(), c.count, c.total));
    } else {
        ui.on_hover_text(drawn.body, s);
    }
    ui.context_menu(drawn.body, [&](kit::Ui& items) { menu(view, items, c); });
}

void menu(const ViewScope& view, kit::Ui& ui, const Chip& c) {
    // Draws one entry and returns whether it was chosen. The menu is closed here because the
    // entries are plain selectables, and each caller then only has to run its act.
    const auto item = [&](std::string_view id, std::string_view label) {
        const kit::Response r = ui.selectable(false, label);
        widgets::register_widget(ui.ctx(), "keywordChipMenu:", id, r.rect);
        const bool chosen = r.clicked() || r.activated();
        if (chosen) kit::close_current_menu();
        return chosen;
    };
    // The order of the test matters: `item` draws the entry, so a keyword that all selected photos
    // have must fail `partial` first for the entry to stay out.
    if (c.partial() && item("add", tr("Add to All Selected Photos")))
        (void)view.commands.run_for_user("photo.setMeta", json{{"addKeywords", {c.name}}});
    if (item("remove", tr("Remove from Selected Photos"))) remove(view, ui, c);
    if (item("show", tr("Show Photos with Keyword"))) {
        panels::left::browse_all_photos(view, true);
        (void)view.commands.run_for_user("library.filter", json{{"keyword", c.name}});
    }
    widgets::menu_separator(ui);
    // Only puts the dialog into the state; the keyword itself is not changed here.
    if (item("edit", tr("Edit Keyword Tag…")))
        view.state.dialog = state::Dialog(panels::keyword_list::edit_dialog(view, c.name));
}

// Shared by the chip's button and the menu. After a failed command there is no toast claiming a
// removal, and a removal from fewer than two photos is left without one as well.
void remove(const ViewScope& view, kit::Ui&, const Chip& c) {
    const auto done = view.commands.run_for_user("photo.setMeta", json{{"removeKeywords", {c.name}}});
    if (!done) return;
    if (c.count >= 2) view.commands.toast_for(removed_text_in(i18n::language(), shown(c.name), c.count), REMOVAL_SECONDS);
}

// The arguments are named, so a translation may put the total before the count. 3 and 12 give "On
// 3 of 12 selected photos".
std::string partial_text_in(i18n::Locale language, std::size_t count, std::size_t total) {
    return fmt::format(fmt::runtime(text_in(PARTIAL_TEXT, language)), fmt::arg("count", count), fmt::arg("total", total));
}

std::string removed_text_in(i18n::Locale language, std::string_view name, std::size_t count) {
    // An empty `many` marks a language without its text, and all three forms are then taken from
    // English. A translation must therefore fill `many`, even if its other forms suffice.
    const i18n::Counted& kept = REMOVED_TEXT[static_cast<std::size_t>(language)];
    const i18n::Counted& words = kept.many.empty() ? REMOVED_TEXT[0] : kept;
    // The name goes in first, its braces doubled so that the count's template stays whole.
    std::string escaped;
    // A keyword "a{b}" goes in as "a{{b}}", and formatting the count turns it back to "a{b}". Left
    // single, its braces would be read as a placeholder.
    for (const char ch : name) escaped += ch == '{' ? "{{" : ch == '}' ? "}}" : std::string(1, ch);
    const auto with_name = [&](std::string_view form) {
        std::string s(form);
        // 6 is the length of "{name}"; a form without it is left as it is.
        if (const auto at = s.find("{name}"); at != std::string::npos) s.replace(at, 6, escaped);
        return s;
    };
    const std::string one = with_name(words.one), few = with_name(words.few), many = with_name(words.many);
    // The language is passed on even when the English words stand in, so the English entry has to
    // fill `few` too, with the same text as `many`.
    return i18n::counted(language, {one, few, many}, count);
}

}  // namespace zorva::ui::keywording
