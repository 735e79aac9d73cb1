#pragma once
// An unbounded channel from one worker thread to the UI thread. Either end may leave: a send
// after the receiver left fails and hands the value back, so the worker can undo it; the
// receiver leaving takes everything still waiting, so the UI thread can undo that.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zorva/engine/import/scan.h"

namespace zorva::ui::import {

template <class T>
class Channel {
public:
    // False (the value untouched) when the receiver has left.
    bool send(T& value) {
        const std::lock_guard hold(lock_);
        if (receiver_gone_) return false;
        items_.push_back(std::move(value));
        return true;
    }
    void close_sender() {
        const std::lock_guard hold(lock_);
        sender_gone_ = true;
    }
    enum class Got { item, empty, closed };
    Got try_receive(std::optional<T>& out) {
        const std::lock_guard hold(lock_);
        if (!items_.empty()) {
            out.emplace(std::move(items_.front()));
            items_.pop_front();
            return Got::item;
        }
        return sender_gone_ ? Got::closed : Got::empty;
    }
    // No later send succeeds; what was sent and not received.
    std::deque<T> close_receiver() {
        const std::lock_guard hold(lock_);
        receiver_gone_ = true;
        return std::exchange(items_, {});
    }

private:
    std::mutex lock_;
    std::deque<T> items_;
    bool sender_gone_ = false;
    bool receiver_gone_ = false;
};

// The worker's end: closes the channel when it goes, however the worker ends.
template <class T>
class SendEnd {
public:
    explicit SendEnd(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
    SendEnd(SendEnd&&) noexcept = default;
    SendEnd& operator=(SendEnd&&) noexcept = delete;
    SendEnd(const SendEnd&) = delete;
    ~SendEnd() {
        if (channel_) channel_->close_sender();
    }
    bool send(T& value) { return channel_->send(value); }

private:
    std::shared_ptr<Channel<T>> channel_;
};

// What a scan thread shares with the UI thread.
struct ScanShared {
    engine::import::ScanProgress progress;
    Channel<engine::import::ScanOutput> output;
};

inline std::shared_ptr<Channel<engine::import::ScanOutput>> scan_channel(const std::shared_ptr<ScanShared>& shared) {
    return {shared, &shared->output};
}

}  // namespace zorva::ui::import
