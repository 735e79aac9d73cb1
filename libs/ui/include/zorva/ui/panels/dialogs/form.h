#pragma once
// The rows of the form dialogs (Export, Contact Sheet PDF, Export Slideshow): a 78 × 24 point
// label cell in the secondary text colour, then one control in the rest of the row; and the
// choice row, one text button per option registered as "button:" + key + "-" + position.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::panels::dialogs {

inline constexpr float FORM_LABEL_WIDTH = 78;
inline constexpr float FORM_ROW_HEIGHT = 24;

// Draws the label cell (`label` English) and gives the rest of the row to `control`.
void form_row(kit::Ui& ui, std::string_view label, const std::function<void(kit::Ui&)>& control);

// As `form_row`, the control's result handed back.
template <class F>
auto field(kit::Ui& ui, std::string_view label, F&& control) {
    using R = std::invoke_result_t<F&, kit::Ui&>;
    if constexpr (std::is_void_v<R>) {
        form_row(ui, label, control);
    } else {
        std::optional<R> out;
        form_row(ui, label, [&](kit::Ui& row) { out.emplace(control(row)); });
        return std::move(*out);
    }
}

// A control area laid out from the right, at least 24 high: `button` (when given) at the
// right end, `width` wide, and `rest` filling what is left before it.
void button_at_right(kit::Ui& ui, float width, const std::function<void(kit::Ui&)>& button,
                     const std::function<void(kit::Ui&)>& rest);

// The buttons of a choice row: `labels` in order under "button:" + `key` + "-" + position,
// the one at `selected` drawn selected; the position clicked this frame.
std::optional<std::size_t> choice_buttons(kit::Ui& ui, std::string_view key, std::span<const std::string_view> labels,
                                          std::optional<std::size_t> selected);

template <class T>
struct FormOption {
    T value;
    std::string_view label;  // English
};

// A choice row bound to `value`: a click stores its option's value; a value no option holds
// shows nothing selected.
template <class T, std::size_t N>
void choices(kit::Ui& ui, std::string_view label, std::string_view key, const FormOption<T> (&options)[N], T& value) {
    std::string_view labels[N];
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < N; ++i) {
        labels[i] = options[i].label;
        if (!selected && options[i].value == value) selected = i;
    }
    form_row(ui, label, [&](kit::Ui& row) {
        if (const auto clicked = choice_buttons(row, key, labels, selected)) value = options[*clicked].value;
    });
}

}  // namespace zorva::ui::panels::dialogs
