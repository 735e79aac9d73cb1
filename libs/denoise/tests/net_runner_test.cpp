// The processor network runner: every layer against a float64 numpy transcription and the
// whole network against OpenCV's ONNX importer, the buffer plan, the tile contract, and runs
// that fail, run concurrently or print their timings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../src/cpu/seam.h"
#include "cpu_nets.h"
#include "python_session.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/denoise/cpu/net_runner.h"
#include "zorva/denoise/onnx.h"

namespace net_runner_test {

using namespace zorva::denoise;
namespace denoise_core = zorva::denoise_core;
using cpu::NetRunner;
using cpu::NetRunnerSeam;
using cpu_nets::Seeded;
namespace fs = std::filesystem;

using cpu_nets::generated;
using cpu_nets::SCRIPT;

// The six networks the references check: three made with onnx.helper, three exported by PyTorch.
std::vector<fs::path> reference_models() {
    // The first three are made by the script at run time and the other three are read from the
    // test data, so a failing script affects only the former.
    std::vector<fs::path> models;
    for (const char* name : {"stack", "unet2", "slopes"}) models.push_back(generated() / (std::string(name) + ".onnx"));
    for (const char* name : {"plain", "unet", "updown"})
        models.push_back(fs::path(ZORVA_TEST_DIR) / "data" / (std::string(name) + ".onnx"));
    return models;
}

NetRunner runner_of(const net::Net& n, std::size_t tile) {
    auto r = NetRunner::create(n, tile);
    if (!r) ADD_FAILURE() << r.error().message();
    return std::move(*r);
}

// Runs each model at three tile sizes, writes the tile and each layer's output to files, and has
// the script compare them with its own results. Checking layer by layer shows where a difference
// starts, which the final image alone could not.
TEST(NetRunner, EveryLayerMatchesNumpyAndTheWholeNetworkMatchesOpenCv) {
    for (const fs::path& model : reference_models()) {
        auto n = onnx::read(model);
        ASSERT_TRUE(n) << model << ": " << n.error().message();
        for (const std::size_t tile : {16u, 64u, 96u}) {
            SCOPED_TRACE(model.filename().string() + " at tile " + std::to_string(tile));
            const NetRunner runner = runner_of(*n, tile);
            zorva_test::TempDir dir;
            // The side doubles as the seed, so each size gets its own repeatable tile.
            const std::vector<float> input = cpu_nets::tile_of(tile, tile);
            cpu_nets::write_floats(dir / "tile.f32", input);
            std::vector<cpu::Tensor> made;
            // The callback must save the values at once: buffers are reused, so a later layer may
            // overwrite them.
            auto out = NetRunnerSeam::run(runner, input, [&](std::size_t k, const cpu::Tensor& t, std::span<const float> v) {
                made.push_back(t);
                cpu_nets::write_floats(dir / ("layer-" + std::to_string(k) + ".f32"), v);
            });
            ASSERT_TRUE(out) << out.error().message();
            ASSERT_EQ(out->size(), 12 * tile * tile);
            // The returned image must equal the last layer's output bit for bit, so nothing may
            // alter it on the way out.
            EXPECT_EQ(*out, cpu_nets::read_floats(dir / ("layer-" + std::to_string(made.size() - 1) + ".f32")));

            std::string lines;
            ASSERT_TRUE(zorva_test::shared_python().run(SCRIPT, "layers '" + model.string() + "' '" + dir.path().string() + "'",
                                                        lines));
            std::istringstream in(lines);
            std::string word;
            std::size_t k = 0, channels = 0, side = 0;
            double diff = 0, largest = 0;
            std::size_t layers = 0;
            // The condition also consumes the first word that isn't "layer". After the loop that
            // word should be "cv2", and the last two numbers follow it.
            while (in >> word && word == "layer") {
                in >> k >> channels >> side >> diff >> largest;
                // Layers must be reported in order and without a gap, because k also indexes the
                // tensors recorded above.
                ASSERT_EQ(k, layers);
                ASSERT_LT(k, made.size());
                EXPECT_EQ(channels, made[k].channels) << "layer " << k;
                EXPECT_EQ(side, made[k].side) << "layer " << k;
                // The bound is relative to the layer's largest value: with a largest of 2, a
                // difference of 0.00002 still passes. A layer of zeros must match exactly.
                EXPECT_LE(diff, 1e-5 * largest) << "layer " << k << " differs by " << diff << " of " << largest;
                ++layers;
            }
            // Catches a script that stops early, which the loop alone would accept.
            EXPECT_EQ(layers, n->ops.size()) << lines;
            ASSERT_EQ(word, "cv2") << lines;
            in >> diff >> largest;
            EXPECT_LE(diff, 1e-5 * largest) << "OpenCV differs by " << diff << " of " << largest;
        }
    }
}

// Checks the rules that make shared buffers work: a layer's output is kept apart from what it
// reads, a buffer is large enough for its tensors, and there are fewer buffers than tensors.
TEST(NetRunner, PlanKeepsInputsApartFromOutputsAndReusesBuffers) {
    for (const fs::path& model : reference_models()) {
        SCOPED_TRACE(model.filename().string());
        auto n = onnx::read(model);
        ASSERT_TRUE(n) << n.error().message();
        const NetRunner runner = runner_of(*n, 16);
        const cpu::Plan& plan = runner.plan();
        ASSERT_EQ(plan.tensors.size(), n->shapes.size());
        EXPECT_EQ(plan.tensors[0], (cpu::Tensor{0, 16, 4}));
        for (std::size_t k = 0; k < n->ops.size(); ++k) {
            // Tensor 0 is the input tile, so layer k writes tensor k + 1.
            const std::size_t out = plan.tensors[k + 1].buffer;
            std::visit(
                [&](const auto& op) {
                    // A layer reads its input while it writes, so sharing one buffer would destroy
                    // values it still needs. Layers with a second input need the same for that
                    // one; the requires test selects them by their member.
                    EXPECT_NE(plan.tensors[op.input].buffer, out) << "layer " << k;
                    if constexpr (requires { op.second; }) EXPECT_NE(plan.tensors[op.second].buffer, out) << "layer " << k;
                },
                n->ops[k]);
        }
        for (const cpu::Tensor& t : plan.tensors) EXPECT_GE(plan.buffers.at(t.buffer), t.channels * t.side * t.side);
        EXPECT_LT(plan.buffers.size(), plan.tensors.size());
    }

    // A chain: each layer reads only the one before, so two buffers take turns.
    const NetRunner chain = runner_of(cpu_nets::stack(1, 4, 8), 16);
    // Four layers, the last convolution and the shuffle make seven tensors with the tile. They
    // alternate between buffers 0 and 1, even numbers in the first.
    EXPECT_EQ(chain.plan().buffers.size(), 2u);
    for (std::size_t k = 0; k < chain.plan().tensors.size(); ++k) EXPECT_EQ(chain.plan().tensors[k].buffer, k % 2);
}

// Three pools down and three transposed convolutions up: the deepest level is 3.
net::Net three_pools() {
    // A tile of 16 goes down to 8, 4 and 2 and back up to 16, then to 32 in the shuffle. A tile of
    // 12 would reach 3 and can't be halved again, so the side must be a multiple of 8. The 64
    // weights of an upward layer are 4 × 4 channels of 2 × 2.
    Seeded r(7);
    std::vector<net::Op> ops;
    ops.emplace_back(cpu_nets::conv(r, 0, 4, 4, 3));
    for (std::size_t k = 1; k <= 3; ++k) ops.emplace_back(net::Pool{k});
    for (std::size_t k = 4; k <= 6; ++k) ops.emplace_back(net::Up{k, 4, 4, r.values(64, 0.25f), r.values(4, 0.1f), {}});
    ops.emplace_back(cpu_nets::conv(r, 7, 4, 12, 1));
    ops.emplace_back(net::Shuffle{8});
    return *net::Net::create(4, std::move(ops));
}

TEST(NetRunner, RefusesNetworksOutsideTheTileContract) {
    Seeded r(3);
    const std::string CONTRACT = "not a valid network: the tile or Bayer-to-RGB contract does not fit the network";
    // The network itself must be valid here, so that a refusal comes from the runner's contract
    // and not from the construction.
    auto net_of = [](std::uint64_t channels, std::vector<net::Op> ops) { return *net::Net::create(channels, std::move(ops)); };
    struct Case {
        const char* what;
        net::Net net;
        std::size_t tile;
        std::string outcome;
    };
    // The output must be 3 channels at twice the tile's side: 48 channels shuffle to 12, and
    // without a shuffle the side isn't doubled. For memory, 32 × 2048² floats of 4 bytes are
    // already 512 MiB. With 16 channels the two alternating buffers hold 16 and 12 channels, 448
    // MiB, which leaves 64 MiB for scratch space.
    const Case cases[] = {
        {"tile 0", cpu_nets::stack(1, 1, 4), 0, CONTRACT},
        {"tile 2049", cpu_nets::stack(1, 1, 4), 2049, CONTRACT},
        {"tile 2048", cpu_nets::stack(1, 1, 4, 1), 2048, "fits"},
        {"three pools, tile 12", three_pools(), 12, CONTRACT},
        {"three pools, tile 16", three_pools(), 16, "fits"},
        {"3 input channels", net_of(3, {cpu_nets::conv(r, 0, 3, 12, 1), net::Shuffle{1}}), 16, CONTRACT},
        {"12 output channels", net_of(4, {cpu_nets::conv(r, 0, 4, 48, 1), net::Shuffle{1}}), 16, CONTRACT},
        {"final level 0", net_of(4, {cpu_nets::conv(r, 0, 4, 3, 1)}), 16, CONTRACT},
        // 32 channels of 2048² at level 0 alone are the whole allowance.
        {"over 512 MiB", cpu_nets::stack(1, 1, 32, 1), 2048,
         "not a valid network: the tile needs too much working memory"},
        {"just under 512 MiB", cpu_nets::stack(1, 1, 16, 1), 2048, "fits"},
    };
    for (const Case& c : cases) {
        auto made = NetRunner::create(c.net, c.tile);
        EXPECT_EQ(made ? std::string("fits") : made.error().message(), c.outcome) << c.what;
    }
}

TEST(NetRunner, HelpersRefuseWhatDoesNotFit) {
    const std::string TENSOR = "not a valid network: a tensor has no size or is too large";
    EXPECT_EQ(cpu::count(3, 4).value_or(0), 48u);
    // 32 × 2048² is 2^27, the largest count accepted here; 33 channels at the same side are
    // refused.
    EXPECT_EQ(cpu::count(32, 2048).value_or(0), std::size_t{1} << 27);
    // Besides the zeros, these cover overflow: 2^32 squared is 2^64, which wraps to 0 in 64 bits,
    // and 2^40 × 2^40 is 2^80. A plain product could pass for a small size.
    for (const auto& [channels, side] : {std::pair<std::uint64_t, std::uint64_t>{0, 16}, {1, 0}, {33, 2048},
                                        {1, std::uint64_t{1} << 32}, {std::uint64_t{1} << 40, std::uint64_t{1} << 20}})
        EXPECT_EQ(cpu::count(channels, side).error().message(), TENSOR) << channels << " × " << side << "²";

    // a is 2 × 3 and b is 3 × 2. The first row gives 1 + 3 = 4 and 2 + 3 = 5, the second 4 + 6 =
    // 10 and 5 + 6 = 11. The 99s in c would show in the result if the product were added to it.
    const std::vector<float> a{1, 2, 3, 4, 5, 6}, b{1, 0, 0, 1, 1, 1};
    std::vector<float> c(4, 99.0f);
    ASSERT_TRUE(cpu::multiply(a, b, c, 2, 3, 2));
    EXPECT_EQ(c, (std::vector<float>{4, 5, 10, 11}));  // overwritten, not added to
    const std::string DIMS = "not a valid network: invalid matrix dimensions";
    std::vector<float> c3(3);
    // Refused in turn: an output of 3 where 2 × 2 = 4 are needed, a zero dimension, and dimensions
    // under which b should hold 4 values and c 6.
    EXPECT_EQ(cpu::multiply(a, b, c3, 2, 3, 2).error().message(), DIMS);
    EXPECT_EQ(cpu::multiply(a, b, c, 2, 3, 0).error().message(), DIMS);
    EXPECT_EQ(cpu::multiply(a, b, c, 3, 2, 2).error().message(), DIMS);
}

// Separates two kinds of failure. A bad tile is refused before any work, with the Message variant;
// numbers that run away inside the network give the Run variant.
TEST(NetRunner, BadTilesAndRunawayNumbersAreRefused) {
    const NetRunner runner = runner_of(cpu_nets::stack(2, 2, 4), 16);
    std::vector<float> tile = cpu_nets::tile_of(16, 1);
    std::vector<float> with_nan = tile;
    // Index 300 lies in the second plane, since a plane has 256 samples, so a check of the first
    // plane alone would miss it.
    with_nan[300] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> with_inf = tile;
    with_inf[0] = -std::numeric_limits<float>::infinity();
    const std::vector<float> short_tile(tile.begin(), tile.end() - 1);
    for (const auto& bad : {with_nan, with_inf, short_tile}) {
        auto r = runner.run(bad);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().variant(), denoise_core::run::Error::Variant::Message);
        EXPECT_EQ(r.error().message(), "the tile has the wrong size or non-finite values");
    }
    EXPECT_EQ(NetRunnerSeam::idle_workspaces(runner), 0u) << "a refused tile takes no workspace";

    // Weights near the largest float drive the second layer to infinity.
    Seeded r(5);
    net::Conv huge = cpu_nets::conv(r, 0, 4, 4, 1, 0.1f);
    // An output is about 3e38 times the sum of four samples in [0, 1). A sum above roughly 1.13
    // passes the largest float, about 3.4e38, and becomes infinite.
    for (float& w : huge.weights) w = 3e38f;
    std::vector<net::Op> ops{huge, cpu_nets::conv(r, 1, 4, 12, 1), net::Shuffle{2}};
    const NetRunner runaway = runner_of(*net::Net::create(4, std::move(ops)), 16);
    // The callback is not called for a layer whose output isn't finite, so the count tells how
    // many layers finished well.
    std::size_t layers_run = 0;
    auto out = NetRunnerSeam::run(runaway, tile, [&](std::size_t, const cpu::Tensor&, std::span<const float>) { ++layers_run; });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().variant(), denoise_core::run::Error::Variant::Run);
    EXPECT_EQ(out.error().message(), "the model could not run: not a valid network: the model produced non-finite values");
    EXPECT_EQ(layers_run, 0u) << "the first layer already overflows";
    EXPECT_EQ(NetRunnerSeam::idle_workspaces(runaway), 1u) << "the failed run put its workspace back";
    // The earlier refusals must not have harmed the runner: a good tile still runs, and its
    // workspace is the first to become idle.
    EXPECT_TRUE(runner.run(tile));
    EXPECT_EQ(NetRunnerSeam::idle_workspaces(runner), 1u);
}

// Runs 24 tiles one after another, then again from eight threads on the same runner, and compares
// the results exactly. A workspace shared by two runs at once would show as differing values.
TEST(NetRunner, EightThreadsGiveOneThreadsBitsAndLeaveOneIdleWorkspace) {
    auto n = onnx::read(fs::path(ZORVA_TEST_DIR) / "data" / "unet.onnx");
    ASSERT_TRUE(n) << n.error().message();
    const NetRunner runner = runner_of(*n, 32);
    constexpr std::size_t THREADS = 8, TILES = 3;
    std::vector<std::vector<float>> tiles, alone;
    for (std::size_t k = 0; k < THREADS * TILES; ++k) {
        tiles.push_back(cpu_nets::tile_of(32, 100 + k));
        auto out = runner.run(tiles.back());
        ASSERT_TRUE(out) << out.error().message();
        alone.push_back(std::move(*out));
    }
    std::vector<std::vector<float>> together(tiles.size());
    {
        // The inner block makes the jthreads join at its end, so the comparison below starts after
        // the last write.
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                // Thread t takes tiles t, t + 8 and t + 16. No two threads touch the same result,
                // so no lock is needed. A failed run leaves its result empty, which then differs
                // from the one made alone.
                for (std::size_t k = t; k < tiles.size(); k += THREADS)
                    if (auto out = runner.run(tiles[k])) together[k] = std::move(*out);
            });
    }
    for (std::size_t k = 0; k < tiles.size(); ++k) EXPECT_EQ(together[k], alone[k]) << "tile " << k;
    // Several workspaces may have been in use together, but just one is kept once the threads are
    // done.
    EXPECT_EQ(NetRunnerSeam::idle_workspaces(runner), 1u);
}

// One line per layer when the variable is present, even empty; the test runs again in a child
// that has it.
TEST(NetRunner, WithProfilingPresentButEmptyEveryLayerWritesItsTime) {
    // The second variable marks the child. Without it the child would start a child of its own,
    // and so on.
    if (std::getenv("ZORVA_CPU_PROFILE_CHILD") == nullptr) {
        const auto child = zorva_test::rerun_in_child("NetRunner.WithProfilingPresentButEmptyEveryLayerWritesItsTime",
                                                      {{"ZORVA_PROFILE", ""}, {"ZORVA_CPU_PROFILE_CHILD", "1"}}, 1);
        EXPECT_TRUE(child.ok) << child.text;
        // A filter that matched no test would also end well, so the text must show that one test
        // really ran and passed.
        EXPECT_NE(child.text.find("[  PASSED  ] 1 test"), std::string::npos) << child.text;
        return;
    }
    const NetRunner runner = runner_of(cpu_nets::stack(1, 1, 4), 16);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(runner.run(cpu_nets::tile_of(16, 1)));
    const std::string text = testing::internal::GetCapturedStderr();
    // One hidden layer gives three lines: the convolution to 4 channels, the one to 12, and the
    // shuffle to 3 channels at twice the side. The raw string's line breaks are part of the
    // pattern.
    const std::regex lines(R"(\[denoise-cpu\] layer 0: 4x16x16 \d+\.\d\d ms
\[denoise-cpu\] layer 1: 12x16x16 \d+\.\d\d ms
\[denoise-cpu\] layer 2: 3x32x32 \d+\.\d\d ms
)");
    // The pattern must match the whole captured text, so an extra, missing or reordered line
    // fails.
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

}  // namespace net_runner_test
