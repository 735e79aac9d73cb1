// The GPU device beside the CPU device over the operations' table, on both ways a device reads
// its inputs: the largest error of each row within 1e-5 of the CPU result's largest magnitude,
// and none at all where an operation only moves values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tensor_gpu.h"
#include "in_child.h"
#include "op_cases.h"

namespace {

using namespace zorva::tensor;
using namespace tensor_cases;
namespace gt = zorva::gpu::testing;

// Operations that copy, pick or compare values: the device must give the same bits.
const std::set<std::string> EXACT = {"copy", "neg", "relu", "clamp", "max_pool", "upsample", "cat", "narrow"};

// Dispatches of every tensor kernel while counting.
std::uint64_t dispatched() {
    std::uint64_t n = 0;
    for (const char* k : {"t_map", "t_binary", "t_matmul", "t_matmul4", "t_softmax", "t_norm", "t_conv", "t_conv_t", "t_resize"})
        n += gt::dispatches(k);
    return n;
}

class GpuTwin : public ::testing::TestWithParam<bool> {};

TEST_P(GpuTwin, MatchesTheCpuDevice) {
    const Device& gpu = tensor_gpu::device(GetParam());
    const auto messages = gt::validation_messages();
    const auto table = cases();
    for (std::size_t c = 0; c < table.size(); ++c) {
        const Case& k = table[c];
        SCOPED_TRACE(k.name);
        std::vector<Tensor> on_cpu, on_gpu;
        for (std::size_t i = 0; i < k.inputs.size(); ++i) {
            const Input& in = k.inputs[i];
            const auto values = in.fixed.empty() ? seeded(element_count(in.shape), in.low, in.high, c * 16 + i) : in.fixed;
            on_cpu.push_back(view_of(in, values));
            on_gpu.push_back(*on_cpu.back().to_device(gpu));
        }
        const auto want = k.run(on_cpu);
        gt::count_dispatches(true);
        const auto before = dispatched();
        const auto got = k.run(on_gpu);
        ASSERT_TRUE(want.has_value()) << want.error().text();
        ASSERT_TRUE(got.has_value()) << got.error().text();
        EXPECT_EQ(got->device(), gpu);
        ASSERT_EQ(got->shape(), want->shape());
        const std::vector<float> w = want->to_vec(), g = got->to_vec();
        EXPECT_GT(dispatched(), before) << "nothing ran on the device";
        gt::count_dispatches(false);
        EXPECT_FALSE(take_device_error().has_value());
        double scale = 0.0;
        for (const float v : w) scale = std::max(scale, double(std::abs(v)));
        const double allowed = EXACT.contains(k.op) ? 0.0 : 1e-5 * scale;
        const std::size_t row = want->rank() == 0 ? 1 : std::max<std::size_t>(want->shape().back(), 1);
        double worst = 0.0;
        for (std::size_t r = 0; r * row < w.size(); ++r) {
            double err = 0.0;
            for (std::size_t i = r * row; i < std::min(w.size(), (r + 1) * row); ++i) {
                const double e = std::abs(double(g[i]) - double(w[i]));
                if (!(e <= err)) err = e;  // a NaN counts as the largest error
            }
            EXPECT_LE(err, allowed) << "row " << r;
            worst = std::max(worst, err);
        }
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.2g", worst);
        RecordProperty(k.name, figure);
    }
    EXPECT_EQ(gt::validation_messages(), messages) << "the validation layer reported a fault";
}

INSTANTIATE_TEST_SUITE_P(Reads, GpuTwin, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "storage" : "texel"; });

// A weight is uploaded on its first use and kept; the result of one kernel feeds the next on
// the device, and comes back only when read.
TEST(GpuDevice, KeepsValuesOnTheDevice) {
    const Device& gpu = tensor_gpu::device(false);
    const Tensor weight = *Tensor::from_vec(seeded(64 * 32, -1, 1, 7), {64, 32})->to_device(gpu);
    const Tensor x = *Tensor::from_vec(seeded(10 * 32, -1, 1, 8), {10, 32})->to_device(gpu);
    gt::count_dispatches(true);
    const auto first = gt::uploaded_bytes();
    auto y = linear(x, weight, std::nullopt);
    const auto after_one = gt::uploaded_bytes();
    auto z = linear(x, weight, std::nullopt);
    const auto after_two = gt::uploaded_bytes();
    ASSERT_TRUE(y && z);
    auto s = softmax_last(gelu(*y));
    ASSERT_TRUE(s);
    const auto before_read = gt::uploaded_bytes();
    EXPECT_EQ(after_one - first, (64 * 32 + 10 * 32) * sizeof(float));
    EXPECT_EQ(after_two, after_one) << "nothing is uploaded again";
    EXPECT_EQ(before_read, after_two) << "results stay on the device";
    // Values made on the device go there at once, and only once.
    const auto made = gt::uploaded_bytes();
    const Tensor w2 = *Tensor::from_vec(seeded(64 * 32, -1, 1, 10), {64, 32}, gpu);
    EXPECT_EQ(gt::uploaded_bytes() - made, 64 * 32 * sizeof(float));
    ASSERT_TRUE(linear(x, w2, std::nullopt));
    EXPECT_EQ(gt::uploaded_bytes() - made, 64 * 32 * sizeof(float));
    gt::count_dispatches(false);
    EXPECT_EQ(s->to_vec().size(), 10u * 64u);

    // Operands still named for the CPU (a weight read before the device was chosen) are
    // taken onto the device of the operation's first operand.
    const Tensor host_weight = *weight.to_device(Device::cpu());
    auto mixed = linear(x, host_weight, *Tensor::from_vec(seeded(64, -1, 1, 9), {64}));
    auto plain = linear(*x.to_device(Device::cpu()), host_weight, *Tensor::from_vec(seeded(64, -1, 1, 9), {64}));
    ASSERT_TRUE(mixed && plain);
    EXPECT_EQ(mixed->device(), gpu);
    const auto m = mixed->to_vec(), p = plain->to_vec();
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(m[i], p[i], 1e-5) << i;
}

// A device whose buffers are smaller than an operation needs leaves that operation to the CPU
// kernels: the result is the CPU's, still named for the device, and the next operation that
// fits runs on the device again.
TEST(GpuDevice, OperationsTooLargeForItsBuffersRunOnTheCpu) {
    zorva::gpu::testing::keep_kernels_in(tensor_gpu::kernels_folder());
    auto options = tensor_gpu::software();
    options.limits_text = "1";  // MiB: 262,144 values a buffer
    auto small = gpu_device(options);
    ASSERT_TRUE(small) << small.error().text();
    ASSERT_EQ(largest_buffer(*small), 262144u);
    const Tensor a = *Tensor::from_vec(seeded(600 * 40, -1, 1, 1), {600, 40});
    const Tensor b = *Tensor::from_vec(seeded(40 * 500, -1, 1, 2), {40, 500});
    gt::count_dispatches(true);
    const auto products = [] { return gt::dispatches("t_matmul") + gt::dispatches("t_matmul4"); };
    const auto before = products();
    const auto want = matmul(a, b);  // 300,000 values
    const auto got = matmul(*a.to_device(*small), *b.to_device(*small));
    ASSERT_TRUE(want && got);
    EXPECT_EQ(products(), before) << "too large for the device";
    EXPECT_EQ(got->device(), *small);
    EXPECT_EQ(got->to_vec(), want->to_vec()) << "the CPU kernels' own result";
    const Tensor part = *a.narrow(0, 0, 100)->contiguous().to_device(*small);  // 50,000 values out
    const auto fits = matmul(part, *b.to_device(*small));
    ASSERT_TRUE(fits);
    EXPECT_EQ(products(), before + 1) << "back on the device";
    const auto rows = want->narrow(0, 0, 100)->to_vec(), on = fits->to_vec();
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_NEAR(on[i], rows[i], 1e-4) << i;
    gt::count_dispatches(false);
    EXPECT_FALSE(take_device_error().has_value());
}

// Device failures in the middle of work: the operation after the failure is an error that
// says so (and whether the device ran out of memory, which the same work would meet again),
// the results are not used, and a fresh device works again. Each in a child, since an armed
// hook and a lost device last the whole process.
TEST(GpuDevice, FailuresBecomeErrors) {
    struct Fault {
        const char* name;
        void (*arm)();
        const char* text;
        bool out_of_memory;
    };
    const Fault faults[] = {
        {"lost", [] { gt::lose_device(); }, "the GPU device failed: ", false},
        {"out of memory", [] { gt::inject_out_of_memory(); }, "the GPU device failed: ", true},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        const std::string out = zorva_test::in_child([&](std::string& out) {
            const Device gpu = tensor_gpu::open_device(false);
            const Tensor a = *Tensor::from_vec(seeded(16 * 16, -1, 1, 3), {16, 16})->to_device(gpu);
            f.arm();
            auto r = matmul(a, a);
            out = r ? "ok" : r.error().text() + (r.error().out_of_memory ? " (out of memory)" : "");
        });
        EXPECT_TRUE(out.starts_with(f.text)) << out;
        EXPECT_EQ(out.ends_with(" (out of memory)"), f.out_of_memory) << out;
        EXPECT_EQ(out.find("[child failed]"), std::string::npos) << out;
    }
}

// A device that cannot be made is an error, which the model turns into the CPU device.
TEST(GpuDevice, CreationFailureIsAnError) {
    const std::string out = zorva_test::in_child([](std::string& out) {
        zorva::gpu::testing::keep_kernels_in(tensor_gpu::kernels_folder());
        gt::inject_out_of_memory();
        auto d = gpu_device(tensor_gpu::software());
        out = d ? "made" : d.error().text();
    });
    EXPECT_TRUE(out.starts_with("no GPU device: ")) << out;
}

}  // namespace
