/*
 * Turns one frame's shell events into the state that widgets ask about. Begin_frame clears what
 * belongs to a single frame, such as keys, text, scroll and pointer events, while the pointer
 * position, held buttons, modifiers and last clicks carry over. It then goes through the events in
 * order, so that each release can be judged against its press.
 */
#include "zorva/ui/kit/input.h"

#include <cmath>

namespace zorva::ui::kit {
namespace {

float distance(Pos2 a, Pos2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

void Input::begin_frame(const std::vector<shell::Event>& events, double time) {
    // The first frame has no earlier time and gets zero, as does a clock that runs backwards.
    delta_time_ = started_ ? std::max(0.0, time - time_) : 0.0;
    time_ = time;
    started_ = true;
    const std::optional<Pos2> before = pointer_;
    pointer_events_.clear();
    keys_.clear();
    text_.clear();
    pasted_.reset();
    copy_ = cut_ = false;
    scroll_ = {};
    wheels_.clear();
    touches_.clear();
    zoom_ = 1;

    // Once a held button has moved too far, its press stays marked as moved even if the pointer
    // comes back, so it can no longer become a click.
    const auto moved_to = [&](Pos2 p) {
        pointer_ = p;
        for (std::size_t b = 0; b < 3; ++b)
            if (down_[b] && press_[b].origin && distance(*press_[b].origin, p) > MAX_CLICK_DISTANCE) press_[b].moved = true;
    };
    for (const auto& e : events) {
        if (const auto* m = std::get_if<shell::PointerMoved>(&e)) {
            moved_to({m->x, m->y});
        } else if (const auto* b = std::get_if<shell::PointerButton>(&e)) {
            const Pos2 p{b->x, b->y};
            moved_to(p);
            modifiers_ = b->modifiers;
            const std::size_t i = index(b->button);
            PointerEvent pe{p, b->button, b->pressed, b->modifiers, 0};
            if (b->pressed) {
                down_[i] = true;
                press_[i] = {p, time, false};
            } else if (down_[i]) {
                down_[i] = false;
                pe.was_drag = press_[i].moved;
                const bool counted = b->clicks > 0;
                // A click count sent with the event lifts the time limit. Without one, the release
                // has to come within MAX_CLICK_SECONDS, and quick clicks close together count up
                // here: 1, 2, 3. A press that moved is no click either way.
                const bool click = !press_[i].moved && (counted || time - press_[i].time <= MAX_CLICK_SECONDS);
                if (click) {
                    LastClick& last = last_click_[i];
                    const bool again = time - last.time <= MAX_DOUBLE_CLICK_SECONDS && distance(last.pos, p) <= MAX_CLICK_DISTANCE;
                    last = {p, time, counted ? b->clicks : again ? last.count + 1 : 1};
                    pe.click_count = last.count;
                }
                press_[i] = {};
            }
            // A release without a known press is passed on too, with a click count of 0.
            pointer_events_.push_back(pe);
        } else if (const auto* w = std::get_if<shell::MouseWheel>(&e)) {
            scroll_ = scroll_ + Vec2{w->dx, w->dy};
            wheels_.push_back(*w);
            modifiers_ = w->modifiers;
        } else if (const auto* z = std::get_if<shell::Zoom>(&e)) {
            zoom_ *= z->factor;
        } else if (const auto* k = std::get_if<shell::Key>(&e)) {
            keys_.push_back({k->key, k->pressed, k->repeat, k->modifiers, false, shell::logical_key(*k)});
            modifiers_ = k->modifiers;
        } else if (const auto* t = std::get_if<shell::Text>(&e)) {
            text_ += t->text;
        } else if (std::holds_alternative<shell::Copy>(e)) {
            copy_ = true;
        } else if (std::holds_alternative<shell::Cut>(e)) {
            cut_ = true;
        } else if (const auto* p = std::get_if<shell::Paste>(&e)) {
            pasted_ = p->text;
        } else if (const auto* t = std::get_if<shell::Touch>(&e)) {
            touches_.push_back(*t);
        } else if (const auto* held = std::get_if<shell::ModifiersChanged>(&e)) {
            modifiers_ = held->modifiers;
        }
    }
    // Net movement over the frame, however many moves it had; zero until there is an earlier
    // position.
    pointer_delta_ = before && pointer_ ? *pointer_ - *before : Vec2{};
}

bool Input::key_pressed(int key) const {
    for (const auto& k : keys_)
        if (k.key == key && k.pressed && !k.consumed) return true;
    return false;
}

// Takes the first matching press out of play for later callers. Unlike key_pressed, it needs
// exactly the given modifiers.
bool Input::consume_key(Modifiers modifiers, int key) {
    for (auto& k : keys_) {
        if (k.key == key && k.pressed && !k.consumed && k.modifiers == modifiers) {
            k.consumed = true;
            return true;
        }
    }
    return false;
}

}  // namespace zorva::ui::kit
