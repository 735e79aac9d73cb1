// An unbounded multi-producer, single-consumer channel. Senders never wait; a send fails once
// the receiving end is gone, and the receiver sees the end once every sender is gone and the
// queue is drained.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zorva::preview::channel {

namespace detail {

template <class T>
struct State {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool receiver = true;
};

}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {
        if (!state_) return;  // a copy of an empty end is empty
        std::lock_guard guard(state_->lock);
        ++state_->senders;
    }
    Sender(const Sender& o) : Sender(o.state_) {}
    Sender(Sender&& o) noexcept = default;
    Sender& operator=(Sender o) noexcept {
        std::swap(state_, o.state_);
        return *this;
    }
    ~Sender() { reset(); }

    // False (and the value dropped) when the receiving end is gone or this end is empty.
    bool send(T value) { return !try_send(std::move(value)); }

    // The value back, unsent, when the receiving end is gone or this end is empty.
    std::optional<T> try_send(T value) {
        if (!state_) return value;
        {
            std::lock_guard guard(state_->lock);
            if (!state_->receiver) return value;
            state_->items.push_back(std::move(value));
        }
        state_->ready.notify_one();
        return std::nullopt;
    }

    void reset() noexcept {
        if (!state_) return;
        bool last = false;
        {
            std::lock_guard guard(state_->lock);
            last = --state_->senders == 0;
        }
        if (last) state_->ready.notify_all();
        state_.reset();
    }

    explicit operator bool() const noexcept { return static_cast<bool>(state_); }

private:
    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            close();
            state_ = std::move(o.state_);
        }
        return *this;
    }
    ~Receiver() { close(); }

    std::optional<T> try_recv() {
        std::unique_lock guard(state_->lock);
        return pop(guard);
    }

    // Waits until a value arrives, every sender is gone, or the time has passed.
    template <class Rep, class Period>
    std::optional<T> recv_for(std::chrono::duration<Rep, Period> limit) {
        std::unique_lock guard(state_->lock);
        state_->ready.wait_for(guard, limit, [&] { return !state_->items.empty() || state_->senders == 0; });
        return pop(guard);
    }

    // Waits for a value; none once every sender is gone and nothing is left.
    std::optional<T> recv() {
        std::unique_lock guard(state_->lock);
        state_->ready.wait(guard, [&] { return !state_->items.empty() || state_->senders == 0; });
        return pop(guard);
    }

    // Every sender is gone and nothing is left: no value will come.
    bool disconnected() {
        std::lock_guard guard(state_->lock);
        return state_->items.empty() && state_->senders == 0;
    }

private:
    std::optional<T> pop(std::unique_lock<std::mutex>&) {
        if (state_->items.empty()) return std::nullopt;
        std::optional<T> out(std::move(state_->items.front()));
        state_->items.pop_front();
        return out;
    }

    // Values still queued are destroyed after the lock is released.
    void close() noexcept {
        if (!state_) return;
        std::deque<T> left;
        {
            std::lock_guard guard(state_->lock);
            state_->receiver = false;
            left.swap(state_->items);
        }
        state_.reset();
    }

    std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make() {
    auto state = std::make_shared<detail::State<T>>();
    Sender<T> tx(state);
    return {std::move(tx), Receiver<T>(std::move(state))};
}

}  // namespace zorva::preview::channel
