// The network description's own checks, in order, and which tile sides a network fits.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zorva/denoise/net.h"

namespace {

using namespace zorva::denoise::net;

Conv conv(std::size_t input, std::uint64_t in, std::uint64_t out, std::uint32_t kernel = 1) {
    return Conv{input, in, out, kernel, std::vector<float>(in * out * kernel * kernel, 0.5f), std::vector<float>(out, 0.0f), {}};
}

std::string outcome(std::uint64_t channels, std::vector<Op> ops) {
    auto n = Net::create(channels, std::move(ops));
    return n ? "valid" : n.error().message();
}

TEST(Net, CreateRefusesTheFirstBrokenRule) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Conv short_bias = conv(0, 4, 8);
    short_bias.bias.pop_back();
    Conv infinite = conv(0, 4, 8);
    infinite.weights[5] = inf;
    Conv nan_slope = conv(0, 4, 8);
    nan_slope.slope = nan;
    Up up{0, 4, 2, std::vector<float>(32, 1.0f), std::vector<float>(2, 0.0f), {}};
    Up up_wrong = up;
    up_wrong.in_channels = 3;
    up_wrong.weights.resize(24);
    JoinConv join{0, 1, 8, 4, 1, std::vector<float>(32, 0.0f), std::vector<float>(4, 0.0f), {}};
    const std::string V = "not a valid network: ";
    struct Case {
        const char* what;
        std::uint64_t channels;
        std::vector<Op> ops;
        std::string expected;
    };
    const Case cases[] = {
        {"4096 channels", 4096, {Pool{0}}, "valid"},
        {"no channels", 0, {Pool{0}}, V + "the input has no channels or too many"},
        {"4097 channels", 4097, {Pool{0}}, V + "the input has no channels or too many"},
        {"no layers", 4, {}, V + "the network has no layers or too many"},
        {"512 layers", 4, std::vector<Op>(512, Pool{0}), "valid"},
        {"513 layers", 4, std::vector<Op>(513, Pool{0}), V + "the network has no layers or too many"},
        {"reads its own output", 4, {Pool{0}, Pool{2}}, V + "layer 1 reads tensor 2, which does not exist yet"},
        {"join reads ahead", 4, {Pool{0}, JoinConv{1, 2, 8, 4, 1, {}, {}, {}}}, V + "layer 1 reads tensor 2, which does not exist yet"},
        {"shuffle of 12", 12, {Shuffle{0}}, "valid"},
        {"shuffle of 10", 10, {Shuffle{0}}, V + "layer 0: depth-to-space needs a multiple of 4 channels"},
        {"conv channels", 3, {conv(0, 4, 8, 3)}, V + "layer 0: a convolution of 4 to 8 channels with a 3-wide kernel does not fit"},
        {"conv kernel 2", 4, {conv(0, 4, 8, 2)}, V + "layer 0: a convolution of 4 to 8 channels with a 2-wide kernel does not fit"},
        {"conv 4097 out", 4, {conv(0, 4, 4097)}, V + "layer 0: a convolution of 4 to 4097 channels with a 1-wide kernel does not fit"},
        {"bias one short", 4, {short_bias}, V + "layer 0: the weights are not the size its shape needs"},
        {"infinite weight", 4, {infinite}, V + "layer 0: a weight is not a finite number"},
        {"NaN slope", 4, {nan_slope}, V + "layer 0: a weight is not a finite number"},
        {"up", 4, {up}, "valid"},
        {"up channels", 4, {up_wrong}, V + "layer 0: a transposed convolution of 3 to 2 channels does not fit"},
        {"join", 4, {conv(0, 4, 4), join}, "valid"},
        {"join of two levels", 4, {Pool{0}, JoinConv{0, 1, 8, 4, 1, {}, {}, {}}}, V + "layer 1 joins tensors of different resolutions"},
        {"join channels", 4, {conv(0, 4, 4), JoinConv{0, 1, 4, 4, 1, std::vector<float>(16), std::vector<float>(4), {}}},
         V + "layer 1: a convolution of 4 to 4 channels with a 1-wide kernel does not fit"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.channels, c.ops), c.expected) << c.what;
}

TEST(Net, ShapesAndTiles) {
    // Three pools down, three transposed convolutions up, and depth-to-space: level -1.
    std::vector<Op> ops = {Pool{0}, Pool{1}, Pool{2}};
    for (std::size_t k = 0; k < 3; ++k)
        ops.push_back(Up{3 + k, 4, 4, std::vector<float>(64, 0.1f), std::vector<float>(4, 0.0f), {}});
    ops.push_back(Shuffle{6});
    auto net = Net::create(4, ops);
    ASSERT_TRUE(net) << net.error().message();
    EXPECT_EQ(net->shapes, (std::vector<Shape>{{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 2}, {4, 1}, {4, 0}, {1, -1}}));
    for (auto [tile, fits] : {std::pair{8u, true}, {16u, true}, {512u, true}, {12u, false}, {0u, false}})
        EXPECT_EQ(net->fits_tile(tile), fits) << tile;
    auto level0 = Net::create(4, {Pool{0}, Up{1, 4, 4, std::vector<float>(64), std::vector<float>(4), {}}});
    ASSERT_TRUE(level0);
    EXPECT_FALSE(level0->fits_tile(16));
    const Net copy = *net;
    EXPECT_EQ(copy, *net);
}

}  // namespace
