/*
 * Runs one frame of an immediate-mode UI and decides which widget holds the pointer and the
 * keyboard focus. run() passes the shell's events to begin_frame, calls the caller's ui inside one
 * full-size ImGui window, then lets end_frame handle Tab and publish the results. In between,
 * interact() answers each widget from the shared input. Several lists come in pairs, one being
 * filled and one from the frame before, because a widget can't know what will be drawn after it.
 */
#include "zorva/ui/kit/context.h"

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "zorva/ui/kit/ui.h"

namespace zorva::ui::kit {

// Has to run before any widget: it turns this frame's lists into last frame's and empties the ones
// widgets fill. active_, active_button_ and dragging_ are left alone, so a press can last over
// many frames.
void Context::begin_frame(const std::vector<shell::Event>& events, double time) {
    ++pass_;
    discard_.reset();
    input_.begin_frame(events, time);
    // One slot per pointer event, so this has to follow input_.begin_frame. A slot names the
    // widget that took that press, which keeps a second widget from taking it too.
    claimed_.assign(input_.pointer_events().size(), Id::none());
    // Swapped and cleared rather than moved out, so the lists keep their room.
    over_last_.swap(over_now_);
    over_now_.clear();
    // Two steps of focus history. If focus moves from A to B during one frame, the next has A in
    // focus_before_ and B in focus_at_begin_, and interact() tells both.
    focus_before_ = focus_at_begin_;
    focus_at_begin_ = focus_;
    actions_now_.swap(actions_);
    actions_.clear();
    widgets_used_ = 0;
    hover_texts_.clear();
    focus_order_last_.swap(focus_order_);
    focus_order_.clear();
    cursor_ = CursorIcon::Default;
    repaint_after_next_.reset();
}

namespace {

// The window's pointer shape for a cursor kind; GLFW 3.3 has no diagonal resize or move
// shapes: diagonals show the crosshair, a move the hand.
shell::Cursor shell_cursor(CursorIcon icon) {
    using C = shell::Cursor;
    switch (icon) {
        case CursorIcon::Text: return C::text;
        case CursorIcon::PointingHand:
        case CursorIcon::Grab:
        case CursorIcon::Grabbing:
        case CursorIcon::Move: return C::hand;
        case CursorIcon::ResizeHorizontal: return C::resize_horizontal;
        case CursorIcon::ResizeVertical: return C::resize_vertical;
        case CursorIcon::Crosshair:
        case CursorIcon::ResizeNwSe:
        case CursorIcon::ResizeNeSw: return C::crosshair;
        case CursorIcon::None: return C::hidden;
        case CursorIcon::Default:
        case CursorIcon::NotAllowed: break;
    }
    return C::arrow;
}

}  // namespace

// Steps through the focusable widgets in the order they called interact(), wrapping at both ends.
// With three of them, stepping back from the first gives (0 - 1 + 3) % 3 = 2, the last; without
// the added n the remainder would be negative. If the focused widget is not in the list, a forward
// step starts at the first and a backward one at the last.
void Context::move_focus(int step) {
    if (focus_order_.empty()) return;
    const auto n = static_cast<std::ptrdiff_t>(focus_order_.size());
    const auto at = std::find(focus_order_.begin(), focus_order_.end(), focus_);
    if (at == focus_order_.end()) {
        focus_ = step > 0 ? focus_order_.front() : focus_order_.back();
        return;
    }
    focus_ = focus_order_[static_cast<std::size_t>(((at - focus_order_.begin()) + step + n) % n)];
}

// Tab is handled after drawing, when focus_order_ is complete and widgets have had their chance to
// consume the key.
void Context::end_frame() {
    for (auto& k : input_.key_events()) {
        if (k.key != GLFW_KEY_TAB || !k.pressed || k.consumed || k.modifiers.ctrl || k.modifiers.alt || k.modifiers.command)
            continue;
        k.consumed = true;
        move_focus(k.modifiers.shift ? -1 : 1);
    }
    // A widget that held the pointer and was not drawn when it was let go releases it here.
    if (!active_.is_none() && !input_.button_down(active_button_)) {
        active_ = Id::none();
        dragging_ = false;
    }
    // Slots past widgets_used_ are left over from an older frame and must go before the list is
    // published. The swap hands back the old list, whose strings register_widget_view refills.
    widgets_.resize(widgets_used_);
    finished_widgets_.swap(widgets_);
    widgets_used_ = 0;
    finished_hover_texts_.swap(hover_texts_);
    hover_texts_.clear();
    repaint_after_ = repaint_after_next_;
    // Indexed by the numeric value of cursor_, so a kind added to or moved within CursorIcon needs
    // the same change here.
    static constexpr ImGuiMouseCursor CURSORS[] = {
        ImGuiMouseCursor_Arrow,      ImGuiMouseCursor_Hand,       ImGuiMouseCursor_TextInput, ImGuiMouseCursor_Hand,
        ImGuiMouseCursor_ResizeAll,  ImGuiMouseCursor_ResizeEW,   ImGuiMouseCursor_ResizeNS,  ImGuiMouseCursor_NotAllowed,
        shell::cursors::CROSSHAIR,   ImGuiMouseCursor_ResizeNWSE, ImGuiMouseCursor_ResizeNESW, ImGuiMouseCursor_ResizeAll,
        ImGuiMouseCursor_None,
    };
    if (ImGui::GetCurrentContext()) ImGui::SetMouseCursor(CURSORS[static_cast<std::size_t>(cursor_)]);
    shell::set_cursor(shell_cursor(cursor_));
}

void Context::register_widget(WidgetInfo info) {
    if (widgets_used_ < widgets_.size()) {
        widgets_[widgets_used_] = std::move(info);
    } else {
        widgets_.push_back(std::move(info));
    }
    ++widgets_used_;
}

// Refills a slot in place, so the label and value strings can reuse their storage. The slot may
// still hold another widget's data from an earlier frame, so each field has to be written.
void Context::register_widget_view(const WidgetView& view) {
    if (widgets_used_ == widgets_.size()) widgets_.emplace_back();
    WidgetInfo& slot = widgets_[widgets_used_++];
    slot.id = view.id;
    slot.role = view.role;
    slot.label.assign(view.label);
    if (!view.value) {
        slot.value.reset();
    } else if (slot.value) {
        slot.value->assign(*view.value);
    } else {
        slot.value.emplace(*view.value);
    }
    slot.selected = view.selected;
    slot.enabled = view.enabled;
    slot.range = view.range;
    slot.rect = view.rect;
}

bool Context::drawn_recently(Id id) const {
    return std::find(focus_order_.begin(), focus_order_.end(), id) != focus_order_.end() ||
           std::find(focus_order_last_.begin(), focus_order_last_.end(), id) != focus_order_last_.end();
}

void Context::run(const shell::Frame& frame, const std::function<void(Ui&)>& ui) {
    window_focused_ = frame.focused;
    begin_frame(frame.events, frame.time);
    const ImVec2 size{static_cast<float>(frame.width), static_cast<float>(frame.height)};
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##zorva", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar(2);
    Ui root(*this, Painter(ImGui::GetWindowDrawList()), Rect{{0, 0}, {size.x, size.y}}, Id::of("root"));
    ui(root);
    ImGui::End();
    end_frame();
}

// Uses last frame's list, since widgets still to come in this frame are unknown. With A, B and C
// listed in that order, B gets own = 2 and is tested against C alone; a widget not in the list
// gets own = 0 and is tested against all three.
bool Context::covered(Id id, Pos2 p) const {
    // Widgets not drawn over others lie under all that are; among those, later is higher.
    std::size_t own = 0;
    for (std::size_t i = 0; i < over_last_.size(); ++i)
        if (over_last_[i].first == id) own = i + 1;
    for (std::size_t i = own; i < over_last_.size(); ++i)
        if (over_last_[i].first != id && over_last_[i].second.contains(p)) return true;
    return false;
}

Response Context::interact(Rect rect, Rect clip, Id id, Sense sense, bool enabled, bool layer_hovered) {
    Response r;
    r.id = id;
    r.rect = rect;
    r.sense = sense;
    r.enabled = enabled;
    r.modifiers_ = input_.modifiers();
    if (sense.focusable && enabled) focus_order_.push_back(id);
    const Rect hit = rect.intersect(clip);
    const auto inside = [&](Pos2 p) { return layer_hovered && hit.contains(p); };
    if (sense.over && enabled && sense.interactive()) over_now_.emplace_back(id, hit);
    const auto pointer = input_.pointer();
    r.hovered_ = pointer && inside(*pointer) && (active_.is_none() || active_ == id);
    // A disabled widget can still report hovering, but takes no press, key, action or focus.
    if (!enabled) return r;

    if (sense.interactive()) {
        const auto& events = input_.pointer_events();
        for (std::size_t i = 0; i < events.size(); ++i) {
            const PointerEvent& e = events[i];
            const std::size_t b = Input::index(e.button);
            if (e.pressed) {
                // The first widget to call with the press inside it gets it, unless a widget drawn
                // over it covers the point.
                if (claimed_[i].is_none() && active_.is_none() && inside(e.pos) && !covered(id, e.pos)) {
                    claimed_[i] = id;
                    active_ = id;
                    active_button_ = e.button;
                    dragging_ = false;
                    if (sense.focusable) focus_ = id;
                }
            } else if (active_ == id && e.button == active_button_) {
                if (sense.click && e.click_count > 0 && inside(e.pos)) {
                    r.clicked_[b] = true;
                    if (e.click_count == 2) r.double_clicked_[b] = true;
                }
                if (sense.drag && (dragging_ || e.was_drag)) {
                    // A press that moved and came back up within one frame is a whole drag.
                    if (!dragging_) r.drag_started_ = true;
                    r.drag_stopped_ = true;
                }
                active_ = Id::none();
                dragging_ = false;
            }
        }
        // Still held after this frame's events. The delta is the pointer's movement in this frame,
        // not the distance from the press, so callers have to add it up.
        if (active_ == id) {
            r.pressed_ = input_.button_down(active_button_);
            if (sense.drag && input_.press_moved(active_button_)) {
                if (!dragging_) r.drag_started_ = true;
                dragging_ = true;
                r.dragged_ = true;
                r.drag_delta_ = input_.pointer_delta();
            }
        }
    }

    // An entry without an action asks for a value; if several do, the last one wins. Activate sets
    // clicked_[0] too, just as the keys below do.
    for (const auto& a : actions_now_) {
        if (a.id != id) continue;
        if (!a.action) {
            r.value_ = a.value;
            continue;
        }
        switch (*a.action) {
            case Action::Activate:
                r.activated_ = true;
                r.clicked_[0] = true;
                break;
            case Action::Increment: r.increment_ = true; break;
            case Action::Decrement: r.decrement_ = true; break;
            case Action::Focus: focus_ = id; break;
        }
    }
    // The keys must come without modifiers, so Ctrl+Enter is left for others. The || stops at the
    // first match, so one call uses up one key press.
    if (sense.click && focus_ == id &&
        (input_.consume_key({}, GLFW_KEY_ENTER) || input_.consume_key({}, GLFW_KEY_SPACE) ||
         input_.consume_key({}, GLFW_KEY_KP_ENTER))) {
        r.activated_ = true;
        r.clicked_[0] = true;
    }
    r.has_focus_ = focus_ == id;
    // Focus moved in the last frame: shown to both widgets in this one.
    r.gained_focus_ = focus_at_begin_ == id && focus_before_ != id;
    r.lost_focus_ = focus_before_ == id && focus_at_begin_ != id;
    return r;
}

// Returns the first widget with this label in the last finished frame. The pointer leads into
// finished_widgets_, which the next end_frame replaces, so don't keep it longer.
const WidgetInfo* Context::widget(std::string_view label) const {
    for (const auto& w : finished_widgets_)
        if (w.label == label) return &w;
    return nullptr;
}

void Context::copy_text(std::string text) {
    copied_ = std::move(text);
    if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(copied_.c_str());
}

void Context::request_repaint() {
    repaint_after_next_ = 0.0;
    shell::request_repaint();
}

// The shortest delay asked for in a frame wins: 0.5, then 0.1, then 2 leaves 0.1, which end_frame
// moves to repaint_after_.
void Context::request_repaint_after(double seconds) {
    if (!repaint_after_next_ || seconds < *repaint_after_next_) repaint_after_next_ = seconds;
    // The window sleeps until its next event otherwise.
    if (seconds <= 0) {
        shell::request_repaint();
    } else {
        shell::request_repaint_after(seconds);
    }
}

// Flags are set if either side has them. The id, sense, enabled state and modifiers stay those of
// the left side, while a drag delta or requested value on the right replaces the left's.
Response Response::operator|(const Response& o) const {
    Response r = *this;
    r.rect = rect.union_with(o.rect);
    r.hovered_ |= o.hovered_;
    for (std::size_t i = 0; i < 3; ++i) {
        r.clicked_[i] |= o.clicked_[i];
        r.double_clicked_[i] |= o.double_clicked_[i];
    }
    r.pressed_ |= o.pressed_;
    r.drag_started_ |= o.drag_started_;
    r.dragged_ |= o.dragged_;
    r.drag_stopped_ |= o.drag_stopped_;
    if (o.dragged_) r.drag_delta_ = o.drag_delta_;
    r.has_focus_ |= o.has_focus_;
    r.gained_focus_ |= o.gained_focus_;
    r.lost_focus_ |= o.lost_focus_;
    r.activated_ |= o.activated_;
    r.increment_ |= o.increment_;
    r.decrement_ |= o.decrement_;
    if (o.value_) r.value_ = o.value_;
    r.changed_ |= o.changed_;
    return r;
}

}  // namespace zorva::ui::kit
