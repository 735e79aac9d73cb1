#include "zorva/engine/memory.h"

#include <gtest/gtest.h>

#include "in_child.h"

namespace {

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
