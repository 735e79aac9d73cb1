/*
 * Checks a gate that runs a callable only while it is open. One test takes a gate through closed,
 * open, closed and open again on a single thread. The other parks a call inside with promises
 * while a second thread closes the gate, so the order of events is forced instead of timed.
 */
#include "zorva/base/call_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace zorva::base {
namespace {

TEST(CallGate, CallsRunOnlyWhileOpen) {
    CallGate gate;
    int ran = 0;
    EXPECT_FALSE(gate.call([&] { ++ran; })) << "closed until opened";
    gate.open();
    EXPECT_TRUE(gate.is_open());
    EXPECT_TRUE(gate.call([&] { ++ran; }));
    gate.close();
    EXPECT_FALSE(gate.call([&] { ++ran; }));
    gate.open();
    EXPECT_TRUE(gate.call([&] { ++ran; })) << "it opens again";
    EXPECT_EQ(ran, 2);
}

// The owner ends what the calls use once close returns: a call still inside then would use it
// while it is torn down.
TEST(CallGate, ClosingWaitsForTheCallInside) {
    CallGate gate;
    gate.open();
    std::atomic<bool> inside{false};
    std::promise<void> entered, release;
    std::thread caller([&] {
        gate.call([&] {
            inside = true;
            entered.set_value();
            release.get_future().wait();
            inside = false;
        });
    });
    entered.get_future().wait();
    // Starts true, so the last check passes only if the owner stored false after close; read after
    // the join, it needs no atomic.
    bool inside_once_closed = true;
    std::thread owner([&] {
        gate.close();
        inside_once_closed = inside.load();
    });
    while (gate.is_open()) std::this_thread::yield();
    EXPECT_FALSE(gate.call([] {})) << "closing refuses new calls at once";
    // Only now may the first call leave: the refusal above was checked while it was still inside.
    release.set_value();
    owner.join();
    caller.join();
    EXPECT_FALSE(inside_once_closed) << "close returned while a call was inside";
}

}  // namespace
}  // namespace zorva::base
