#pragma once
// The toolkit's state across frames: the input of the frame, interaction (which widget holds
// the pointer, which has keyboard focus), typed temporary memory by id (never saved), the
// frame pass counter, the pointer cursor, the clipboard, repaint requests, the list of
// widgets drawn in a frame with their role, label, value, state and range (what the control
// channel and tests read in place of an accessibility tree) and the frame's hover texts.

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorva/ui/kit/id.h"
#include "zorva/ui/kit/input.h"
#include "zorva/ui/kit/response.h"

namespace zorva::ui::kit {

class Ui;

enum class Role : std::uint8_t {
    Unknown, Label, Link, Button, Selectable, CheckBox, Slider, TextInput, ComboBox, MenuItem, Image, CollapsingHeader
};

struct WidgetRange {
    double min = 0, max = 0, step = 0;
    bool operator==(const WidgetRange&) const = default;
};

struct WidgetInfo {
    Id id;
    Role role = Role::Unknown;
    std::string label;
    std::optional<std::string> value;
    bool selected = false;
    bool enabled = true;
    std::optional<WidgetRange> range;
    Rect rect;
};

// A widget's entry with its texts borrowed, copied into the list's kept storage.
struct WidgetView {
    Id id;
    Role role = Role::Unknown;
    std::string_view label;
    std::optional<std::string_view> value;
    bool selected = false;
    bool enabled = true;
    std::optional<WidgetRange> range;
    Rect rect;
};

enum class Action : std::uint8_t { Activate, Increment, Decrement, Focus };

// `None` hides the system pointer (a widget draws its own).
enum class CursorIcon : std::uint8_t {
    Default, PointingHand, Text, Grab, Grabbing, ResizeHorizontal, ResizeVertical, NotAllowed,
    Crosshair, ResizeNwSe, ResizeNeSw, Move, None
};

class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // One frame of the window shell: input, then `ui` on the whole window, inside the GUI
    // toolkit's frame (the shell's App::ui).
    void run(const shell::Frame& frame, const std::function<void(Ui&)>& ui);
    // The same in steps, for callers that draw several areas themselves.
    void begin_frame(const std::vector<shell::Event>& events, double time);
    void end_frame();

    // Passes begun by this context, from 1 in the first (a discarded pass counts).
    std::uint64_t pass() const { return pass_; }
    // Asks that this pass be not painted and the frame drawn again at once; whoever runs the
    // frames takes the request (the window shell's `request_discard`). The first reason of a
    // pass is kept.
    void request_discard(std::string reason) {
        if (!discard_) discard_ = std::move(reason);
    }
    // This pass's request, taken.
    std::optional<std::string> take_discard() { return std::exchange(discard_, std::nullopt); }
    Input& input() { return input_; }
    const Input& input() const { return input_; }

    // ---- temporary memory ------------------------------------------------------
    template <class T>
    void insert_temp(Id id, T value) {
        memory_[id] = std::move(value);
    }
    // Null when nothing, or a value of another type, is stored under `id`.
    template <class T>
    T* get_temp(Id id) {
        const auto it = memory_.find(id);
        return it == memory_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    const T* get_temp(Id id) const {
        const auto it = memory_.find(id);
        return it == memory_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <class T>
    T& get_temp_mut_or(Id id, T fallback) {
        if (T* v = get_temp<T>(id)) return *v;
        auto& slot = memory_[id];
        slot = std::move(fallback);
        return *std::any_cast<T>(&slot);
    }
    void remove_temp(Id id) { memory_.erase(id); }
    bool has_temp(Id id) const { return memory_.contains(id); }

    // ---- interaction -------------------------------------------------------------
    // The response of `rect` (seen through `clip`) under `id`; `layer_hovered` says the
    // pointer is over the window the rectangle is drawn in, not over another one above it.
    Response interact(Rect rect, Rect clip, Id id, Sense sense, bool enabled, bool layer_hovered);
    // The widget holding the pointer (pressed on, being dragged); none when no one.
    Id active() const { return active_; }
    // The widget being dragged; none when no drag is under way.
    Id dragged() const { return dragging_ ? active_ : Id::none(); }
    // Ends the drag or press under way: its widget lets go of the pointer until the next press.
    void stop_drag() {
        active_ = Id::none();
        dragging_ = false;
    }

    Id focused() const { return focus_; }
    void request_focus(Id id) { focus_ = id; }
    // Widgets sensing focus join the frame's focus order as they are drawn; at the frame's
    // end an unconsumed Tab moves the focus to the next of them (Shift+Tab: the previous),
    // wrapping round.
    const std::vector<Id>& focus_order() const { return focus_order_; }
    void surrender_focus(Id id) {
        if (focus_ == id) focus_ = Id::none();
    }
    // A focusable widget with this id was drawn in this frame or the last one.
    bool drawn_recently(Id id) const;

    // Whether the application window has keyboard focus: the shell's frame says (run); a
    // caller running frames in steps sets it.
    bool window_focused() const { return window_focused_; }
    void set_window_focused(bool focused) { window_focused_ = focused; }

    // Acts on a widget as the accessibility tree would; the widget sees it in its next frame.
    void accessibility_action(Id id, Action action) { actions_.push_back({id, action, std::nullopt}); }
    // Asks a widget to take a value (a slider's set-value request), seen in its next frame.
    void accessibility_action(Id id, double value) { actions_.push_back({id, std::nullopt, value}); }

    // ---- widgets of the frame ------------------------------------------------------
    void register_widget(WidgetInfo info);
    // The same entry, its texts copied where the entry in this place had its own frames ago,
    // so that a frame like the last allocates nothing.
    void register_widget_view(const WidgetView& view);
    // The widgets of the last finished frame, in drawing order.
    const std::vector<WidgetInfo>& widgets() const { return finished_widgets_; }
    const WidgetInfo* widget(std::string_view label) const;
    // The hover texts shown as tooltips in the frame, in order; `hover_texts` gives those of
    // the last finished frame, as `widgets` does its widgets.
    void note_hover_text(std::string_view text) { hover_texts_.emplace_back(text); }
    const std::vector<std::string>& hover_texts() const { return finished_hover_texts_; }

    // ---- platform --------------------------------------------------------------------
    void set_cursor(CursorIcon icon) { cursor_ = icon; }
    CursorIcon cursor() const { return cursor_; }
    // Puts text on the clipboard (and keeps it, for the shell and tests to read).
    void copy_text(std::string text);
    const std::string& copied_text() const { return copied_; }
    void request_repaint();
    void request_repaint_after(double seconds);
    // The soonest repaint asked for during the last frame, in seconds from its time.
    std::optional<double> repaint_after() const { return repaint_after_; }

private:
    void move_focus(int step);
    // A press at `p` belongs to a widget drawn over the one with `id` (by last frame's rects).
    bool covered(Id id, Pos2 p) const;

    struct PendingAction {
        Id id;
        std::optional<Action> action;  // none: a value request
        std::optional<double> value;
    };

    Input input_;
    std::uint64_t pass_ = 0;
    std::optional<std::string> discard_;
    std::unordered_map<Id, std::any> memory_;

    Id active_;
    Button active_button_ = Button::primary;
    bool dragging_ = false;
    std::vector<Id> claimed_;  // per pointer event of the frame: the widget that took it
    // The rectangles of widgets drawn over others, in drawing order: this frame's, the last.
    std::vector<std::pair<Id, Rect>> over_now_, over_last_;

    Id focus_, focus_at_begin_, focus_before_;
    std::vector<Id> focus_order_, focus_order_last_;
    bool window_focused_ = true;
    std::vector<PendingAction> actions_, actions_now_;

    // This frame's entries are the first `widgets_used_` of `widgets_`; the rest are kept
    // for their text storage.
    std::vector<WidgetInfo> widgets_, finished_widgets_;
    std::size_t widgets_used_ = 0;
    std::vector<std::string> hover_texts_, finished_hover_texts_;
    CursorIcon cursor_ = CursorIcon::Default;
    std::string copied_;
    std::optional<double> repaint_after_, repaint_after_next_;
};

}  // namespace zorva::ui::kit
