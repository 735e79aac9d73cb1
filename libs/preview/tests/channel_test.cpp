// The unbounded channel's ends: what a send answers once the receiver is gone, and telling a
// closed channel from an empty one; copies of an end that has no channel.

#include "zorva/preview/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

namespace channel = zorva::preview::channel;

TEST(Channel, ASendToAGoneReceiverGivesTheValueBack) {
    auto [tx, rx] = channel::make<std::unique_ptr<std::string>>();
    EXPECT_FALSE(tx.try_send(std::make_unique<std::string>("taken")));
    {
        auto gone = std::move(rx);
        ASSERT_TRUE(gone.try_recv());
    }
    auto back = tx.try_send(std::make_unique<std::string>("kept"));
    ASSERT_TRUE(back);
    EXPECT_EQ(**back, "kept");
    EXPECT_FALSE(tx.send(std::make_unique<std::string>("dropped")));
    channel::Sender<std::unique_ptr<std::string>> empty;
    EXPECT_TRUE(empty.try_send(std::make_unique<std::string>("no end")));
}

TEST(Channel, DisconnectedOnlyOnceEverySenderIsGoneAndNothingIsLeft) {
    auto [tx, rx] = channel::make<int>();
    EXPECT_FALSE(rx.recv_for(std::chrono::milliseconds(0)));
    EXPECT_FALSE(rx.disconnected()) << "an empty channel with a sender";
    auto copy = tx;
    ASSERT_TRUE(copy.send(7));
    tx.reset();
    copy.reset();
    EXPECT_FALSE(rx.disconnected()) << "a value is still queued";
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(0)), 7);
    EXPECT_TRUE(rx.disconnected());
    EXPECT_FALSE(rx.recv());
}

TEST(Channel, ACopyOfAnEmptySenderIsEmpty) {
    const channel::Sender<int> empty;
    channel::Sender<int> copy = empty;
    EXPECT_FALSE(copy);
    EXPECT_FALSE(copy.send(1));
    copy = empty;
    EXPECT_FALSE(copy);
}

}  // namespace
