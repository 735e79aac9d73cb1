#pragma once
// What the control channel leaves the application between frames: its request queue, the
// synthetic input its requests queued for the coming frames, and the screenshots waiting to
// be answered. UI thread only.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/ui/control/control.h"
#include "zorva/ui/paint/softpaint.h"
#include "zorva/ui/shell/shell.h"

namespace zorva::ui {

// A control-channel screenshot waiting to be answered. Times are wall-clock milliseconds.
struct PendingShot {
    bool asked = false;   // a native screenshot was requested from the window
    double asked_at = 0;
    control::ReplySender reply;
    std::optional<std::string> path;  // none: the picture's size is answered
    std::uint64_t id = 0;             // carried by the native request, matched in its answer
    double due = 0;                   // not before: request + 120
    double expires = 0;               // stops waiting for busy renders: request + 3000
    std::uint32_t frames = 0;         // frames seen since the request
    bool headless = false;
};

// What the screenshot step does to the world; the frame fills it, tests fake it.
struct ShotWork {
    // Sends the window a screenshot request carrying `id`.
    std::function<void(std::uint64_t id)> ask_native;
    // One headless pass; with `pixels` its picture, else an empty picture. An error says
    // why the pass could not be painted.
    std::function<std::expected<softpaint::ImageRgba, std::string>(bool pixels)> headless;
    // The reply of a taken shot.
    std::function<nlohmann::json(const softpaint::ImageRgba& picture, const std::optional<std::string>& path)> save;
    std::function<void(std::string_view warning)> warn;
};

// The keep-or-answer pass over the pending shots at `now_ms`: a shot is taken after 120 ms
// and three frames, waits for busy renders until 3000 ms after its request, and a native
// request without an answer turns headless after 2000 ms. At most one warm-up pass a frame.
void issue_screenshots(std::vector<PendingShot>& shots, double now_ms, bool busy, const ShotWork& work);

namespace control {

class Inbox {
public:
    // Requests are taken from this queue once per frame.
    void connect(QueueReceiver receiver) { receiver_ = std::move(receiver); }
    // None until connected.
    QueueReceiver* receiver() { return receiver_ ? &*receiver_ : nullptr; }

    // ---- synthetic input ----
    void inject(shell::Event event) { injected_.push_back(std::move(event)); }
    const std::deque<shell::Event>& injected() const { return injected_; }
    void drop_injected() { injected_.clear(); }
    // The next frame's share of the injected input: a pointer event alone, else the events up
    // to and including the next key release. Called once a frame.
    std::vector<shell::Event> next_batch();
    // Input was injected into this frame or the one before (a menu's action lands a frame
    // after its click).
    bool injected_lately() const { return frames_since_injected_ < 2; }

    // ---- screenshots ----
    // Queues the shot under a fresh id.
    void ask_shot(PendingShot shot);
    const std::vector<PendingShot>& shots() const { return shots_; }
    // The waiting shot with this id, taken out of the queue; none without one.
    std::optional<PendingShot> take_shot(std::uint64_t id);
    // `issue_screenshots` over the waiting shots; shots asked for during the pass stay after them.
    void issue(double now_ms, bool busy, const ShotWork& work);

private:
    std::optional<QueueReceiver> receiver_;
    std::deque<shell::Event> injected_;
    std::uint8_t frames_since_injected_ = 2;
    std::vector<PendingShot> shots_;
    std::uint64_t shot_ids_ = 0;
};

}  // namespace control
}  // namespace zorva::ui
