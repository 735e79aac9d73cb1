// The control channel's queues between frames: injected input handed out a batch a frame,
// and the waiting screenshots.

#include "zorva/ui/control/inbox.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace zorva::ui::control {

namespace {

// Pointer events travel one to a batch, so a press and its release reach the interface in
// different frames.
bool is_alone(const shell::Event& event) {
    return std::holds_alternative<shell::PointerMoved>(event) || std::holds_alternative<shell::PointerButton>(event) ||
           std::holds_alternative<shell::MouseWheel>(event);
}

}  // namespace

std::vector<shell::Event> Inbox::next_batch() {
    // Counts calls since input was last handed out and stops at 2, so it cannot overflow.
    if (frames_since_injected_ < 2) ++frames_since_injected_;
    std::vector<shell::Event> batch;
    if (injected_.empty()) return batch;
    frames_since_injected_ = 0;
    if (is_alone(injected_.front())) {
        batch.push_back(std::move(injected_.front()));
        injected_.pop_front();
        return batch;
    }
    while (!injected_.empty() && !is_alone(injected_.front())) {
        const auto* key = std::get_if<shell::Key>(&injected_.front());
        const bool release = key && !key->pressed;
        batch.push_back(std::move(injected_.front()));
        injected_.pop_front();
        // A key release closes the batch. From press A, release A, press B, the first batch holds
        // both A events and B waits for the next.
        if (release) break;
    }
    return batch;
}

void Inbox::ask_shot(PendingShot shot) {
    shot.id = ++shot_ids_;
    shots_.push_back(std::move(shot));
}

std::optional<PendingShot> Inbox::take_shot(std::uint64_t id) {
    const auto it = std::find_if(shots_.begin(), shots_.end(), [&](const PendingShot& s) { return s.id == id; });
    if (it == shots_.end()) return std::nullopt;
    PendingShot shot = std::move(*it);
    shots_.erase(it);
    return shot;
}

void Inbox::issue(double now_ms, bool busy, const ShotWork& work) {
    // shots_ is emptied first, so a shot asked for while the work runs goes into a separate vector
    // and not the one being walked. Such shots are then appended behind those still waiting, which
    // keeps the order of asking.
    auto shots = std::exchange(shots_, {});
    issue_screenshots(shots, now_ms, busy, work);
    for (auto& later : shots_) shots.push_back(std::move(later));
    shots_ = std::move(shots);
}

}  // namespace zorva::ui::control
