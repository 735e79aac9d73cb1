/*
 * A queue between threads with any number of senders and one receiver, built on a shared state
 * with one mutex. Senders count themselves in and out, and the receiver marks its own end, so each
 * side learns when the other is gone.
 */
#include "loupedeck_zorva/driver_channel.h"

#include <thread>

namespace loupedeck_zorva::driver {

void SteadyClock::sleep_for(Duration length) { std::this_thread::sleep_for(length); }

Sender::Sender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

Sender::Sender(const Sender& other) : state_(other.state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

Sender::~Sender() {
    if (!state_) return;  // moved from
    std::lock_guard lock(state_->mutex);
    // The last sender wakes the receiver, which could otherwise wait forever on an empty queue.
    if (--state_->senders == 0) state_->ready.notify_all();
}

// Returns false and drops the message once the receiver is gone.
bool Sender::send(Msg message) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(message));
    state_->ready.notify_one();
    return true;
}

Receiver::~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
}

std::expected<Msg, WaitEnd> Receiver::wait_until(std::optional<TimePoint> deadline) {
    std::unique_lock lock(state_->mutex);
    // Tested again on every wake-up, so a spurious one does not end the wait early.
    const auto settled = [this] { return !state_->queue.empty() || state_->senders == 0; };
    if (deadline)
        state_->ready.wait_until(lock, *deadline, settled);
    else
        state_->ready.wait(lock, settled);
    // What was sent before the last sender went is still handed out.
    if (!state_->queue.empty()) {
        Msg next = std::move(state_->queue.front());
        state_->queue.pop_front();
        return next;
    }
    return std::unexpected(state_->senders == 0 ? WaitEnd::Closed : WaitEnd::TimedOut);
}

std::pair<Sender, Receiver> channel() {
    auto state = std::make_shared<detail::ChannelState>();
    return {Sender(state), Receiver(state)};
}

}  // namespace loupedeck_zorva::driver
