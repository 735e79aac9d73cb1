// The interpreter's tensor value and error: shape limits, the texts of refusals, and the
// shown text of each error kind.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/faces/net/tensor.h"

namespace {

using zorva::faces::net::NetError;
using zorva::faces::net::Tensor;

// Every refusal has the same text, made from the value count and the shape. A NaN or an infinity
// is therefore reported as not filling the shape even when the count is right.
TEST(Tensor, MakeTakesOnlyFiniteValuesThatFillTheShape) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The count must equal the product of the dimensions, which is 1 for rank 0. In the last row
    // 2^32 × 2^32 × 2 wraps to 0 in 64 bits and would match the empty data, so the product has to
    // be checked for overflow.
    struct Case {
        const char* name;
        std::vector<std::size_t> shape;
        std::vector<float> data;
        const char* error;  // nullptr: made
    } const cases[] = {
        {"a matrix", {2, 2}, {1, 2, 3, 4}, nullptr},
        {"rank 0 holds one value", {}, {7}, nullptr},
        {"rank 0 with two values", {}, {7, 8}, "2 values do not fill the shape []"},
        {"one NaN", {2, 2}, {1, nan, 3, 4}, "4 values do not fill the shape [2, 2]"},
        {"an infinity", {1}, {std::numeric_limits<float>::infinity()}, "1 values do not fill the shape [1]"},
        {"too few values", {1, 3, 2, 2}, {1, 2, 3, 4, 5}, "5 values do not fill the shape [1, 3, 2, 2]"},
        {"a zero dimension", {0, 3}, {}, "0 values do not fill the shape [0, 3]"},
        {"rank 8", {1, 1, 1, 1, 1, 1, 1, 2}, {1, 2}, nullptr},
        {"rank 9", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1}, "1 values do not fill the shape [1, 1, 1, 1, 1, 1, 1, 1, 1]"},
        {"a product that overflows", {1ull << 32, 1ull << 32, 2}, {}, "0 values do not fill the shape [4294967296, 4294967296, 2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = Tensor::make(c.shape, c.data);
        if (!c.error) {
            ASSERT_TRUE(t.has_value()) << t.error().message();
            EXPECT_EQ(t->shape(), c.shape);
            EXPECT_EQ(t->data(), c.data);
            // The copy is explicit, through clone(), and must hold the same values.
            const Tensor copy = t->clone();
            EXPECT_EQ(copy.data(), c.data);
        } else {
            ASSERT_FALSE(t.has_value());
            EXPECT_EQ(t.error().reason(), NetError::Reason::Shape);
            EXPECT_EQ(t.error().text(), c.error);
        }
    }
}

TEST(Tensor, ZerosKeepsTheShapeLimits) {
    const auto made = Tensor::zeros({2, 3});
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->data(), std::vector<float>(6, 0.0f));
    // One shape for each limit: 70000 × 1000 = 70,000,000 elements is above 64 Mi = 67,108,864,
    // then a zero dimension, then rank 9. All three share one text, even where size is not the
    // cause.
    for (const auto& shape : {std::vector<std::size_t>{70000, 1000}, std::vector<std::size_t>{0, 3},
                              std::vector<std::size_t>(9, 1)}) {
        const auto t = Tensor::zeros(shape);
        ASSERT_FALSE(t.has_value());
        EXPECT_EQ(t.error().text(), "a tensor would be too large");
    }
    // 64 Mi elements exactly is within the limit.
    EXPECT_TRUE(Tensor::zeros({1, 8192, 8192}).has_value());
}

// The prefix of message() follows from the reason, while text() holds only the detail. Callers
// that compare shown messages depend on both parts.
TEST(NetError, ShownTextIsThePrefixThenTheText) {
    const NetError u(NetError::Reason::Unsupported, "the operator `Softmax`");
    EXPECT_EQ(u.message(), "this model uses something the built-in runtime does not support: the operator `Softmax`");
    EXPECT_EQ(u.kind(), zorva::base::ErrorKind::Unsupported);
    const NetError s(NetError::Reason::Shape, "no input");
    EXPECT_EQ(s.message(), "the model does not fit together: no input");
    // The result of shape_err converts to an expected with another value type, here int, so it can
    // be returned directly from functions with different results.
    const std::expected<int, NetError> built = zorva::faces::net::shape_err("x");
    EXPECT_EQ(built.error().reason(), NetError::Reason::Shape);
}

}  // namespace
