/*
 * Checks a store that looks a text up by the address of the value it belongs to. The bounds test
 * describes each case by text sizes alone and compares which entries survive; the other two cover
 * ownership of the value and a text held as a range of a shared buffer.
 */
#include "zorva/json/repeated_texts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zorva::json::RepeatedTexts;

// What stays kept after values with texts of the given sizes were added in order.
std::vector<bool> kept_after(const std::vector<std::size_t>& sizes) {
    RepeatedTexts texts;
    // Keeps the values alive until the lookups are done: if a dropped one were freed, make_shared
    // could reuse its address and find would answer for the wrong value.
    std::vector<std::shared_ptr<const int>> values;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        values.push_back(std::make_shared<const int>(static_cast<int>(i)));
        texts.add(values.back(), std::string(sizes[i], 'x'));
    }
    std::vector<bool> kept;
    for (const auto& v : values) kept.push_back(texts.find(v.get()).has_value());
    return kept;
}

TEST(RepeatedTexts, TheNewestAreKeptWithinTheBounds) {
    constexpr auto N = RepeatedTexts::MAX_ENTRIES;
    constexpr auto BIG = RepeatedTexts::MAX_BYTES;
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;
        std::vector<bool> kept;
    };
    std::vector<std::size_t> one_too_many(N + 1, 10);
    std::vector<bool> all_but_first(N + 1, true);
    all_but_first[0] = false;
    // The oldest entries go first. In BytesOverTheBound, with an even BIG, two halves fill the
    // bound; one byte more drops the first and leaves BIG / 2 + 1.
    const Case cases[] = {
        {"Few", {10, 20, 30}, {true, true, true}},
        {"AsManyAsKept", std::vector<std::size_t>(N, 10), std::vector<bool>(N, true)},
        {"OneTooMany", one_too_many, all_but_first},
        {"BytesOverTheBound", {BIG / 2, BIG / 2, 1}, {false, true, true}},
        {"ATextLargerThanTheBoundStaysAlone", {10, BIG + 1}, {false, true}},
        {"AfterALargeOne", {BIG + 1, 10}, {false, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(kept_after(c.sizes), c.kept) << c.name;
}

TEST(RepeatedTexts, AKeptValueStaysAliveUntilCleared) {
    RepeatedTexts texts;
    auto value = std::make_shared<const int>(7);
    std::weak_ptr<const int> watch = value;
    // Taken before the move empties value; after clear() it serves only as a lookup key.
    const void* address = value.get();
    texts.add(std::move(value), "7");
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(*texts.find(address), "7");
    texts.clear();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(texts.find(address));
}

// A text kept where it stands in a buffer still reads the same after the buffer grew (and
// moved) at its end.
TEST(RepeatedTexts, ATextInASharedBufferFollowsTheBuffer) {
    RepeatedTexts texts;
    auto buffer = std::make_shared<std::string>("[{\"a\":1},");
    auto value = std::make_shared<const int>(1);
    // Offset 1 skips the "[" and length 7 ends before the comma, giving {"a":1}.
    texts.add(value, buffer, 1, 7);
    for (int i = 0; i < 1000; ++i) buffer->append("{\"b\":2},");
    EXPECT_EQ(*texts.find(value.get()), "{\"a\":1}");
}

}  // namespace
