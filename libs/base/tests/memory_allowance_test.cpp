/*
 * Checks the decode allowance against the memory size the system reports, before a value is set,
 * while it is set and after.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "zorva/base/memory_allowance.h"

namespace zorva::base {
namespace {

TEST(MemoryAllowance, HalfThePhysicalMemoryUntilSet) {
    const std::uint64_t physical = std::uint64_t(sysconf(_SC_PHYS_PAGES)) * std::uint64_t(sysconf(_SC_PAGE_SIZE));
    EXPECT_EQ(physical_memory(), physical);
    EXPECT_EQ(decode_allowance(), physical / 2);
    set_decode_allowance(std::uint64_t{3} << 30);
    EXPECT_EQ(decode_allowance(), std::uint64_t{3} << 30);
    // Zero means the default again, not an allowance of nothing.
    set_decode_allowance(0);
    EXPECT_EQ(decode_allowance(), physical / 2);
}

}  // namespace
}  // namespace zorva::base
