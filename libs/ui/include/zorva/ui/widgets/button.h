#pragma once
// The program's own push button for dialogs: four looks (Primary, Secondary, Danger, Quiet)
// in three sizes, coloured from the theme tokens, with an optional icon before the label.
// The label, accessible label and hover text are English; the button translates them each
// time it shows them. A button with a widget key is found by that key in the registry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/ui/icons/icons.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::button {

enum class ButtonSize : std::uint8_t { Small = 0, Medium = 1, Large = 2 };
enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Danger = 2, Quiet = 3 };
enum class ButtonState : std::uint8_t { Rest = 0, Hovered = 1, Pressed = 2, Disabled = 3 };

// A size's measures in points; the paddings are both sides together.
struct Metrics {
    float height, font_size, radius, text_padding, icon_side, gap, icon_text_padding;
};
Metrics metrics(ButtonSize size);

struct Look {
    std::optional<kit::Color32> fill, border;
    kit::Color32 text;
    bool operator==(const Look&) const = default;
};
// The colours of one look; Primary and Danger are first darkened until white text reads.
Look look(const theme::Tokens& tokens, ButtonKind kind, ButtonState state);

// The contrast ratio of a colour against white.
double contrast_with_white(kit::Color32 c);

struct Button {
    std::optional<std::string> widget_key;
    std::optional<std::string_view> label, accessible_label, hover;
    std::optional<kit::Id> id_salt;
    float min_width = 0;
    bool enabled = true;
    ButtonSize size = ButtonSize::Medium;
    ButtonKind kind = ButtonKind::Secondary;
    std::optional<icons::Icon> icon;

    // Keeps a copy of `key` as the widget key, replacing an earlier one.
    Button& widget(std::string_view key);
    // The translated label on one line in the button's font; none without a label.
    std::shared_ptr<const kit::Galley> galley(kit::Ui& ui) const;
    // The button's size for a label `text_width` wide (0: none).
    kit::Vec2 size_for(float text_width) const;
    // Allocates the button's size in the layout and shows it there.
    kit::Response show(kit::Ui& ui) const;
    kit::Response show_at(kit::Ui& ui, kit::Rect rect) const;
};

}  // namespace zorva::ui::button
