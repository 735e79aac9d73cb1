#pragma once
// What reaches the console driver and how: console events and UI snapshots over one
// unbounded channel with many senders and one receiver, and the clock the driver and the UI
// poller read and sleep through. Both are interfaces, so a test can run the driver's loop on
// a clock that moves only while the loop waits.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "loupedeck_zorva/ui_snapshot.h"

namespace loupedeck_zorva::driver {

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() = 0;
    virtual void sleep_for(Duration length) = 0;
};

// The monotonic clock and real sleeps.
class SteadyClock final : public Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration length) override;
};

enum class EventKind : std::uint8_t { Turn = 0, Press = 1, Release = 2 };

// One console input. `delta` is the signed step of a turn (64 to 127 stand for −64 to −1),
// 0 for presses and releases.
struct ConsoleEvent {
    EventKind kind;
    std::uint8_t control;
    std::int32_t delta = 0;
};

struct Msg {
    struct Event {
        ConsoleEvent event;
    };
    // A snapshot with the time the poller sent the request that produced it.
    struct Ui {
        UiSnapshot snapshot;
        TimePoint sent;
    };
    std::variant<Event, Ui> value;
};

enum class WaitEnd { TimedOut, Closed };

// The receiving side as the driver's loop sees it.
class Inbox {
public:
    virtual ~Inbox() = default;
    // The next message; TimedOut once `deadline` has passed without one (none: no limit);
    // Closed when every sender is gone and nothing is left.
    virtual std::expected<Msg, WaitEnd> wait_until(std::optional<TimePoint> deadline) = 0;
};

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Msg> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

// A sending end; copies are further senders. Sending never blocks, from any thread.
class Sender {
public:
    explicit Sender(std::shared_ptr<detail::ChannelState> state);
    Sender(const Sender& other);
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender();

    // False once the receiver is gone.
    bool send(Msg message) const;

private:
    std::shared_ptr<detail::ChannelState> state_;
};

// The one receiving end, on the steady clock. Dropping it makes every later send fail.
class Receiver final : public Inbox {
public:
    explicit Receiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    ~Receiver() override;

    std::expected<Msg, WaitEnd> wait_until(std::optional<TimePoint> deadline) override;

private:
    std::shared_ptr<detail::ChannelState> state_;
};

std::pair<Sender, Receiver> channel();

}  // namespace loupedeck_zorva::driver
