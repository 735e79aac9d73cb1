// The table of requests waiting for replies, and the one-reply channels it holds.
#include <gtest/gtest.h>

#include <chrono>

#include "loupedeck_zorva/link.h"

namespace {

using namespace loupedeck_zorva::link;
using namespace std::chrono_literals;

TEST(Pending, AReplyReachesTheRequestWaitingUnderItsId) {
    Pending pending;
    auto [sender, receiver] = reply_channel();
    pending.expect(7, std::move(sender));
    EXPECT_EQ(pending.deliver(8, Json{{"id", 8}}), Pending::Found::None);
    EXPECT_EQ(pending.deliver(7, Json{{"id", 7}, {"result", 1}}), Pending::Found::Waiting);
    const auto got = receiver.wait(0ms);
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["result"], 1);
    EXPECT_EQ(pending.waiting(), 0u);
    // One reply per request: a second one finds nobody.
    EXPECT_EQ(pending.deliver(7, Json{{"id", 7}}), Pending::Found::None);
}

TEST(Pending, DroppedSendersCloseTheirChannelsAtOnce) {
    Pending pending;
    auto [first, first_receiver] = reply_channel();
    auto [second, second_receiver] = reply_channel();
    pending.expect(3, std::move(first));
    pending.expect(3, std::move(second));  // the first sender is dropped
    EXPECT_EQ(first_receiver.wait(10s).error(), WaitEnd::Closed);
    pending.forget(3);
    EXPECT_EQ(second_receiver.wait(10s).error(), WaitEnd::Closed);
    EXPECT_EQ(pending.waiting(), 0u);
    auto [unused, nobody] = reply_channel();
    EXPECT_EQ(nobody.wait(1ms).error(), WaitEnd::TimedOut);
}

// A request that gave up leaves no entry; its id is remembered among the most recent ones
// only, so the table stays small when the application never answers.
TEST(Pending, TimedOutRequestsLeaveABoundedWindowOfIds) {
    Pending pending;
    const std::uint64_t total = REMEMBERED_TIMEOUTS + 500;
    for (std::uint64_t id = 1; id <= total; ++id) {
        auto [sender, receiver] = reply_channel();
        pending.expect(id, std::move(sender));
        pending.timed_out(id);
    }
    EXPECT_EQ(pending.waiting(), 0u);
    EXPECT_EQ(pending.deliver(total, Json::object()), Pending::Found::Late);
    EXPECT_EQ(pending.deliver(total - REMEMBERED_TIMEOUTS + 1, Json::object()), Pending::Found::Late);
    EXPECT_EQ(pending.deliver(total - REMEMBERED_TIMEOUTS, Json::object()), Pending::Found::None);
    EXPECT_EQ(pending.deliver(1, Json::object()), Pending::Found::None);
    // An id whose reply was taken before the request gave up is not remembered.
    auto [sender, receiver] = reply_channel();
    pending.expect(total + 1, std::move(sender));
    EXPECT_EQ(pending.deliver(total + 1, Json::object()), Pending::Found::Waiting);
    pending.timed_out(total + 1);
    EXPECT_EQ(pending.deliver(total + 1, Json::object()), Pending::Found::None);
}

}  // namespace
