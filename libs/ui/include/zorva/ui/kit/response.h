#pragma once
// What a widget's rectangle met this frame: hover, clicks per button, press, drag, focus,
// activation, and whether the widget changed its value.

#include <array>
#include <optional>

#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/kit/id.h"
#include "zorva/ui/kit/input.h"

namespace zorva::ui::kit {

// What a rectangle listens to.
struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;  // takes keyboard focus when clicked, and from Tab
    // Drawn over the widgets before it (a mark on the photo's canvas): a press inside its
    // rectangle of the last frame goes past them to it.
    bool over = false;

    static constexpr Sense hover() { return {}; }
    // Keyboard focus only (Tab reaches it; the pointer passes through).
    static constexpr Sense focus_only() { return {false, false, true}; }
    static constexpr Sense click_only() { return {true, false, true}; }
    static constexpr Sense drag_only() { return {false, true, false}; }
    static constexpr Sense click_and_drag() { return {true, true, true}; }
    constexpr bool interactive() const { return click || drag; }
    constexpr Sense above() const {
        Sense s = *this;
        s.over = true;
        return s;
    }
};

class Response {
public:
    Id id;
    Rect rect;
    Sense sense;
    bool enabled = true;

    bool hovered() const { return hovered_; }
    bool clicked() const { return clicked_by(Button::primary); }
    bool clicked_by(Button b) const { return clicked_[Input::index(b)]; }
    bool secondary_clicked() const { return clicked_by(Button::secondary); }
    bool middle_clicked() const { return clicked_by(Button::middle); }
    bool double_clicked() const { return double_clicked_by(Button::primary); }
    bool double_clicked_by(Button b) const { return double_clicked_[Input::index(b)]; }
    // The pointer went down on this widget and is still held.
    bool is_pointer_button_down_on() const { return pressed_; }
    bool drag_started() const { return drag_started_; }
    bool dragged() const { return dragged_; }
    bool drag_stopped() const { return drag_stopped_; }
    // Pointer movement this frame while dragged.
    Vec2 drag_delta() const { return drag_delta_; }
    // The modifiers held at the end of this frame (they may change during a drag).
    Modifiers modifiers() const { return modifiers_; }
    bool has_focus() const { return has_focus_; }
    bool gained_focus() const { return gained_focus_; }
    bool lost_focus() const { return lost_focus_; }
    // Activated from the keyboard (Enter or Space while focused) or the accessibility list.
    bool activated() const { return activated_; }
    // Accessibility actions asked of this widget.
    bool increment_requested() const { return increment_; }
    bool decrement_requested() const { return decrement_; }
    // The last value asked of this widget this frame, if any (any number, finite or not).
    std::optional<double> value_requested() const { return value_; }
    bool changed() const { return changed_; }
    void mark_changed() { changed_ = true; }
    // A widget made of others that ended its own edit says it let the focus go.
    void mark_lost_focus() { lost_focus_ = true; }

    // This response with another one's events (a widget made of several rectangles).
    Response operator|(const Response& other) const;

private:
    friend class Context;
    bool hovered_ = false;
    std::array<bool, 3> clicked_{};
    std::array<bool, 3> double_clicked_{};
    bool pressed_ = false;
    bool drag_started_ = false, dragged_ = false, drag_stopped_ = false;
    Vec2 drag_delta_;
    Modifiers modifiers_;
    bool has_focus_ = false, gained_focus_ = false, lost_focus_ = false;
    bool activated_ = false, increment_ = false, decrement_ = false;
    std::optional<double> value_;
    bool changed_ = false;
};

}  // namespace zorva::ui::kit
