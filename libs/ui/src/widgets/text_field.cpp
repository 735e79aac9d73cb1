/*
 * Runs a text field for one frame around kit::text_edit and tells the caller how an edit ended.
 * show() takes the field's Memo out of the context's temporary store, applies a requested focus or
 * a menu choice from an earlier frame, runs the edit, follows the focus, draws the context menu,
 * decides the outcome and stores the Memo again. The order matters, since later steps compare the
 * state before the edit with the state after it. The menu does not change the text itself: it
 * leaves its action in the Memo for the next frame. Positions in a selection count characters, not
 * bytes.
 */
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
    // Its presence is what marks an edit as open; its value is what Escape puts back.
    std::optional<std::string> initial_text;  // while an edit is in progress
    // Compared with the current pass to notice that the field was absent for a while.
    std::uint64_t last_pass = 0;
    // Whether the menu was drawn in the last frame.
    bool menu_open = false;
    bool parked = false;  // the focus went to the field's own menu; the edit goes on
    // Set when the focus arrives while a pointer button is down; the selection is then made at the
    // release.
    bool select_on_release = false;
    // The menu's choice, or a wish to have the focus back, carried out at the start of the next
    // show().
    std::optional<MenuAction> pending;
};

// The memo lives under an id derived from the field's, apart from the field's own.
Id memo_id(Id field) { return field.with("memo"); }

// Characters (code points) of well-formed UTF-8.
int characters(std::string_view s) {
    // Bytes of the form 10xxxxxx continue a character and are skipped: "aé" is three bytes but
    // counts as 2.
    return static_cast<int>(std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// The byte offset of character `n`.
std::size_t byte_of(std::string_view s, int n) {
    // Counts lead bytes until the nth. In "aé", character 1 is at byte 1, and 2 gives 3, the size,
    // so a position at or past the end is a usable end offset.
    std::size_t i = 0;
    for (int k = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) {
            if (k == n) return i;
            ++k;
        }
    }
    return s.size();
}

// True for an empty string too.
bool is_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// One line of the context menu; `suffix` ends its name in the widget registry and `shortcut` is
// written in the Mac form, which shortcut_text converts for display.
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
    // Without a selection nothing is done, so the clipboard keeps what it holds.
    const auto selection = kit::text_edit_selection(id);
    if (!selection || selection->empty()) return;
    // The start may lie after the end, so the two are put in order first.
    const int a = std::min(selection->start, selection->end), b = std::max(selection->start, selection->end);
    // The selection counts characters while std::string works in bytes, hence the conversion.
    const std::size_t from = byte_of(text, a), to = byte_of(text, b);
    ctx.copy_text(text.substr(from, to - from));
    if (!cut) return;
    text.erase(from, to - from);
    // The caret collapses to where the cut began; the length is counted after the erase, so it
    // describes the shortened text.
    kit::set_text_edit_selection(id, {a, a, a}, characters(text));
}

// 1. A field not shown in the previous pass starts afresh.
Memo carried_memo(kit::Context& ctx, Id id, std::uint64_t pass) {
    Memo memo = ctx.get_temp<Memo>(memo_id(id)) ? *ctx.get_temp<Memo>(memo_id(id)) : Memo{};
    // Last shown in pass 7 and now in 9 gives 8 != 9: the old edit is dropped. A second show() of
    // the same key within one pass also fails this test, so a key belongs to one field per pass.
    if (memo.last_pass + 1 != pass) memo = Memo{};
    memo.last_pass = pass;
    return memo;
}

// 2 and 3. The focus the caller asks for, and the menu's action chosen in an earlier frame;
// true when either focuses the field now.
bool asked_actions(kit::Context& ctx, Id id, const TextField& field, Memo& memo) {
    std::string& text = *field.text;
    bool focus_now = false;
    // An explicit request opens a new edit: the present text becomes what Escape restores, and a
    // selection waiting for a button release is dropped because everything is selected here
    // already.
    if (field.take_focus) {
        memo.initial_text = text;
        memo.select_on_release = false;
        ctx.request_focus(id);
        select_all(ctx, id, text);
        focus_now = true;
    }
    if (memo.pending) {
        // The exchange empties `pending` before the action runs, so a choice is carried out once.
        const MenuAction action = *std::exchange(memo.pending, std::nullopt);
        ctx.request_focus(id);
        focus_now = true;
        switch (action) {
            case MenuAction::Cut: cut_or_copy(ctx, id, text, true); break;
            case MenuAction::Copy: cut_or_copy(ctx, id, text, false); break;
            case MenuAction::Paste: shell::paste_from_clipboard(); break;
            case MenuAction::SelectAll: select_all(ctx, id, text); break;
            // The focus requested above is the whole action; text and selection stay as they are.
            case MenuAction::Refocus: break;
        }
    }
    return focus_now;
}

// 4. The text edit's options.
kit::TextEditOptions edit_options(const TextField& field, bool focus_now) {
    kit::TextEditOptions options;
    if (field.hint_text) options.hint = *field.hint_text;
    options.multiline = field.multiline;
    // Without an explicit number, a multiline field gets 4 rows and a single-line one 1.
    options.rows = static_cast<float>(field.rows.value_or(field.multiline ? 4 : 1));
    options.font = field.font;
    // The fallback is the width Dear ImGui would give its next item.
    options.width = field.desired_width.value_or(ImGui::CalcItemWidth());
    options.text_color = field.text_color;
    if (field.margin) {
        options.margin_left = field.margin->left;
        options.margin_right = field.margin->right;
        options.margin_top = field.margin->top;
        options.margin_bottom = field.margin->bottom;
    }
    options.align = field.align.value_or(kit::TextAlign::Left);
    options.framed = field.framed;
    options.focus_now = focus_now;
    return options;
}

// Looks for the release, not the press, of the secondary button inside the field.
bool secondary_released(const kit::Input& input, const Rect& rect) {
    bool released = false;
    for (const auto& e : input.pointer_events())
        if (!e.pressed && e.button == kit::Button::secondary && rect.contains(e.pos)) released = true;
    return released;
}

// 10 to 13. The edit in progress and the selection as the focus comes and goes.
void follow_focus(kit::Context& ctx, Id id, const TextField& field, Memo& memo, const kit::TextEditOutput& edit,
                  bool menu_was_open) {
    const std::string& text = *field.text;
    const kit::Input& input = ctx.input();
    // In the frame that loses the focus, step 11 must leave `initial_text` alone: outcome_of needs
    // it to recognise and end the edit. An open menu, a parked edit or a pending action protects
    // it too.
    const bool has_focus = edit.focused;
    // 10. Taking focus keeps everything selected until the user types.
    if (has_focus && field.take_focus && !edit.response.changed()) select_all(ctx, id, text);
    // 11. Nothing in progress any more.
    if (!has_focus && !edit.lost && !memo.parked && !menu_was_open && !memo.pending) memo.initial_text.reset();
    // 12. An edit begins.
    if (has_focus && !memo.initial_text) {
        memo.initial_text = text;
        if (field.select_on_focus) {
            // With a button down, the click may still be placing the caret or starting a drag, so
            // the selection waits for the release; otherwise, as with focus from the keyboard, it
            // is made at once.
            if (input.any_down()) {
                memo.select_on_release = true;
            } else {
                select_all(ctx, id, text);
            }
        }
    }
    // 13. A plain click (no drag) selects everything once released.
    if (memo.select_on_release && !input.any_down()) {
        memo.select_on_release = false;
        const auto selection = kit::text_edit_selection(id);
        // A drag has left a selection of its own, which is kept.
        if (has_focus && (!selection || selection->empty())) select_all(ctx, id, text);
    }
}

// What the end of an edit is decided from.
struct FrameEnd {
    // The two keys are those pressed in this frame.
    bool escape = false, enter = false;
    // `menu_was_open` speaks of the previous frame, `menu_shown` of this one; they differ in the
    // frame where the menu opens or closes.
    bool menu_was_open = false, menu_shown = false;
    // Both as reported by this frame's edit; `lost` marks the frame in which the focus goes.
    bool has_focus = false, lost = false;
};

// 15 and 16. How the edit ended, if it did.
std::optional<FieldOutcome> outcome_of(const TextField& field, Memo& memo, Response& response, const FrameEnd& end) {
    // Stays empty while the edit goes on. The order of the tests decides between causes in one
    // frame: Escape comes before Enter, and Enter before the menu.
    std::optional<FieldOutcome> outcome;
    if (memo.initial_text && end.lost) {
        if (end.escape && end.menu_was_open) {
            // The edit stays open and the next show() asks for the focus again.
            memo.pending = MenuAction::Refocus;  // the Escape closed the menu
        } else if (end.escape) {
            // Opened with "abc" and changed to "abcd", the field goes back to "abc" and reports a
            // change; with the text untouched, Escape still cancels but no change is reported.
            if (*field.text != *memo.initial_text) {
                *field.text = *memo.initial_text;
                response.mark_changed();
            }
            outcome = FieldOutcome::Cancelled;
        } else if (end.enter && !field.multiline) {
            // The text keeps what was typed. In a multiline field Enter does not submit, so a loss
            // of focus there is judged by the later branches.
            outcome = FieldOutcome::Submitted;
        } else if (end.menu_was_open || end.menu_shown || memo.pending) {
            // The focus went to the menu, so no outcome yet; the branches below settle it in a
            // later frame.
            memo.parked = true;
        } else {
            outcome = FieldOutcome::Left;
        }
    } else if (memo.parked && end.escape && !memo.pending) {
        // Escape while the edit is parked returns to the field rather than cancelling; a second
        // Escape, once the field has the focus, can cancel.
        memo.pending = MenuAction::Refocus;
        memo.parked = false;
    } else if (memo.parked && !end.menu_shown && !memo.pending && !end.has_focus) {
        // A chosen action would have set `pending`, so here the menu closed without a choice and
        // the focus did not return.
        outcome = FieldOutcome::Left;  // gone elsewhere after the menu
    }
    if (end.has_focus) memo.parked = false;
    return outcome;
}

}  // namespace

// Copies the text, so the view may end after the call, and returns the field for chaining. The
// hint also serves as the accessible name when no label is given.
TextField& TextField::hint(std::string_view text) {
    hint_text = std::string(text);
    return *this;
}

// show() uses the label as the accessible name, ahead of the hint; it does not draw it.
TextField& TextField::label(std::string_view text) {
    label_text = std::string(text);
    return *this;
}

// The id depends on the key alone, so was_editing can find a field's memo without the field.
Id field_id(std::string_view key) { return Id::of("bn-text-field").with(key); }

// Selects from 0 to the character count, with the caret at the end: "né" gives {0, 2, 2}.
void select_all(kit::Context&, Id id, std::string_view text) {
    const int n = characters(text);
    kit::set_text_edit_selection(id, {0, n, n}, n);
}

// To be asked before the field is shown in this pass: show() sets last_pass to the current pass,
// after which the comparison fails. It also answers false once the field has missed a whole pass.
bool was_editing(kit::Context& ctx, std::string_view key, std::uint64_t pass) {
    const Memo* memo = ctx.get_temp<Memo>(memo_id(field_id(key)));
    return memo && memo->initial_text && memo->last_pass + 1 == pass;
}

// Draws the entries in two rounds: the first lays out the texts to find a common width, the second
// places and senses the rows. A click is stored in `pending` for asked_actions.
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
        // rows.size() is read before the row is added, so it is the index of the current entry in
        // LABELS.
        rows.push_back({kit::Galley::layout(i18n::tr(LABELS[rows.size()]), font),
                        kit::Galley::layout(widgets::shortcut_text(e.shortcut, MAC), font)});
        // 32 is the least gap between label and shortcut. With texts 60 and 40 wide the row needs
        // 132, or 148 with the padding; the label then ends at 68 and the shortcut starts at 100.
        width = std::max(width, rows.back().label.size().x + 32 + rows.back().shortcut.size().x);
    }
    const kit::Vec2 padding{8, 3};
    for (std::size_t i = 0; i < ENTRIES.size(); ++i) {
        const Entry& e = ENTRIES[i];
        if (e.action == MenuAction::SelectAll) ui.separator({1, t.divider});
        // Paste is offered without looking at the clipboard; Select All needs some text, Cut and
        // Copy a selection.
        const bool enabled = e.action == MenuAction::Paste       ? true
                             : e.action == MenuAction::SelectAll ? !text.empty()
                                                                 : selected;
        const Row& row = rows[i];
        const float height = std::max(row.label.size().y, row.shortcut.size().y) + 2 * padding.y;
        const kit::Id entry_id = ui.next_auto_id();
        const Rect rect = ui.allocate_space({width + 2 * padding.x, height});
        // A disabled entry senses hovering alone, so it cannot be clicked and leave an action.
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
        // For a field with the key "title" the first entry is registered as "title:cut".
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
    // A working copy: changes last beyond this frame only through the insert_temp at the end.
    Memo memo = carried_memo(ctx, id, pass);
    const bool focus_now = asked_actions(ctx, id, *this, memo);
    const kit::TextEditOptions options = edit_options(*this, focus_now);

    // 5. What this frame brings before the edit reads it.
    const kit::Input& input = ctx.input();
    const bool escape = input.key_pressed(GLFW_KEY_ESCAPE);
    const bool enter = input.key_pressed(GLFW_KEY_ENTER) || input.key_pressed(GLFW_KEY_KP_ENTER);
    // Noted before the edit runs, because the edit may alter the selection on a right-click or on
    // losing the focus; step 8 puts it back.
    const auto noted_selection = kit::text_edit_selection(id);

    // 6. The edit.
    const kit::TextEditOutput edit = kit::text_edit(ui, id, *text, options);
    Response response = edit.response;
    const bool has_focus = edit.focused;
    const bool secondary = secondary_released(input, response.rect);

    // 7. Accessible name.
    const std::string_view name = label_text ? std::string_view(*label_text) : hint_text ? std::string_view(*hint_text) : "";
    ctx.register_widget({id, kit::Role::TextInput, is_blank(name) ? std::string() : std::string(name), *text, false,
                         ui.is_enabled(), std::nullopt, response.rect});

    // 8. The right-click and the menu keep the selection.
    const bool menu_was_open = memo.menu_open;
    if ((secondary || (menu_was_open && !has_focus)) && noted_selection)
        kit::set_text_edit_selection(id, *noted_selection, characters(*text));

    // 9. Registry.
    widgets::register_widget(ctx, std::string(key), response.rect);

    follow_focus(ctx, id, *this, memo, edit, menu_was_open);

    // 14. Context menu.
    bool menu_shown = false;
    ui.context_menu(response, [&](kit::Ui& m) {
        menu_shown = true;
        menu(m, key, id, *text, memo.pending);
        if (escape) ImGui::CloseCurrentPopup();
    });
    // The callback sets the flag when the menu is drawn; otherwise it stays false.
    memo.menu_open = menu_shown;

    const FrameEnd end{escape, enter, menu_was_open, menu_shown, has_focus, edit.lost};
    const std::optional<FieldOutcome> outcome = outcome_of(*this, memo, response, end);

    // 17 and 18.
    bool editing = false;
    if (outcome) {
        // Everything about the finished edit is forgotten except the pass, so the next frame does
        // not count as a gap.
        memo = Memo{.last_pass = pass};
    } else {
        // An edit whose focus is with the menu, or is about to come back, still counts as editing.
        editing = has_focus || memo.parked || memo.menu_open || memo.pending.has_value();
    }
    ctx.insert_temp(memo_id(id), std::move(memo));
    return {response, outcome, editing};
}

}  // namespace zorva::ui::text_field
