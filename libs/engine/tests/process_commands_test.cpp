// The commands that change a process setting: the memory budget reaches the gates and the
// caches, and the GPU preference is stored and reported.

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/engine/session/memory.h"
#include "zorva/engine/session.h"
#include "zorva/preview/cache.h"

namespace process_commands {
namespace {

namespace memory = zorva::engine::memory;
using nlohmann::json;
using zorva::engine::Session;
using memory::MIB;

TEST(MemoryBudgetCommand, SetsTheBudgetTheGatesAndTheCaches) {
    const samples::Budget kept(1024 * MIB);
    struct Case {
        const char* name;
        json mb;
        std::uint64_t budget;  // after the command; 0: refused
    };
    const Case cases[] = {
        {"lowest", 64, 64 * MIB},
        {"fraction truncated", 100.75, static_cast<std::uint64_t>(100.75 * MIB)},
        {"highest", 1048576, 1048576 * MIB},
        {"below", 63.9, 0},
        {"above", 1048577, 0},
        {"text only reports", "512", 1024 * MIB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory::BUDGET = 1024 * MIB;
        memory::apply(1024 * MIB);
        Session s;
        const auto done = s.execute("app.memoryBudget", json{{"mb", c.mb}});
        if (c.budget == 0) {
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().message(), "invalid parameters for `app.memoryBudget`: mb must be 64..1048576");
            EXPECT_EQ(memory::budget(), 1024 * MIB);
            continue;
        }
        ASSERT_TRUE(done) << done.error().message();
        EXPECT_EQ(memory::budget(), c.budget);
        EXPECT_EQ((*done)["budget"], c.budget);
        EXPECT_EQ((*done)["workLimit"], memory::work_limit(c.budget));
        EXPECT_EQ(s.media.cache_budget(), c.budget / 2);
        EXPECT_EQ((*done)["cacheBudget"], c.budget / 2);
        // The decoded thumbnails and the preview cache's memory take their shares of it.
        EXPECT_EQ(s.media.thumbnail_bytes(), std::min(c.budget / 2, 384 * MIB));
        EXPECT_EQ(s.media.preview_cache()->mem_budget(), std::min(c.budget / 8, 128 * MIB));
    }
}

TEST(MemoryBudgetCommand, WithoutMbOnlyReports) {
    const samples::Budget kept(512 * MIB);
    Session s;
    const auto report = s.execute("library.memory", json::object());
    const auto same = s.execute("app.memoryBudget", json::object());
    ASSERT_TRUE(report && same);
    EXPECT_EQ(*report, *same);
    EXPECT_EQ((*same)["budget"], 512 * MIB);
}

// The test process makes no device: "app.gpu" never waits for one. The test programs run with
// ZORVA_GPU=0, which would name itself before the preference; it is read at first use.
TEST(GpuCommand, StoresThePreferenceAndSaysWhyTheProcessorRenders) {
    ::unsetenv("ZORVA_GPU");
    Session s;
    const auto off = s.execute("app.gpu", json{{"enabled", false}});
    ASSERT_TRUE(off);
    EXPECT_EQ((*off)["enabled"], false);
    EXPECT_EQ((*off)["reason"], "disabled by the GPU rendering preference (app.gpu)");
    EXPECT_EQ((*off)["available"], false);
    EXPECT_TRUE((*off)["adapter"].is_null());
    // Anything but a boolean leaves the preference.
    EXPECT_EQ((*s.execute("app.gpu", json{{"enabled", "yes"}}))["enabled"], false);
    const auto on = s.execute("app.gpu", json{{"enabled", true}});
    ASSERT_TRUE(on);
    EXPECT_EQ((*on)["enabled"], true);
    EXPECT_TRUE((*on)["reason"].is_null());
    EXPECT_EQ((*on)["available"], false);
    EXPECT_TRUE((*on)["adapter"].is_null());
}

}  // namespace
}  // namespace process_commands
