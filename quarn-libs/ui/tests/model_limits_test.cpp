// The limits a valid layout keeps and the value checks, each just inside and just outside.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "dock_layouts.h"

namespace quarn_dock_test::limits {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
// NaN compares false with everything, itself included, so a check written as "refuse if below the
// minimum or above the maximum" would let it through. The rows that use it hold the checks to
// refusing it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Every window gets one panel with its own name, w0 to w(n-1), so the duplicate check cannot
// answer first. The panel count grows with the window count: 4,097 windows also hold 4,097 panels.
L many_windows(std::size_t n) {
    L l;
    for (std::size_t i = 0; i < n; ++i) l.floating.push_back(win({"w" + std::to_string(i)}));
    return l;
}

// A balanced tree of `nodes` nodes (splits have two children, so the count is odd: 8,191 is
// the largest tree within the limit), its leaves empty groups.
L nodes_without_depth(std::size_t nodes) {
    // A tree of two-child splits with k leaves has 2k - 1 nodes, so 8,191 nodes need 4,096 leaves
    // and 8,193 need 4,097. Halving the leaves at each split keeps the tree 13 or 14 levels deep,
    // far from the depth limit of 64, so the node count alone decides. `nodes` must be at least 1:
    // zero would give zero leaves, which never meets the one-leaf case that ends the recursion.
    std::function<N(std::size_t)> make = [&](std::size_t leaves) -> N {
        if (leaves == 1) return t({});
        // The second child takes what the rounding leaves over: 3 leaves split into 1 and 2. From
        // 2 leaves up neither side gets zero.
        const std::size_t left = leaves / 2;
        return h(make(left), make(leaves - left));
    };
    return layout(make((nodes + 1) / 2));
}

L group_of(std::size_t n) {
    std::vector<Id> panels;
    for (std::size_t i = 0; i < n; ++i) panels.push_back("p" + std::to_string(i));
    return layout(t(panels));
}

L stack_of(std::size_t n) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < n; ++i) entries.push_back({"p" + std::to_string(i), true, std::nullopt});
    return layout(st(entries));
}

// `n` panel occurrences over groups of at most 1000.
L occurrences(std::size_t n) {
    // Spreads the panels so that the total is the limit being met: 4,096 panels become four groups
    // of 1,000 and one of 96, each well inside the limit for a single group. The names count on
    // across groups, so no panel repeats. With `n` zero the layout keeps no tree at all.
    L l;
    std::size_t next = 0;
    std::optional<N> root;
    while (next < n) {
        std::vector<Id> panels;
        for (std::size_t i = 0; i < 1000 && next < n; ++i) panels.push_back("p" + std::to_string(next++));
        // The tree so far becomes the first child and the new group the second, so reading the
        // tree from first to last gives p0, p1, p2 and so on. Each further group adds one level,
        // which makes five levels for 4,096 panels.
        root = root ? h(std::move(*root), t(panels)) : t(panels);
    }
    l.root = std::move(root);
    return l;
}

L chain_layout(std::size_t depth) {
    std::size_t next = 0;
    return layout(chain(depth, next));
}

// `make` is a function and not a finished layout, so the loop builds one large layout at a time
// and drops it before the next. An empty `expected` means the layout must validate.
struct LimitCase {
    const char* what;
    std::function<L()> make;
    std::optional<DockError> expected;
};

TEST(DockLimits, EachLimitHoldsAtItsValueAndFailsOneBeyond) {
    const LimitCase cases[] = {
        {"depth 64", [] { return chain_layout(64); }, std::nullopt},
        {"depth 65", [] { return chain_layout(65); }, DockError::TooLarge},
        {"8,191 nodes", [] { return nodes_without_depth(8191); }, std::nullopt},
        {"8,193 nodes", [] { return nodes_without_depth(8193); }, DockError::TooLarge},
        {"4,096 windows", [] { return many_windows(4096); }, std::nullopt},
        {"4,097 windows", [] { return many_windows(4097); }, DockError::TooLarge},
        {"4,096 panels in a group", [] { return group_of(4096); }, std::nullopt},
        {"4,097 panels in a group", [] { return group_of(4097); }, DockError::TooLarge},
        {"4,096 entries in a stack", [] { return stack_of(4096); }, std::nullopt},
        {"4,097 entries in a stack", [] { return stack_of(4097); }, DockError::TooLarge},
        {"4,096 panel occurrences", [] { return occurrences(4096); }, std::nullopt},
        {"4,097 panel occurrences", [] { return occurrences(4097); }, DockError::TooLarge},
        {"4,097 occurrences, the last in a window", [] {
             // The tree alone holds exactly 4,096 panels, which the row for that count accepts.
             // The one panel in the window is the 4,097th, so the count has to run over the tree
             // and the windows together.
             L l = occurrences(4096);
             l.floating.push_back(win({"extra"}));
             return l;
         }, DockError::TooLarge},
        {"a window of 4,097 panels", [] {
             L l;
             std::vector<Id> panels;
             for (int i = 0; i < 4097; ++i) panels.push_back("p" + std::to_string(i));
             l.floating.push_back(win(panels));
             return l;
         }, DockError::TooLarge},
    };
    for (const auto& c : cases) {
        const L l = c.make();
        const auto r = l.validate();
        if (c.expected) {
            // This must stop the test and not just record a failure, because the next line reads
            // an error that a successful result does not have.
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), *c.expected) << c.what;
        } else {
            // GoogleTest evaluates the streamed text only when the check fails, so `r.error()` is
            // not read from a successful result.
            EXPECT_TRUE(r) << c.what << ": " << message(r.error());
        }
    }
}

TEST(DockLimits, ValueChecksAtTheirBounds) {
    struct RectCase {
        FloatRect r;
        bool valid;
    };
    // The first two numbers may lie anywhere from -1,000,000 to 1,000,000, both ends included; the
    // last two must be above zero and at most 1,000,000. A float holds 1,000,001 exactly, so those
    // rows really are one beyond the bound and do not round back onto it. Negative zero counts as
    // zero: fine as a position, refused as a size.
    const RectCase rects[] = {
        {{-1'000'000, 0, 10, 10}, true},     {{1'000'000, 1'000'000, 10, 10}, true},
        {{1'000'001, 0, 10, 10}, false},     {{0, -1'000'001, 10, 10}, false},
        {{0, 0, 0, 10}, false},              {{0, 0, 10, -0.0f}, false},
        {{0, 0, 1'000'000, 1'000'000}, true}, {{0, 0, 1'000'001, 10}, false},
        {{NaN, 0, 10, 10}, false},           {{0, INF, 10, 10}, false},
        {{0, 0, INF, 10}, false},            {{-0.0f, -0.0f, 0.001f, 0.001f}, true},
    };
    for (const auto& c : rects)
        EXPECT_EQ(valid_rect(c.r), c.valid) << c.r[0] << " " << c.r[1] << " " << c.r[2] << " " << c.r[3];

    struct SizeCase {
        SplitSize s;
        bool valid;
    };
    // The kind picks the range: 1.5 is refused as a ratio, which ends at 1, but accepted as a
    // fixed size, which ends at 1,000,000. `nextafter` gives the smallest float above 1, so the
    // row shows that the upper bound has no tolerance. Zero is allowed here, unlike a window's
    // width.
    const SizeCase sizes[] = {
        {SplitSize::ratio(0), true},
        {SplitSize::ratio(-0.0f), true},
        {SplitSize::ratio(1.0f), true},
        {SplitSize::ratio(std::nextafter(1.0f, 2.0f)), false},
        {SplitSize::ratio(1.5f), false},
        {SplitSize::ratio(-0.001f), false},
        {SplitSize::ratio(NaN), false},
        {SplitSize::fixed_first(1'000'000), true},
        {SplitSize::fixed_first(1'000'001), false},
        {SplitSize::fixed_second(-0.0f), true},
        {SplitSize::fixed_second(1.5f), true},
        {SplitSize::fixed_second(INF), false},
        {SplitSize::fixed_first(-1), false},
    };
    for (const auto& c : sizes) EXPECT_EQ(valid_size(c.s), c.valid) << int(c.s.kind) << " " << c.s.value;

    struct HeightCase {
        std::optional<float> h;
        bool valid;
    };
    // Having no height is valid in itself, and so is a height of zero; the upper bound is the same
    // 1,000,000 as for fixed sizes.
    const HeightCase heights[] = {{std::nullopt, true}, {0.0f, true},     {-0.0f, true},  {1'000'000.0f, true},
                                  {1'000'001.0f, false}, {-1.0f, false},  {NaN, false},   {INF, false}};
    // The -999 only appears in the failure text, in place of a missing height, since an empty
    // optional must not be dereferenced.
    for (const auto& c : heights) EXPECT_EQ(valid_height(c.h), c.valid) << (c.h ? *c.h : -999.0f);
}

TEST(DockLimits, ValidateFindsTheFirstFaultInItsOrder) {
    struct Case {
        const char* what;
        L layout;
        std::optional<DockError> expected;
    };
    // The active index must be below the number of tabs, so two tabs allow 0 and 1 but not 2; an
    // empty group accepts 0 alone. The last rows carry two faults with different errors, so the
    // error returned tells which check ran first.
    Case cases[] = {
        {"empty layout", L{}, std::nullopt},
        {"empty group with active 0", layout(t({}, 0)), std::nullopt},
        {"empty group with active 1", layout(t({}, 1)), DockError::ActiveOutOfBounds},
        {"active beyond the tabs", layout(t({"a", "b"}, 2)), DockError::ActiveOutOfBounds},
        {"empty stack", layout(st({})), std::nullopt},
        {"stack height negative", layout(st({{"a", true, -1.0f}})), DockError::BadGeometry},
        {"split ratio above 1", layout(h(t({"a"}), t({"b"}), SplitSize::ratio(1.01f))), DockError::BadGeometry},
        {"a panel twice in the tree", layout(h(t({"a"}), st({{"a", true, std::nullopt}}))), DockError::DuplicatePanel},
        {"a panel in the tree and a window", layout(t({"a"}), {win({"a"})}), DockError::DuplicatePanel},
        {"a window without panels", layout(t({"a"}), {win({})}), DockError::BadGeometry},
        {"a window with a zero width", layout(t({"a"}), {win({"b"}, 0, {0, 0, 0, 10})}), DockError::BadGeometry},
        {"a window's active beyond", layout(t({"a"}), {win({"b"}, 1)}), DockError::ActiveOutOfBounds},
        // The tree is checked before the windows, the split's size before its children.
        {"tree fault before window fault", layout(t({"a"}, 3), {win({})}), DockError::ActiveOutOfBounds},
        {"split size before children", layout(h(t({"a"}, 5), t({"b"}), SplitSize::ratio(2))), DockError::BadGeometry},
        {"first child before second", layout(h(t({"a", "a"}), t({"b"}, 4))), DockError::DuplicatePanel},
    };
    for (auto& c : cases) {
        const auto r = c.layout.validate();
        if (c.expected) {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), *c.expected) << c.what;
        } else {
            EXPECT_TRUE(r) << c.what;
        }
    }
    // Two faults again: one window too many, and an empty group whose active index is 9. The
    // tree's fault would give ActiveOutOfBounds, so TooLarge shows that the windows are counted
    // before the tree is walked.
    L windows = many_windows(4097);
    windows.root = t({}, 9);
    EXPECT_EQ(windows.validate().error(), DockError::TooLarge) << "the window count comes first";
}

// `panels` does not refuse a layout that is too large; it returns a list cut off at the bound. The
// 5,000 occurrences lie in groups of 1,000, so the cut falls inside the fifth group and not
// between two groups. With one panel to a window, w4095 as the last name shows that the first
// 4,096 are the ones kept, in order.
TEST(DockLimits, PanelsStopsAtItsBoundsOnLayoutsBeyondThem) {
    const L big = occurrences(5000);
    EXPECT_EQ(big.panels().size(), MAX_PANELS);
    L windows = many_windows(5000);
    EXPECT_EQ(windows.panels().size(), MAX_PANELS);
    EXPECT_EQ(windows.panels().back(), "w4095");
}

// The wording is pinned exactly, so a changed message has to be changed here as well.
TEST(DockLimits, ErrorMessagesAreTheirTexts) {
    const std::pair<DockError, const char*> cases[] = {
        {DockError::TooLarge, "docking layout exceeds its size or depth limit"},
        {DockError::DuplicatePanel, "panel occurs in more than one docking location"},
        {DockError::SourceMissing, "source panel is not present in the docking layout"},
        {DockError::DestinationMissing, "docking destination is no longer present"},
        {DockError::ActiveOutOfBounds, "active docking tab is out of bounds"},
        {DockError::BadGeometry, "docking geometry is not finite and bounded"},
        {DockError::UnsupportedPlacement, "docking destination does not support this placement"},
        {DockError::NotPermitted, "this panel does not allow the requested docking operation"},
    };
    for (const auto& [e, text] : cases) EXPECT_EQ(message(e), text);
}

}  // namespace
}  // namespace quarn_dock_test::limits
