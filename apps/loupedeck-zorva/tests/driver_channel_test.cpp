// The driver's channel: many senders on any thread, one receiver, waits with a deadline, and
// its ends: closed once every sender is gone, refusing sends once the receiver is.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "loupedeck_zorva/driver_channel.h"

namespace {

namespace drv = loupedeck_zorva::driver;
using namespace std::chrono_literals;

drv::Msg press_of(std::uint8_t control) { return {drv::Msg::Event{{drv::EventKind::Press, control, 0}}}; }

std::uint8_t control_of(const drv::Msg& msg) { return std::get<drv::Msg::Event>(msg.value).event.control; }

drv::TimePoint soon(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

TEST(DriverChannel, HandsOutWhatWasSentBeforeTheLastSenderWentThenCloses) {
    auto [sender, receiver] = drv::channel();
    {
        const drv::Sender second = sender;
        ASSERT_TRUE(second.send(press_of(1)));
        ASSERT_TRUE(sender.send(press_of(2)));
        const drv::Sender gone = std::move(sender);
    }
    auto first = receiver.wait_until(soon(1s));
    ASSERT_TRUE(first);
    EXPECT_EQ(control_of(*first), 1);
    auto next = receiver.wait_until(std::nullopt);
    ASSERT_TRUE(next);
    EXPECT_EQ(control_of(*next), 2);
    auto end = receiver.wait_until(std::nullopt);
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), drv::WaitEnd::Closed);
}

TEST(DriverChannel, TimesOutAtTheDeadlineWhileASenderLives) {
    auto [sender, receiver] = drv::channel();
    const auto deadline = soon(30ms);
    auto got = receiver.wait_until(deadline);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), drv::WaitEnd::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

TEST(DriverChannel, SendsFailOnceTheReceiverIsGone) {
    auto [sender, receiver] = drv::channel();
    EXPECT_TRUE(sender.send(press_of(1)));
    { const drv::Receiver gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(press_of(2)));
}

// A wait without a deadline wakes for a message from another thread, and for the last
// sender leaving.
TEST(DriverChannel, AnEndlessWaitWakesForAnotherThread) {
    auto [sender, receiver] = drv::channel();
    // Moved out of the closure, which outlives the call.
    auto later = std::async(std::launch::async, [s = std::move(sender)]() mutable {
        const drv::Sender mine = std::move(s);
        std::this_thread::sleep_for(20ms);
        mine.send(press_of(7));
        std::this_thread::sleep_for(20ms);
    });
    auto got = receiver.wait_until(std::nullopt);
    ASSERT_TRUE(got);
    EXPECT_EQ(control_of(*got), 7);
    auto end = receiver.wait_until(soon(10s));
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error(), drv::WaitEnd::Closed);
    later.get();
}

// Each sender's messages arrive in its own order, whatever the threads do.
TEST(DriverChannel, KeepsEachSendersOrderAcrossThreads) {
    auto [sender, receiver] = drv::channel();
    constexpr int PER_THREAD = 500;
    std::vector<std::thread> threads;
    for (std::uint8_t t = 0; t < 4; ++t)
        threads.emplace_back([s = sender, t] {
            for (int i = 0; i < PER_THREAD; ++i)
                s.send({drv::Msg::Event{{drv::EventKind::Turn, t, static_cast<std::int32_t>(i)}}});
        });
    { const drv::Sender gone = std::move(sender); }
    std::vector<int> next(4, 0);
    for (;;) {
        auto got = receiver.wait_until(soon(10s));
        if (!got) {
            EXPECT_EQ(got.error(), drv::WaitEnd::Closed);
            break;
        }
        const auto& event = std::get<drv::Msg::Event>(got->value).event;
        EXPECT_EQ(event.delta, next[event.control]++);
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(next, std::vector<int>(4, PER_THREAD));
}

}  // namespace
