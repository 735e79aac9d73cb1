/*
 * Checks how the memory budget is derived, how a gate hands out permits for bytes of work, and
 * what the report and the release hook do with them. A budget sets the limits of the gates, a
 * permit counts its bytes against a gate until it is dropped, and a request that does not fit
 * blocks its thread. The budget and the shared gates are global state, so tests that apply a
 * budget or install a hook run their body through in_child and compare the string it hands back.
 * Tests of a single gate build their own.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine_samples.h"
#include "in_child.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session/memory_report.h"
#include "zorva/json/write.h"
#include "zorva/preview/cache.h"
#include "wait_until.h"

namespace {

namespace memory = zorva::engine::memory;
using memory::MIB;
constexpr std::uint64_t GIB = 1024 * MIB;

TEST(MemoryBudget, VariableGivesMebibytesFrom64) {
    struct Case {
        const char* text;
        std::uint64_t want;
    };
    const std::uint64_t machine = 8 * GIB;  // whose default is 1.5 GiB
    // Blanks around the number and a leading plus are accepted. A value below 64 or one that does
    // not parse gives the machine's default, not the nearest bound. 17592186044415 is 2^44 - 1,
    // the last count whose bytes fit in 64 bits; one more would be 2^64 and wrap to 0.
    for (const auto& c : {Case{"512", 512 * MIB}, Case{"  512\t", 512 * MIB}, Case{"+64", 64 * MIB},
                          Case{"63", 1536 * MIB}, Case{"-1", 1536 * MIB}, Case{"+", 1536 * MIB},
                          Case{"lots", 1536 * MIB}, Case{"5 12", 1536 * MIB}, Case{"", 1536 * MIB},
                          Case{"99999999999999999999", 1536 * MIB},
                          // too many MiB to count in bytes: as much as can be counted, not a wrapped sum
                          Case{"1152921504606846976", UINT64_MAX}, Case{"18446744073709551615", UINT64_MAX},
                          Case{"17592186044415", UINT64_MAX - MIB + 1}, Case{"17592186044416", UINT64_MAX}}) {
        EXPECT_EQ(memory::detail::budget_from(c.text, machine), c.want) << '"' << c.text << '"';
    }
}

TEST(MemoryBudget, AQuarterOfTheMachineWithinItsBounds) {
    // A quarter of 8 GiB is 2048 MiB, cut to 1536; a quarter of 2 GiB is 512, kept; a quarter of
    // 512 MiB is 128, raised to 256. Unknown memory gets the upper bound.
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, 8 * GIB), 1536 * MIB);
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, 2 * GIB), 512 * MIB);
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, 512 * MIB), 256 * MIB);
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, std::nullopt), 1536 * MIB);
}

TEST(MemoryBudget, ComputedOnceOnFirstUse) {
    samples::EnvVar variable("ZORVA_MEMORY_MB", "300");
    // Zero stands for a budget not computed yet, so the next call reads the variable; after that
    // the stored 300 MiB wins over the later 900.
    memory::BUDGET = 0;
    EXPECT_EQ(memory::budget(), 300 * MIB);
    samples::EnvVar later("ZORVA_MEMORY_MB", "900");
    EXPECT_EQ(memory::budget(), 300 * MIB);
    EXPECT_TRUE(memory::total_ram().has_value());
}

// Polls until `n` threads wait in the gate (the wait itself is the gate's condition variable).
void until_waiting(const memory::WorkGate& gate, std::size_t n) {
    // A fatal failure returns only from this helper, so the calling test runs on after it.
    ASSERT_TRUE(zorva_test::wait_until([&] { return gate.waiting() == n; }, std::chrono::minutes(1),
                                       std::chrono::milliseconds(1)))
        << gate.waiting() << " waiting, not " << n;
}

TEST(WorkGate, ASecondRequestWaitsUntilTheFirstPermitDrops) {
    memory::WorkGate gate(memory::work_limit(1024 * MIB));  // a 1 GiB budget admits 256 MiB
    auto first = gate.acquire(300 * MIB);  // larger than the limit, yet the gate is free
    EXPECT_EQ(gate.usage(), std::make_pair(300 * MIB, 256 * MIB));

    std::atomic<bool> granted{false};
    std::thread second([&] {
        auto p = gate.acquire(1);
        granted = true;
    });
    // Without this wait, granted could be false merely because the second thread had not started
    // yet.
    until_waiting(gate, 1);
    EXPECT_FALSE(granted);
    first.reset();
    second.join();
    EXPECT_TRUE(granted);
    EXPECT_EQ(gate.usage().first, 0u);
}

TEST(WorkGate, RaisingTheLimitAdmitsTheWaitersThatNowFit) {
    memory::WorkGate gate(100);
    auto held = gate.acquire(60);
    std::atomic<int> admitted{0};
    // Each thread writes only its own slot, so the vector needs no lock. It is declared after the
    // gate, so permits still held go back before the gate is destroyed.
    std::vector<memory::Permit> got(3);
    std::vector<std::thread> waiters;
    // None fits beside the 60 under 100; under 200 the 50 and the 70 do, the 500 never
    // fits beside anything.
    const std::uint64_t sizes[] = {50, 70, 500};
    for (std::size_t i = 0; i < 3; ++i)
        waiters.emplace_back([&, i] {
            got[i] = gate.acquire(sizes[i]);
            ++admitted;
        });
    until_waiting(gate, 3);
    gate.set_limit(200);  // 60 + 50 + 70 = 180 fit; the 500 waits for an empty gate
    until_waiting(gate, 1);
    EXPECT_EQ(gate.usage(), std::make_pair(std::uint64_t{180}, std::uint64_t{200}));
    // A waiter leaves the gate before it stores its permit and counts itself, so the count can lag
    // behind waiting(). Seeing 2 here also means got[0] and got[1] are written and may be reset.
    EXPECT_TRUE(zorva_test::wait_until([&] { return admitted == 2; }, std::chrono::minutes(1), std::chrono::milliseconds(1)));
    held.reset();
    got[0].reset();
    got[1].reset();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(admitted, 3);
    EXPECT_EQ(gate.usage().first, 500u);
}

TEST(WorkGate, AForegroundAddNeverWaits) {
    memory::WorkGate gate(100);
    auto a = gate.acquire(90);
    auto b = gate.add(1000);  // past the limit, at once, on this thread
    EXPECT_EQ(gate.usage().first, 1090u);
    EXPECT_EQ(b.bytes(), 1000u);
}

TEST(WorkGate, DroppingMoreThanIsInUseLeavesZero) {
    memory::WorkGate gate(100);
    auto all = gate.add(UINT64_MAX);
    auto more = gate.add(10);  // the sum saturates
    EXPECT_EQ(gate.usage().first, UINT64_MAX);
    all.reset();
    EXPECT_EQ(gate.usage().first, 0u);
    // The 10 bytes were lost in the saturated sum. Taking them from 0 must stop at 0, since a
    // wrapped count would look like a full gate and block the next acquire.
    more.reset();
    EXPECT_EQ(gate.usage().first, 0u);
    auto again = gate.acquire(5);
    EXPECT_EQ(gate.usage().first, 5u);
}

TEST(WorkGate, APermitMovedKeepsItsBytesOnce) {
    memory::WorkGate gate(100);
    memory::Permit outer;
    {
        auto inner = gate.acquire(40);
        outer = std::move(inner);
    }
    EXPECT_EQ(gate.usage().first, 40u);
    // The right side is acquired while the 40 are still held, so 50 must fit under 100. A request
    // above 60 would wait for bytes that only this assignment gives back.
    outer = gate.acquire(10);  // the old 40 go back first
    EXPECT_EQ(gate.usage().first, 10u);
}

TEST(MemoryBudget, ApplyingABudgetSetsTheGatesAndWakesTheirWaiters) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        memory::BUDGET = 1024 * MIB;
        auto& work = memory::work_gate();
        auto& exports = memory::export_gate();
        auto held = work.acquire(200 * MIB);
        // The work limit is a quarter of the budget, here 256 MiB, so 200 + 100 has to wait until
        // apply raises it.
        std::thread waiter([&] { auto p = work.acquire(100 * MIB); });
        until_waiting(work, 1);
        memory::BUDGET = 2048 * MIB;
        memory::apply(2048 * MIB);  // 512 MiB: 300 fit
        waiter.join();
        out = std::to_string(work.usage().second / MIB) + " " + std::to_string(exports.usage().second / MIB);
        // The export limit is twice the budget, which for the largest value has to saturate.
        memory::apply(UINT64_MAX);
        out += exports.usage().second == UINT64_MAX ? " saturated" : " wrapped";
    });
    EXPECT_EQ(seen, "512 4096 saturated");
}

TEST(MemoryBudget, TheBackgroundMarkLastsForItsScope) {
    EXPECT_FALSE(memory::background());
    {
        memory::BackgroundScope outer;
        EXPECT_TRUE(memory::background());
        {
            // A nested scope can also switch the mark off, and its end brings back the outer
            // value.
            memory::BackgroundScope inner(false);
            EXPECT_FALSE(memory::background());
        }
        EXPECT_TRUE(memory::background());
        bool other_thread = true;
        // The mark belongs to the thread that set it; a new thread starts without it.
        std::thread([&] { other_thread = memory::background(); }).join();
        EXPECT_FALSE(other_thread);
    }
    EXPECT_FALSE(memory::background());
}

TEST(MemoryReport, KeysInOrderAndTheEngineSum) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        // The gates an earlier test made in this process take their limits from it.
        memory::BUDGET = 1024 * MIB;
        memory::apply(memory::BUDGET);
        zorva::engine::Session s;
        auto held = memory::work_gate().acquire(3 * MIB);
        auto& cache = *s.media.preview_cache();
        for (std::uint64_t i = 0; i < 2; ++i) {
            auto image = zorva::raster::Rgba8Image::try_zeroed(10, 10);
            // The two keys differ, so the second picture does not replace the first.
            cache.put_at(cache.generation(), zorva::preview::hash::Hash128{{i, i}},
                         std::make_shared<const zorva::raster::Rgba8Image>(std::move(*image)));
        }
        out = zorva::json::to_text(s.memory_report());
    });
    // Two pictures of 10 × 10 × 4 + 64 bytes each.
    EXPECT_EQ(seen,
              R"({"thumbSources":{"count":0,"bytes":0},"previewSources":{"count":0,"bytes":0},)"
              R"("fullSource":{"count":0,"bytes":0},"rendered":{"count":2,"bytes":928},"engineBytes":928,)"
              R"("gpu":{"allocated":0,"pooled":0,"retired":0},"budget":1073741824,"cacheBudget":536870912,)"
              R"("workBytes":3145728,"workLimit":268435456})");
}

int first_calls = 0;
int second_calls = 0;

TEST(MemoryRelease, TheFirstHookInstalledIsKept) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        zorva::engine::memory::release();  // none installed: nothing happens
        zorva::engine::memory::set_release_hook([] { ++first_calls; });
        // The second hook is dropped without an error, so both later releases reach the first one.
        zorva::engine::memory::set_release_hook([] { ++second_calls; });
        zorva::engine::memory::release();
        zorva::engine::memory::release();
        out = std::to_string(first_calls) + " " + std::to_string(second_calls);
    });
    EXPECT_EQ(seen, "2 0");
}

}  // namespace
