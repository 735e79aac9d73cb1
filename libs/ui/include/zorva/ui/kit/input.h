#pragma once
// One frame's input as widgets read it, built from the window shell's event list: the
// pointer with its presses, clicks (with their count, for double clicks) and releases in the
// order they came, keys and the scroll delta, each of which a widget may consume so that no
// other widget sees it.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "zorva/ui/kit/geometry.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui::kit {

using shell::Button;
using shell::Modifiers;

// A press counts as a click when released within this time and distance.
inline constexpr double MAX_CLICK_SECONDS = 0.8;
inline constexpr float MAX_CLICK_DISTANCE = 6.0f;
// A click this soon after the last one, near it, raises the count (double click).
inline constexpr double MAX_DOUBLE_CLICK_SECONDS = 0.3;

struct PointerEvent {
    Pos2 pos;
    Button button = Button::primary;
    bool pressed = false;
    Modifiers modifiers;
    // On a release that makes a click: 1 for a single click, 2 for a double click, ...
    int click_count = 0;
    // On a release: the press had moved beyond the click distance.
    bool was_drag = false;
};

struct KeyEvent {
    int key = 0;  // a GLFW key code: the physical key
    bool pressed = false;
    bool repeat = false;
    Modifiers modifiers;
    bool consumed = false;
    int logical = 0;  // the key the layout puts there (shell::logical_key)
};

class Input {
public:
    // Takes a frame's events at `time` (seconds, increasing).
    void begin_frame(const std::vector<shell::Event>& events, double time);

    double time() const { return time_; }
    double delta_time() const { return delta_time_; }

    // The pointer's last known position; none before it entered.
    std::optional<Pos2> pointer() const { return pointer_; }
    // Movement since the last frame.
    Vec2 pointer_delta() const { return pointer_delta_; }
    bool button_down(Button b) const { return down_[index(b)]; }
    bool any_down() const { return down_[0] || down_[1] || down_[2]; }
    // Where and when the button now held went down.
    std::optional<Pos2> press_origin(Button b) const { return press_[index(b)].origin; }
    // The press now held has moved beyond the click distance.
    bool press_moved(Button b) const { return press_[index(b)].moved; }
    const std::vector<PointerEvent>& pointer_events() const { return pointer_events_; }
    Modifiers modifiers() const { return modifiers_; }

    // Key presses not yet consumed.
    bool key_pressed(int key) const;
    // True, once per press, when `key` was pressed this frame with exactly `modifiers`; later
    // callers in the same frame see no press.
    bool consume_key(Modifiers modifiers, int key);
    std::vector<KeyEvent>& key_events() { return keys_; }
    const std::vector<KeyEvent>& key_events() const { return keys_; }
    const std::string& text() const { return text_; }
    const std::optional<std::string>& pasted() const { return pasted_; }
    bool copy_requested() const { return copy_; }
    bool cut_requested() const { return cut_; }

    // The frame's wheel movement in points (x right, y down the page) that no one has taken.
    Vec2 scroll_delta() const { return scroll_; }
    // Takes the scroll delta: later callers see none.
    Vec2 consume_scroll() { return std::exchange(scroll_, Vec2{}); }
    // The frame's wheel events as they came, each with its unit.
    const std::vector<shell::MouseWheel>& wheel_events() const { return wheels_; }
    float zoom_delta() const { return zoom_; }
    // The frame's touch and pen contacts as they came.
    const std::vector<shell::Touch>& touches() const { return touches_; }

    static constexpr std::size_t index(Button b) { return static_cast<std::size_t>(b); }

private:
    struct Press {
        std::optional<Pos2> origin;
        double time = 0;
        bool moved = false;
    };
    struct LastClick {
        Pos2 pos;
        double time = -1e9;
        int count = 0;
    };

    double time_ = 0, delta_time_ = 0;
    bool started_ = false;
    std::optional<Pos2> pointer_;
    Vec2 pointer_delta_;
    std::array<bool, 3> down_{};
    std::array<Press, 3> press_{};
    std::array<LastClick, 3> last_click_{};
    std::vector<PointerEvent> pointer_events_;
    std::vector<KeyEvent> keys_;
    std::string text_;
    std::optional<std::string> pasted_;
    bool copy_ = false, cut_ = false;
    Vec2 scroll_;
    std::vector<shell::MouseWheel> wheels_;
    std::vector<shell::Touch> touches_;
    float zoom_ = 1;
    Modifiers modifiers_;
};

}  // namespace zorva::ui::kit
