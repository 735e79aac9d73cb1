#include "zorva/ui/widgets/text_field.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/widgets/shortcut_text.h"
#include "zorva/ui/shell/shell.h"
#include "zorva/ui/theme/theme.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::text_field {
namespace {

using kit::Id;
using kit::Rect;
using kit::Response;

// What a field remembers between frames.
struct Memo {
    std::optional<std::string> initial_text;  // while an edit is in progress
    std::uint64_t last_pass = 0;
    bool menu_open = false;
    bool parked = false;  // the focus went to the field's own menu; the edit goes on
    bool select_on_release = false;
    std::optional<MenuAction> pending;
};

Id memo_id(Id field) { return field.with("memo"); }

// Characters (code points) of well-formed UTF-8.
int characters(std::string_view s) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// The byte offset of character `n`.
std::size_t byte_of(std::string_view s, int n) {
    std::size_t i = 0;
    for (int k = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
            if (k == n) return i;
            ++k;
        }
    }
    return s.size();
}

bool is_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

struct Entry {
    std::string_view suffix, shortcut;
    MenuAction action;
};
constexpr std::array<Entry, 4> ENTRIES{{
    {"cut", "Cmd+X", MenuAction::Cut},
    {"copy", "Cmd+C", MenuAction::Copy},
    {"paste", "Cmd+V", MenuAction::Paste},
    {"selectAll", "Cmd+A", MenuAction::SelectAll},
}};
// The entries' labels, in the same order.
// translated
constexpr std::array<std::string_view, 4> LABELS{"Cut", "Copy", "Paste", "Select All"};

#ifdef __APPLE__
constexpr bool MAC = true;
#else
constexpr bool MAC = false;
#endif

// Cut or copy the field's selection: the text edit is not focused in this frame yet, so it
// would not act on the keys; the selection it keeps is used instead.
void cut_or_copy(kit::Context& ctx, Id id, std::string& text, bool cut) {
    const auto selection = kit::text_edit_selection(id);
    if (!selection || selection->empty()) return;
    const int a = std::min(selection->start, selection->end), b = std::max(selection->start, selection->end);
    const std::size_t from = byte_of(text, a), to = byte_of(text, b);
    ctx.copy_text(text.substr(from, to - from));
    if (!cut) return;
    text.erase(from, to - from);
    kit::set_text_edit_selection(id, {a, a, a}, characters(text));
}

}  // namespace

TextField& TextField::hint(std::string_view text) {
    hint_text = std::string(text);
    return *this;
}

TextField& TextField::label(std::string_view text) {
    label_text = std::string(text);
    return *this;
}

Id field_id(std::string_view key) { return Id::of("bn-text-field").with(key); }

void select_all(kit::Context&, Id id, std::string_view text) {
    const int n = characters(text);
    kit::set_text_edit_selection(id, {0, n, n}, n);
}

bool was_editing(kit::Context& ctx, std::string_view key, std::uint64_t pass) {
    const Memo* memo = ctx.get_temp<Memo>(memo_id(field_id(key)));
    return memo && memo->initial_text && memo->last_pass + 1 == pass;
}

void menu(kit::Ui& ui, std::string_view key, Id id, std::string_view text, std::optional<MenuAction>& pending) {
    kit::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::tokens(ctx);
    const auto selection = kit::text_edit_selection(id);
    const bool selected = selection && !selection->empty();
    const kit::TextLayout font = theme::text_style(ctx, theme::TextStyle::Body);
    struct Row {
        kit::Galley label, shortcut;
    };
    std::vector<Row> rows;
    float width = 0;
    for (const Entry& e : ENTRIES) {
        rows.push_back({kit::Galley::layout(i18n::tr(LABELS[rows.size()]), font),
                        kit::Galley::layout(widgets::shortcut_text(e.shortcut, MAC), font)});
        width = std::max(width, rows.back().label.size().x + 32 + rows.back().shortcut.size().x);
    }
    const kit::Vec2 padding{8, 3};
    for (std::size_t i = 0; i < ENTRIES.size(); ++i) {
        const Entry& e = ENTRIES[i];
        if (e.action == MenuAction::SelectAll) ui.separator({1, t.divider});
        const bool enabled = e.action == MenuAction::Paste       ? true
                             : e.action == MenuAction::SelectAll ? !text.empty()
                                                                 : selected;
        const Row& row = rows[i];
        const float height = std::max(row.label.size().y, row.shortcut.size().y) + 2 * padding.y;
        const kit::Id entry_id = ui.next_auto_id();
        const Rect rect = ui.allocate_space({width + 2 * padding.x, height});
        const Response r = ui.ctx().interact(rect, ui.painter().clip_rect(), entry_id,
                                             enabled ? kit::Sense::click_only() : kit::Sense::hover(), enabled && ui.is_enabled(),
                                             ui.layer_hovered());
        if (r.hovered() && r.enabled) ui.painter().rect_filled(rect, 3, t.control_hover);
        const kit::Color32 colour = r.enabled ? t.text : t.text_disabled;
        ui.painter().galley({rect.min.x + padding.x, rect.center().y - row.label.size().y / 2}, row.label, colour);
        ui.painter().galley({rect.max.x - padding.x - row.shortcut.size().x, rect.center().y - row.shortcut.size().y / 2},
                            row.shortcut, r.enabled ? t.text_weak : t.text_disabled);
        ctx.register_widget({r.id, kit::Role::MenuItem, std::string(i18n::tr(LABELS[i])), std::nullopt, false, r.enabled,
                             std::nullopt, rect});
        std::string name(key);
        name += ':';
        name += e.suffix;
        widgets::register_widget(ctx, std::move(name), rect);
        if (r.clicked()) {
            pending = e.action;
            ImGui::CloseCurrentPopup();
        }
    }
}

TextFieldResponse TextField::show(kit::Ui& ui) const {
    kit::Context& ctx = ui.ctx();
    const Id id = field_id(key);
    const std::uint64_t pass = ctx.pass();
    // 1. A field not shown in the previous pass starts afresh.
    Memo memo = ctx.get_temp<Memo>(memo_id(id)) ? *ctx.get_temp<Memo>(memo_id(id)) : Memo{};
    if (memo.last_pass + 1 != pass) memo = Memo{};
    memo.last_pass = pass;

    // 2. Focus asked for by the caller.
    bool focus_now = false;
    if (take_focus) {
        memo.initial_text = *text;
        memo.select_on_release = false;
        ctx.request_focus(id);
        select_all(ctx, id, *text);
        focus_now = true;
    }
    // 3. The menu's action, chosen in an earlier frame.
    if (memo.pending) {
        const MenuAction action = *std::exchange(memo.pending, std::nullopt);
        ctx.request_focus(id);
        focus_now = true;
        switch (action) {
            case MenuAction::Cut: cut_or_copy(ctx, id, *text, true); break;
            case MenuAction::Copy: cut_or_copy(ctx, id, *text, false); break;
            case MenuAction::Paste: shell::paste_from_clipboard(); break;
            case MenuAction::SelectAll: select_all(ctx, id, *text); break;
            case MenuAction::Refocus: break;
        }
    }

    // 4. The text edit's options.
    kit::TextEditOptions options;
    if (hint_text) options.hint = *hint_text;
    options.multiline = multiline;
    options.rows = static_cast<float>(rows.value_or(multiline ? 4 : 1));
    options.font = font;
    options.width = desired_width.value_or(ImGui::CalcItemWidth());
    options.text_color = text_color;
    if (margin) {
        options.margin_left = margin->left;
        options.margin_right = margin->right;
        options.margin_top = margin->top;
        options.margin_bottom = margin->bottom;
    }
    options.align = align.value_or(kit::TextAlign::Left);
    options.framed = framed;
    options.focus_now = focus_now;

    // 5. What this frame brings before the edit reads it.
    const kit::Input& input = ctx.input();
    const bool escape = input.key_pressed(GLFW_KEY_ESCAPE);
    const bool enter = input.key_pressed(GLFW_KEY_ENTER) || input.key_pressed(GLFW_KEY_KP_ENTER);
    const auto noted_selection = kit::text_edit_selection(id);

    // 6. The edit.
    const kit::TextEditOutput edit = kit::text_edit(ui, id, *text, options);
    Response response = edit.response;
    const bool has_focus = edit.focused;
    bool secondary_released = false;
    for (const auto& e : input.pointer_events())
        if (!e.pressed && e.button == kit::Button::secondary && response.rect.contains(e.pos)) secondary_released = true;

    // 7. Accessible name.
    const std::string_view name = label_text ? std::string_view(*label_text) : hint_text ? std::string_view(*hint_text) : "";
    ctx.register_widget({id, kit::Role::TextInput, is_blank(name) ? std::string() : std::string(name), *text, false,
                         ui.is_enabled(), std::nullopt, response.rect});

    // 8. The right-click and the menu keep the selection.
    const bool menu_was_open = memo.menu_open;
    if ((secondary_released || (menu_was_open && !has_focus)) && noted_selection)
        kit::set_text_edit_selection(id, *noted_selection, characters(*text));

    // 9. Registry.
    widgets::register_widget(ctx, std::string(key), response.rect);

    // 10. Taking focus keeps everything selected until the user types.
    if (has_focus && take_focus && !response.changed()) select_all(ctx, id, *text);
    // 11. Nothing in progress any more.
    if (!has_focus && !edit.lost && !memo.parked && !menu_was_open && !memo.pending) memo.initial_text.reset();
    // 12. An edit begins.
    if (has_focus && !memo.initial_text) {
        memo.initial_text = *text;
        if (select_on_focus) {
            if (input.any_down()) {
                memo.select_on_release = true;
            } else {
                select_all(ctx, id, *text);
            }
        }
    }
    // 13. A plain click (no drag) selects everything once released.
    if (memo.select_on_release && !input.any_down()) {
        memo.select_on_release = false;
        const auto selection = kit::text_edit_selection(id);
        if (has_focus && (!selection || selection->empty())) select_all(ctx, id, *text);
    }

    // 14. Context menu.
    bool menu_shown = false;
    ui.context_menu(response, [&](kit::Ui& m) {
        menu_shown = true;
        menu(m, key, id, *text, memo.pending);
        if (escape) ImGui::CloseCurrentPopup();
    });
    memo.menu_open = menu_shown;

    // 15 and 16. How the edit ended, if it did.
    std::optional<FieldOutcome> outcome;
    if (memo.initial_text && edit.lost) {
        if (escape && menu_was_open) {
            memo.pending = MenuAction::Refocus;  // the Escape closed the menu
        } else if (escape) {
            if (*text != *memo.initial_text) {
                *text = *memo.initial_text;
                response.mark_changed();
            }
            outcome = FieldOutcome::Cancelled;
        } else if (enter && !multiline) {
            outcome = FieldOutcome::Submitted;
        } else if (menu_was_open || menu_shown || memo.pending) {
            memo.parked = true;
        } else {
            outcome = FieldOutcome::Left;
        }
    } else if (memo.parked && escape && !memo.pending) {
        memo.pending = MenuAction::Refocus;
        memo.parked = false;
    } else if (memo.parked && !menu_shown && !memo.pending && !has_focus) {
        outcome = FieldOutcome::Left;  // gone elsewhere after the menu
    }
    if (has_focus) memo.parked = false;

    // 17 and 18.
    bool editing = false;
    if (outcome) {
        memo = Memo{.last_pass = pass};
    } else {
        editing = has_focus || memo.parked || memo.menu_open || memo.pending.has_value();
    }
    ctx.insert_temp(memo_id(id), std::move(memo));
    return {response, outcome, editing};
}

}  // namespace zorva::ui::text_field
