/*
 * Carries a single reply between threads through a shared slot that closes once, with or without a
 * value. The sender lets go of the slot after `send` or `close`, so further calls on it do
 * nothing.
 */
#include "loupedeck_zorva/reply_channel.h"

namespace loupedeck_zorva::link {

void ReplySender::send(nlohmann::json reply) {
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->mutex);
        if (!slot_->closed) slot_->value = std::move(reply);
        slot_->closed = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
}

void ReplySender::close() {
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->mutex);
        slot_->closed = true;
    }
    slot_->ready.notify_all();
    slot_.reset();
}

std::expected<nlohmann::json, WaitEnd> ReplyReceiver::wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(slot_->mutex);
    // The predicate covers a reply that came before the wait began, as well as spurious wake-ups.
    if (!slot_->ready.wait_for(lock, limit, [&] { return slot_->closed; })) return std::unexpected(WaitEnd::TimedOut);
    if (!slot_->value) return std::unexpected(WaitEnd::Closed);
    // The value is moved out while the slot stays closed, so a second wait reports Closed.
    auto reply = std::move(*slot_->value);
    slot_->value.reset();
    return reply;
}

std::pair<ReplySender, ReplyReceiver> reply_channel() {
    auto slot = std::make_shared<ReplySlot>();
    return {ReplySender(slot), ReplyReceiver(slot)};
}

}  // namespace loupedeck_zorva::link
