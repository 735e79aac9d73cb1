// Stack lookups, arrangement for the grid and the stack builders.
#include <gtest/gtest.h>

#include "catalog_samples.h"

namespace zorva_test {
namespace {

using P = zm::PhotoId;
using S = zm::StackId;
// with_stacks adds photos 1 to 7, so every name here is a photo in the catalog; P{99} below is one
// that isn't.
constexpr P A{1}, B{2}, C{3}, D{4}, E{5}, X{6}, Y{7};

// Photos go in before the stacks that refer to them. The stack ids are the caller's own, so tests
// can expect them by number.
zc::Catalog with_stacks(std::vector<zm::Stack> stacks) {
    zc::Catalog c = catalog_with_photos({1, 2, 3, 4, 5, 6, 7});
    for (auto& s : stacks) must_apply(c, zo::AddStack{std::move(s)});
    return c;
}

TEST(CatalogStacks, Grouping) {
    {
        zc::Catalog c = with_stacks({});
        // Read before the call, because group_ops itself takes the new stack id: the counter has
        // moved on by one afterwards although no op was applied.
        const std::uint64_t next = c.next_stack();
        const std::vector<P> given = {B};
        EXPECT_EQ(c.group_ops(A, given, false),
                  std::optional(zo::Op(zo::Batch{{zo::AddStack{zm::Stack{S{next}, {A, B}, false}}}})));
        EXPECT_EQ(c.next_stack(), next + 1);
    }
    {
        zc::Catalog c = with_stacks({{S{4}, {B, D}, false}, {S{2}, {C, E}, false}});
        const std::vector<P> given = {A, B};
        auto op = c.group_ops(C, given, true);
        // The top photo's stack, 2, is kept and stack 4 is dissolved into it. The order is the top
        // C, the given A and B, then E left from the top's stack and D left from B's.
        EXPECT_EQ(op, std::optional(zo::Op(zo::Batch{{zo::RemoveStack{S{4}}, zo::SetStack{S{2}, {C, A, B, E, D}, true}}})));
        EXPECT_TRUE(c.apply(*op));
        EXPECT_EQ(c.stack_id_of(D), S{2});
    }
    {
        zc::Catalog c = with_stacks({{S{3}, {X, D}, false}});
        // With nothing else given, grouping a stacked photo moves it to the top of its own stack
        // and takes the collapsed state from the argument.
        EXPECT_EQ(c.group_ops(D, {}, true), std::optional(zo::Op(zo::Batch{{zo::SetStack{S{3}, {D, X}, true}}})));
        const std::vector<P> missing_top = {A, B};
        // An absent top gives no op, and neither does a lone unstacked photo, as one photo makes
        // no stack.
        EXPECT_EQ(c.group_ops(P{99}, missing_top, true), std::nullopt);
        EXPECT_EQ(c.group_ops(A, {}, true), std::nullopt);
    }
}

TEST(CatalogStacks, SplittingMovingAndTakingOut) {
    const zm::Stack abcd{S{1}, {A, B, C, D}, true};
    zc::Catalog c = with_stacks({abcd});
    const std::uint64_t next = c.next_stack();
    // The split photo starts the new stack: A and B keep id 1, C and D get a fresh one, and both
    // halves keep the collapsed state.
    EXPECT_EQ(c.split_stack_ops(C), std::optional(zo::Op(zo::Batch{{zo::SetStack{S{1}, {A, B}, true},
                                                                    zo::AddStack{zm::Stack{S{next}, {C, D}, true}}}})));
    // Only A would remain, so the old stack is removed instead of kept with one photo. The id is
    // next + 1 because the call before took next, though its op was never applied.
    EXPECT_EQ(c.split_stack_ops(B), std::optional(zo::Op(zo::Batch{{zo::RemoveStack{S{1}},
                                                                    zo::AddStack{zm::Stack{S{next + 1}, {B, C, D}, true}}}})));
    EXPECT_EQ(c.split_stack_ops(D), std::optional(zo::Op(zo::Batch{{zo::SetStack{S{1}, {A, B, C}, true}}})));
    EXPECT_EQ(c.split_stack_ops(A), std::nullopt);
    EXPECT_EQ(c.split_stack_ops(X), std::nullopt);

    EXPECT_EQ(c.set_top_ops(C), std::optional(zo::Op(zo::SetStack{S{1}, {C, A, B, D}, true})));
    EXPECT_EQ(c.set_top_ops(A), std::nullopt);

    EXPECT_EQ(c.move_in_stack_ops(A, -1), std::nullopt);
    EXPECT_EQ(c.move_in_stack_ops(D, 1), std::nullopt);
    // An offset past the end stops at the end, so B moves from second place to last.
    EXPECT_EQ(c.move_in_stack_ops(B, 10), std::optional(zo::Op(zo::SetStack{S{1}, {A, C, D, B}, true})));
    EXPECT_EQ(c.move_in_stack_ops(C, -1), std::optional(zo::Op(zo::SetStack{S{1}, {A, C, B, D}, true})));
    // The smallest 64-bit value has no positive counterpart, so this would expose code that
    // negates the offset; C simply goes to the top.
    EXPECT_EQ(c.move_in_stack_ops(C, std::numeric_limits<std::int64_t>::min()),
              std::optional(zo::Op(zo::SetStack{S{1}, {C, A, B, D}, true})));
    EXPECT_EQ(c.move_in_stack_ops(X, 1), std::nullopt);

    zc::Catalog three = with_stacks({{S{1}, {A, B, C}, false}, {S{2}, {D, E}, false}});
    const std::vector<P> bc = {B, C};
    const std::vector<P> just_c = {C};
    // Taking B and C out leaves A alone, so the whole stack goes; taking out just C leaves two
    // photos and the stack stays.
    EXPECT_EQ(three.remove_from_stacks_ops(bc), (std::vector<zo::Op>{zo::RemoveStack{S{1}}}));
    EXPECT_EQ(three.remove_from_stacks_ops(just_c), (std::vector<zo::Op>{zo::SetStack{S{1}, {A, B}, false}}));
    const std::vector<P> be = {B, E};
    EXPECT_EQ(three.ungroup_ops(be), (std::vector<zo::Op>{zo::RemoveStack{S{1}}, zo::RemoveStack{S{2}}}));
    // The unknown stack 9 is passed over, while the repeated 2 gives its op twice: duplicates
    // aren't merged.
    const std::vector<S> ids = {S{2}, S{9}, S{2}};
    EXPECT_EQ(three.set_collapsed_ops(ids, true),
              (std::vector<zo::Op>{zo::SetStack{S{2}, {D, E}, true}, zo::SetStack{S{2}, {D, E}, true}}));
}

TEST(CatalogStacks, ArrangingForTheGrid) {
    struct Case {
        bool collapsed;
        std::vector<P> input;
        std::vector<P> output;
    };
    // Stack members gather where the first of them stands, in stack order: X, B, A, Y becomes X,
    // A, B, Y. A collapsed stack shows one photo, the highest that is in the input, so B stands in
    // when A is missing. C is never added, as it isn't in the input.
    const std::vector<Case> cases = {
        {false, {X, B, A, Y}, {X, A, B, Y}},
        {true, {X, B, A, Y}, {X, A, Y}},
        {true, {X, B, Y}, {X, B, Y}},
        {false, {}, {}},
    };
    for (const auto& k : cases) {
        zc::Catalog c = with_stacks({{S{1}, {A, B, C}, k.collapsed}});
        EXPECT_EQ(c.arrange_stacks(k.input), k.output);
    }
    zc::Catalog none = with_stacks({});
    EXPECT_EQ(none.arrange_stacks({B, A}), (std::vector{B, A}));
}

TEST(CatalogStacks, LookupsFollowEveryStackChange) {
    zc::Catalog c = with_stacks({{S{1}, {A, B}, false}});
    EXPECT_EQ(c.stack_id_of(A), S{1});  // builds the cache
    // A leaves and C joins under the same stack id, so an index that only added the new members
    // would still find A.
    must_apply(c, zo::SetStack{S{1}, {B, C}, false});
    EXPECT_EQ(c.stack_id_of(A), std::nullopt);
    EXPECT_EQ(c.stack_id_of(C), S{1});
    auto of = c.stack_of(C);
    ASSERT_TRUE(of);
    EXPECT_EQ(of->second->photos, (std::vector{B, C}));
    must_apply(c, zo::RemoveStack{S{1}});
    EXPECT_EQ(c.stack_id_of(B), std::nullopt);
    EXPECT_EQ(c.stack_index().size(), 0u);
    must_apply(c, zo::AddStack{zm::Stack{S{3}, {D, E}, false}});
    // An index entry pairs the stack id with the position in the stack, counted from 0; E is
    // second.
    EXPECT_EQ(c.stack_index().at(E), std::pair(S{3}, std::size_t{1}));
}

}  // namespace
}  // namespace zorva_test
