#pragma once
// Every text input of the program: the toolkit's text edit with one answer per edit
// (submitted with Return, left, or cancelled with Escape, which puts the text back), optional
// select-all on focus, and a context menu (Cut, Copy, Paste, Select All) whose action the
// field carries out itself after the menu closed, so the selection survives the right-click.
// A small memo per field lives in the toolkit's temporary memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/kit/text_edit.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui::text_field {

enum class MenuAction : std::uint8_t { Cut = 0, Copy = 1, Paste = 2, SelectAll = 3, Refocus = 4 };
enum class FieldOutcome : std::uint8_t { Submitted = 0, Left = 1, Cancelled = 2 };

// The inner margin, in points.
struct FieldMargin {
    std::int8_t left = 4, right = 4, top = 2, bottom = 2;
};

struct TextFieldResponse {
    kit::Response response;  // changed also when Escape put the text back
    std::optional<FieldOutcome> outcome;  // how the edit ended in this frame
    bool editing = false;  // an edit is still in progress after this frame
};

struct TextField {
    std::string_view key;  // id salt and registry name
    std::string* text = nullptr;
    std::optional<std::string> hint_text;   // already translated
    std::optional<std::string> label_text;  // accessible name, already translated
    bool multiline = false;
    std::optional<std::size_t> rows;  // 4 for a multi-line field, 1 otherwise
    std::optional<kit::TextLayout> font;
    std::optional<float> desired_width;  // infinity fills the available width
    std::optional<kit::Color32> text_color;
    std::optional<FieldMargin> margin;
    std::optional<kit::TextAlign> align;
    bool framed = true;
    bool select_on_focus = false;
    bool take_focus = false;  // focus now, with the whole text selected

    TextField& hint(std::string_view text);
    TextField& label(std::string_view text);
    TextFieldResponse show(kit::Ui& ui) const;
};

// The field's id for `key`.
kit::Id field_id(std::string_view key);
// Selects the whole `text` of the field `id`, cursor at the end.
void select_all(kit::Context& ctx, kit::Id id, std::string_view text);
// The context menu's entries for the field; a clicked entry's action goes to `pending`.
void menu(kit::Ui& ui, std::string_view key, kit::Id id, std::string_view text, std::optional<MenuAction>& pending);
// The field `key` was being edited in the pass before `pass`.
bool was_editing(kit::Context& ctx, std::string_view key, std::uint64_t pass);

}  // namespace zorva::ui::text_field
