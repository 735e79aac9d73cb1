/*
 * Checks a gate that counts the tokens it has handed out, refuses new ones once closed, and lets a
 * quitting caller wait until none is held. The tests follow the count through moves on one thread,
 * then have a second thread give the last token back, and finally let start_detached hold a token
 * for a running body. Copies of a gate share one state, so closing a copy closes the original.
 */
#include "zorva/base/shutdown_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "zorva/base/thread_name.h"

namespace zorva::base {
namespace {

using namespace std::chrono_literals;

TEST(ShutdownGate, TokensAreCountedUntilGivenBackAndClosingRefusesNewOnes) {
    const ShutdownGate gate;
    EXPECT_TRUE(gate.wait_idle(0ns));
    auto first = gate.enter();
    auto second = gate.enter();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(gate.held(), 2u);
    // A moved token counts once; one assigned over gives its own back.
    ShutdownGate::Token moved = std::move(*first);
    first.reset();
    EXPECT_EQ(gate.held(), 2u);
    moved = std::move(*second);
    second.reset();
    EXPECT_EQ(gate.held(), 1u);

    const ShutdownGate copy = gate;
    copy.close();
    EXPECT_TRUE(gate.closing());
    EXPECT_FALSE(gate.enter()) << "closing refuses new tokens";
    EXPECT_FALSE(gate.wait_idle(10ms)) << "a token still held";
    {
        const ShutdownGate::Token last = std::move(moved);
    }
    EXPECT_TRUE(gate.wait_idle(0ns));
    EXPECT_EQ(gate.held(), 0u);
}

TEST(ShutdownGate, WaitingEndsWhenAnotherThreadGivesTheLastTokenBack) {
    const ShutdownGate gate;
    auto token = gate.enter();
    ASSERT_TRUE(token);
    gate.close();
    std::promise<void> release;
    std::thread holder([t = std::move(*token), let = release.get_future()]() mutable { let.wait(); });
    // The optional still holds the token it was moved from; clearing it leaves the thread's
    // capture as the only holder.
    token.reset();
    EXPECT_FALSE(gate.wait_idle(1ms));
    release.set_value();
    EXPECT_TRUE(gate.wait_idle(60s));
    holder.join();
}

// What the body holds is gone before its thread counts as ended, so a quit that saw the gate
// idle never has it still running with what it uses.
TEST(ShutdownGate, ADetachedThreadHoldsItsTokenUntilItsBodyIsGone) {
    const ShutdownGate gate;
    struct Held {
        ShutdownGate gate;
        std::shared_ptr<std::atomic<std::size_t>> held_when_gone;
        // Records the count at the moment the body's captures are destroyed. Instances that were
        // moved from have a null pointer and record nothing.
        ~Held() {
            if (held_when_gone) held_when_gone->store(gate.held());
        }
        Held(ShutdownGate g, std::shared_ptr<std::atomic<std::size_t>> out) : gate(std::move(g)), held_when_gone(std::move(out)) {}
        // The declared destructor suppresses the implicit move, and a copy would keep the pointer
        // set in each temporary, which would then store a count too early.
        Held(Held&& o) noexcept : gate(o.gate), held_when_gone(std::move(o.held_when_gone)) {}
    };
    // 99 is a count this test never reaches, so a destructor that did not run shows up as a
    // mismatch.
    const auto held_when_gone = std::make_shared<std::atomic<std::size_t>>(99);
    std::mutex lock;
    std::condition_variable changed;
    bool let = false;
    std::string name;
    ASSERT_TRUE(start_detached(gate, "gate-test-thread", [&, held = Held(gate, held_when_gone)] {
        std::unique_lock hold(lock);
        name = std::string(current_thread_name());
        changed.wait(hold, [&] { return let; });
    }));
    EXPECT_EQ(gate.held(), 1u);
    gate.close();
    EXPECT_FALSE(gate.wait_idle(1ms));
    {
        // Setting let under the lock keeps the change from falling between the body's check and
        // its sleep, where the notification would be lost.
        std::lock_guard hold(lock);
        let = true;
    }
    changed.notify_all();
    ASSERT_TRUE(gate.wait_idle(60s));
    EXPECT_EQ(held_when_gone->load(), 1u) << "the body's captures went while its token was held";
    std::lock_guard hold(lock);
    EXPECT_EQ(name, "gate-test-thread");

    // Closed: nothing starts and the body is not run.
    bool ran = false;
    EXPECT_FALSE(start_detached(gate, std::nullopt, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zorva::base
