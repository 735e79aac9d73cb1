#pragma once
// A channel for one reply: the reader thread that finds the reply sends it, the request that
// asked waits for it. Dropping the sending end without sending closes the channel, which ends
// the wait at once.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace loupedeck_zorva::link {

struct ReplySlot {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<nlohmann::json> value;
    bool closed = false;
};

class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept {
        if (this != &other) {
            close();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    ~ReplySender() { close(); }

    // The first reply is kept; the channel is closed with it.
    void send(nlohmann::json reply);

private:
    void close();
    std::shared_ptr<ReplySlot> slot_;
};

enum class WaitEnd { TimedOut, Closed };

class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<ReplySlot> slot) : slot_(std::move(slot)) {}
    std::expected<nlohmann::json, WaitEnd> wait(std::chrono::milliseconds limit);

private:
    std::shared_ptr<ReplySlot> slot_;
};

std::pair<ReplySender, ReplyReceiver> reply_channel();

}  // namespace loupedeck_zorva::link
