/*
 * Checks the cache's bookkeeping of cost, recency and eviction through small hand-counted
 * sequences. Each insert states its own cost, and the tests compare the running total with the
 * budget. A successful get renews an entry's recency while contains does not, so the order of
 * calls within a test decides which entry goes next.
 */
#include "zorva/preview/lru.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva::preview::lru {
namespace {

using Strings = Lru<int, std::string>;

TEST(Lru, EvictsTheLeastRecentlyUsedWhileOverBudget) {
    Strings lru(30);
    lru.insert(1, "one", 10);
    lru.insert(2, "two", 10);
    lru.insert(3, "three", 10);
    ASSERT_NE(lru.get(1), nullptr);  // 2 is now the oldest
    // The total reaches 40 against a budget of 30, so one entry goes; a total equal to the budget
    // is allowed.
    lru.insert(4, "four", 10);
    EXPECT_EQ(lru.get(2), nullptr);
    EXPECT_EQ(*lru.get(1), "one");
    EXPECT_EQ(lru.len(), 3u);
    EXPECT_EQ(lru.used(), 30u);
}

TEST(Lru, ReplacingAKeyReplacesItsCostAndRecency) {
    Strings lru(100);
    lru.insert(1, "a", 40);
    lru.insert(2, "b", 10);
    // The old cost leaves the total before the new one counts: 50 - 40 + 5 = 15.
    lru.insert(1, "A", 5);
    EXPECT_EQ(lru.used(), 15u);
    EXPECT_EQ(lru.len(), 2u);
    EXPECT_EQ(*lru.get(1), "A");
    lru.insert(1, "again", 5);
    EXPECT_EQ(lru.evict_oldest(), 10u);  // key 2, older than the replaced key 1
    EXPECT_EQ(lru.len(), 1u);
}

TEST(Lru, RemovingAndAskingLeaveTheOthersRecencyAlone) {
    Strings lru(100);
    // The costs differ because remove and evict_oldest return the cost, which here tells which
    // entry went.
    lru.insert(1, "a", 40);
    lru.insert(2, "b", 10);
    lru.insert(3, "c", 7);
    EXPECT_TRUE(lru.contains(1));  // not made recent: 1 stays the oldest
    EXPECT_EQ(lru.remove(2), 10u);
    EXPECT_EQ(lru.remove(2), std::nullopt);
    EXPECT_FALSE(lru.contains(2));
    EXPECT_EQ(lru.used(), 47u);
    EXPECT_EQ(lru.evict_oldest(), 40u);
    EXPECT_EQ(lru.len(), 1u);
}

TEST(Lru, AnEntryLargerThanTheBudgetStaysAlone) {
    Strings lru(10);
    lru.insert(1, "small", 4);
    // Evicting stops at the newest entry even though 1000 is still over 10.
    lru.insert(2, "huge", 1000);
    EXPECT_EQ(lru.len(), 1u);
    EXPECT_EQ(*lru.get(2), "huge");
    lru.insert(3, "next", 4);
    EXPECT_EQ(lru.len(), 1u);  // the huge one is now the oldest and goes
    EXPECT_NE(lru.get(3), nullptr);
}

TEST(Lru, BudgetOfZeroKeepsTheMostRecentlyUsed) {
    Strings lru(100);
    for (int k = 0; k < 5; ++k) lru.insert(k, std::to_string(k), 10);
    ASSERT_NE(lru.get(2), nullptr);
    // Recency now runs 0, 1, 3, 4, 2 from the oldest, so four entries go and 2 is left.
    lru.set_budget(0);
    EXPECT_EQ(lru.len(), 1u);
    EXPECT_NE(lru.get(2), nullptr);
    EXPECT_EQ(lru.used(), 10u);
}

TEST(Lru, TicksComeFromTheOneProcessWideCounter) {
    Strings a(100), b(100);
    EXPECT_FALSE(a.oldest_tick());
    EXPECT_FALSE(a.evict_oldest());
    EXPECT_EQ(a.get(1), nullptr);
    a.insert(1, "a", 1);
    b.insert(1, "b", 1);
    const auto first = a.oldest_tick(), second = b.oldest_tick();
    ASSERT_TRUE(first && second);
    EXPECT_GE(*first, 1u);
    EXPECT_LT(*first, *second);  // stamped later from the same counter
    // The get stamps a's only entry anew, which moves its oldest tick past b's.
    ASSERT_NE(a.get(1), nullptr);
    EXPECT_GT(*a.oldest_tick(), *second);
    const std::uint64_t next = next_tick();
    EXPECT_GT(next, *a.oldest_tick());
    a.clear();
    EXPECT_EQ(a.len(), 0u);
    EXPECT_EQ(a.used(), 0u);
    EXPECT_FALSE(a.oldest_tick());
}

}  // namespace
}  // namespace zorva::preview::lru
