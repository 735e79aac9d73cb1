#include <gtest/gtest.h>

#include "engine_samples.h"
#include "in_child.h"
#include "zorva/engine/memory.h"

namespace {

namespace memory = zorva::engine::memory;
constexpr std::uint64_t MIB = memory::MIB;
constexpr std::uint64_t GIB = 1024 * MIB;

TEST(MemoryBudget, VariableGivesMebibytesFrom64) {
    struct Case {
        const char* text;
        std::uint64_t want;
    };
    const std::uint64_t machine = 8 * GIB;  // whose default is 1.5 GiB
    for (const auto& c : {Case{"512", 512 * MIB}, Case{"  512\t", 512 * MIB}, Case{"+64", 64 * MIB},
                          Case{"63", 1536 * MIB}, Case{"-1", 1536 * MIB}, Case{"+", 1536 * MIB},
                          Case{"lots", 1536 * MIB}, Case{"5 12", 1536 * MIB}, Case{"", 1536 * MIB},
                          Case{"99999999999999999999", 1536 * MIB}, Case{"18446744073709551615", 1536 * MIB}}) {
        EXPECT_EQ(memory::detail::budget_from(c.text, machine), c.want) << '"' << c.text << '"';
    }
}

TEST(MemoryBudget, AQuarterOfTheMachineWithinItsBounds) {
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, 8 * GIB), 1536 * MIB);
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, 2 * GIB), 512 * MIB);
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, 512 * MIB), 256 * MIB);
    EXPECT_EQ(memory::detail::budget_from(std::nullopt, std::nullopt), 1536 * MIB);
}

TEST(MemoryBudget, ComputedOnceOnFirstUse) {
    samples::EnvVar variable("ZORVA_MEMORY_MB", "300");
    memory::BUDGET = 0;
    EXPECT_EQ(memory::budget(), 300 * MIB);
    samples::EnvVar later("ZORVA_MEMORY_MB", "900");
    EXPECT_EQ(memory::budget(), 300 * MIB);
    EXPECT_TRUE(memory::total_ram().has_value());
}

int first_calls = 0;
int second_calls = 0;

TEST(MemoryRelease, TheFirstHookInstalledIsKept) {
    const std::string seen = zorva_test::in_child([](std::string& out) {
        zorva::engine::memory::release();  // none installed: nothing happens
        zorva::engine::memory::set_release_hook([] { ++first_calls; });
        zorva::engine::memory::set_release_hook([] { ++second_calls; });
        zorva::engine::memory::release();
        zorva::engine::memory::release();
        out = std::to_string(first_calls) + " " + std::to_string(second_calls);
    });
    EXPECT_EQ(seen, "2 0");
}

}  // namespace
