/*
 * Carries control requests from one thread to another and one reply back for each. A request waits
 * in a mutex-guarded queue, and its reply travels through a separate shared cell with its own
 * mutex and condition variable. Dropping either end counts as an answer, so a waiting side learns
 * that nothing will come.
 */
#include "zorva/ui/control/control.h"

namespace zorva::ui::control {

// The cell held so far is closed first, so its waiter wakes instead of running to its limit.
// Without the self-check, a self-move would close the sender's own cell.
ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        close();
        cell_ = std::move(other.cell_);
    }
    return *this;
}

ReplySender::~ReplySender() { close(); }

void ReplySender::close() {
    if (!cell_) return;
    {
        // Set under the mutex: otherwise a waiter could test the flag, miss the notification and
        // sleep on.
        std::lock_guard lock(cell_->mutex);
        cell_->closed = true;
    }
    cell_->changed.notify_all();
    cell_.reset();
}

// Works once: close() lets go of the cell, so a second call returns false. True means the reply
// was stored, not that someone read it.
bool ReplySender::send(nlohmann::json reply) {
    if (!cell_) return false;
    {
        std::lock_guard lock(cell_->mutex);
        cell_->value = std::move(reply);
    }
    close();
    return true;
}

WaitResult ReplyReceiver::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(cell_->mutex);
    cell_->changed.wait_for(lock, limit, [&] { return cell_->closed; });
    // Looked at before the closed flag, because a sent reply sets both.
    if (cell_->value) return Replied{std::move(*cell_->value)};
    if (cell_->closed) return ReplyClosed{};
    return StillWaiting{};
}

std::pair<ControlRequest, ReplyReceiver> ControlRequest::make(std::string method, nlohmann::json params) {
    auto cell = std::make_shared<ReplyCell>();
    ControlRequest request{std::move(method), std::move(params), ReplySender(cell),
                           std::make_shared<std::atomic<std::uint8_t>>(std::uint8_t(RequestState::queued))};
    return {std::move(request), ReplyReceiver(std::move(cell))};
}

// A failed exchange writes the actual state into expected. Abandoning twice is therefore still
// true, while a request already taken gives false.
bool ControlRequest::abandon(std::atomic<std::uint8_t>& state) {
    auto expected = std::uint8_t(RequestState::queued);
    if (state.compare_exchange_strong(expected, std::uint8_t(RequestState::abandoned))) return true;
    return expected == std::uint8_t(RequestState::abandoned);
}

bool ControlRequest::take() {
    auto expected = std::uint8_t(RequestState::queued);
    if (state->compare_exchange_strong(expected, std::uint8_t(RequestState::taken))) return true;
    return expected == std::uint8_t(RequestState::taken);
}

struct QueueShared {
    std::mutex mutex;
    std::deque<ControlRequest> items;
    bool receiver_gone = false;
};

bool QueueSender::send(ControlRequest request) const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->receiver_gone) return false;
    shared_->items.push_back(std::move(request));
    return true;
}

QueueReceiver& QueueReceiver::operator=(QueueReceiver&& other) noexcept {
    if (this != &other) {
        close();
        shared_ = std::move(other.shared_);
    }
    return *this;
}

QueueReceiver::~QueueReceiver() { close(); }

void QueueReceiver::close() {
    if (!shared_) return;
    // Destroyed after the queue's lock is released; each dropped request then closes its reply and
    // wakes its waiter.
    std::deque<ControlRequest> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_gone = true;
        dropped.swap(shared_->items);
    }
    shared_.reset();
}

std::vector<ControlRequest> QueueReceiver::take_all() {
    std::vector<ControlRequest> out;
    if (!shared_) return out;
    std::lock_guard lock(shared_->mutex);
    out.reserve(shared_->items.size());
    for (auto& item : shared_->items) out.push_back(std::move(item));
    shared_->items.clear();
    return out;
}

std::pair<QueueSender, QueueReceiver> make_queue() {
    auto shared = std::make_shared<QueueShared>();
    return {QueueSender(shared), QueueReceiver(shared)};
}

}  // namespace zorva::ui::control
