// The scaled model on the GPU device (lavapipe) beside the CPU device: encoding, clicks and a
// text request, every intermediate reported; and the device `Sam3::load` chooses, each in a
// fresh run of this program, since the device switches are read once per process.

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "reference_files.h"
#include "rerun_child.h"
#include "sam3_scaled.h"
#include "tensor_gpu.h"
#include "zorva/base/log.h"
#include "zorva/gpu/testing.h"
#include "zorva/segment/nn.h"
#include "zorva/segment/sam3.h"
#include "zorva/tensor/gpu.h"

namespace {

using namespace zorva::segment;
using segment_test::input;
using zorva::tensor::Device;
namespace gt = zorva::gpu::testing;

constexpr double TOLERANCE = 1e-4;
constexpr const char* CHILD = "ZORVA_SAM3_DEVICE_CHILD";

Device gpu_device(bool storage_reads) { return tensor_gpu::open_device(storage_reads); }

// What one pass over the model gives: named values in a fixed order.
using Results = std::vector<std::pair<std::string, std::vector<float>>>;

Results run(const std::filesystem::path& folder, const Device& device) {
    Results out;
    auto m = Sam3::load_on(folder, device, zorva_test::scaled_sam3());
    if (!m) throw std::runtime_error(m.error().text());
    auto e = m->encode_pixels(input(folder / "pixels.f32", {1, 3, 12, 12}));
    if (!e) throw std::runtime_error(e.error().text());
    out.emplace_back("backbone", e->backbone.to_vec());
    if (auto p = m->prepare_clicks(*e); !p) throw std::runtime_error(p.error().text());
    out.emplace_back("track_embedding", e->tracker_features->embedding.to_vec());
    out.emplace_back("track_finest", e->tracker_features->finest.to_vec());
    out.emplace_back("track_middle", e->tracker_features->middle.to_vec());
    const std::vector<std::pair<std::string, std::vector<tracker::Click>>> sets = {
        {"one", {{0.3f, 0.6f, true}}},
        {"two", {{0.3f, 0.6f, true}, {0.8f, 0.1f, false}}},
    };
    for (const auto& [name, clicks] : sets) {
        auto s = m->segment_clicks(*e, clicks);
        if (!s) throw std::runtime_error(s.error().text());
        out.emplace_back(name + "_logits", s->first);
        out.emplace_back(name + "_score", std::vector<float>{s->second});
    }
    // The threshold lets every detection through, so the text path always ends in a mask.
    auto text = m->segment_text(*e, "Sky", -1.0f);
    if (!text) throw std::runtime_error(text.error().text());
    for (std::size_t j = 0; j < 3; ++j)
        out.emplace_back("det_level_" + std::to_string(j), e->detector_features->levels[j].to_vec());
    out.emplace_back("det_src", e->detector_features->src.to_vec());
    if (!text->has_value()) throw std::runtime_error("no mask for the text");
    out.emplace_back("text_logits", (*text)->first);
    out.emplace_back("text_score", std::vector<float>{(*text)->second});
    return out;
}

class Sam3Device : public segment_test::ReferenceModel<Sam3Device>, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite() { make("sam3_reference.py"); }
};

class Sam3Load : public segment_test::ReferenceModel<Sam3Load> {
protected:
    static void SetUpTestSuite() { make("sam3_reference.py"); }
};

TEST_P(Sam3Device, MatchesTheCpuDeviceEndToEnd) {
    const auto messages = gt::validation_messages();
    const Results cpu = run(dir_->path(), Device::cpu());
    gt::count_dispatches(true);
    const auto products = [] { return gt::dispatches("t_matmul") + gt::dispatches("t_matmul4"); };
    const auto before = products();
    const Results gpu = run(dir_->path(), gpu_device(GetParam()));
    EXPECT_GT(products(), before) << "the model ran on the device";
    gt::count_dispatches(false);
    ASSERT_EQ(cpu.size(), gpu.size());
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        const auto& [name, want] = cpu[i];
        const auto& got = gpu[i].second;
        SCOPED_TRACE(name);
        ASSERT_EQ(got.size(), want.size());
        double err = 0.0, scale = 0.0;
        for (std::size_t k = 0; k < want.size(); ++k) {
            const double e = std::abs(double(got[k]) - double(want[k]));
            if (!(e <= err)) err = e;
            scale = std::max(scale, double(std::abs(want[k])));
        }
        RecordProperty("max_abs_error_" + name, segment_test::figure(err));
        EXPECT_LE(err, TOLERANCE * std::max(scale, 1.0)) << "largest magnitude " << scale;
    }
    // The validation layer, on for these devices, saw no fault (synchronisation included).
    EXPECT_EQ(gt::validation_messages(), messages);
}

INSTANTIATE_TEST_SUITE_P(Reads, Sam3Device, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "storage" : "texel"; });

// The weights go to the device as they are read, once: an encoding uploads its input alone.
TEST_F(Sam3Load, UploadsTheWeightsOnceAsTheyAreRead) {
    const Device gpu = gpu_device(false);
    gt::count_dispatches(true);
    const auto start = gt::uploaded_bytes();
    auto m = Sam3::load_on(dir_->path(), gpu, zorva_test::scaled_sam3());
    ASSERT_TRUE(m) << m.error().text();
    const auto loaded = gt::uploaded_bytes();
    // A fresh input each time: the same one would be on the device already.
    const auto pixels = input(file("pixels.f32"), {1, 3, 12, 12});
    ASSERT_TRUE(m->encode_pixels(pixels));
    const auto once = gt::uploaded_bytes();
    ASSERT_TRUE(m->encode_pixels(input(file("pixels.f32"), {1, 3, 12, 12})));
    const auto twice = gt::uploaded_bytes();
    gt::count_dispatches(false);
    EXPECT_GT(loaded, start) << "the backbone's weights were uploaded as it was built";
    EXPECT_EQ(once - loaded, twice - once);
    EXPECT_EQ(twice - once, pixels.elements() * sizeof(float)) << "only the input";
}

// On a device whose buffers hold fewer values than a chunk of heads' scores, attention takes
// fewer heads at once, so that the scores stay on the device; the result is unchanged.
TEST(Sam3DeviceAttention, ChunksByTheDevicesBuffers) {
    gt::keep_kernels_in(tensor_gpu::kernels_folder());
    auto o = tensor_gpu::software();
    o.limits_text = "1";  // MiB: 262,144 values a buffer
    auto small = zorva::tensor::gpu_device(o);
    ASSERT_TRUE(small) << small.error().text();
    auto make = [](unsigned seed) {
        std::vector<float> v(4 * 300 * 16);
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = float((i * 2654435761u + seed * 40503u) % 1000) / 500.0f - 1.0f;
        return *zorva::tensor::Tensor::from_vec(std::move(v), {1, 4, 300, 16});
    };
    const auto q = make(1), k = make(2), v = make(3);
    const auto want = nn::sdpa(q, k, v, std::nullopt, 0.25);  // 360,000 scores in one chunk
    gt::count_dispatches(true);
    const auto before = gt::dispatches("t_softmax");
    const auto got = nn::sdpa(*q.to_device(*small), *k.to_device(*small), *v.to_device(*small), std::nullopt, 0.25);
    EXPECT_EQ(gt::dispatches("t_softmax") - before, 2u) << "two chunks of two heads, each on the device";
    gt::count_dispatches(false);
    ASSERT_TRUE(want && got);
    const auto w = want->to_vec(), g = got->to_vec();
    ASSERT_EQ(g.size(), w.size());
    for (std::size_t i = 0; i < w.size(); ++i) ASSERT_NEAR(g[i], w[i], 1e-5) << i;
}

// Run only as the child of the next test: loads the model named by the environment and says
// where it runs and what was logged at warning level or above.
TEST(Sam3DeviceChoice, Child) {
    const char* folder = std::getenv(CHILD);
    if (!folder) return;
    gt::keep_kernels_in(tensor_gpu::kernels_folder());
    if (std::getenv("ZORVA_SAM3_DEVICE_BREAK")) gt::inject_out_of_memory();
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    zorva::base::log::add_sink(sink);
    auto m = Sam3::load(folder, zorva_test::scaled_sam3());
    ASSERT_TRUE(m) << m.error().text();
    auto e = m->encode_pixels(input(std::filesystem::path(folder) / "pixels.f32", {1, 3, 12, 12}));
    ASSERT_TRUE(e) << e.error().text();
    zorva::base::log::remove_sink(sink);
    std::string said;
    for (const auto& line : sink->last_formatted())
        if (line.find(" WARN ") != std::string::npos || line.find(" ERROR ") != std::string::npos) said += line;
    std::fprintf(stderr, "device: %s\nsaid: %s\n", m->device().is_gpu() ? "gpu" : "cpu", said.c_str());
}

TEST_F(Sam3Load, ChoosesTheDevice) {
    struct Choice {
        const char* name;
        zorva_test::ChildEnvironment env;
        const char* device;
        bool quiet;  // nothing logged at warning level or above
    };
    const std::string folder = dir_->path().string();
    const Choice choices[] = {
        {"only a software device, no switch", {{"ZORVA_GPU_ALLOW_SOFTWARE", std::nullopt}}, "cpu", true},
        {"the switch", {{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}}, "gpu", true},
        // The context logs the device error it met while making the device.
        {"the device cannot be made", {{"ZORVA_GPU_ALLOW_SOFTWARE", "1"}, {"ZORVA_SAM3_DEVICE_BREAK", "1"}}, "cpu",
         false},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        auto env = c.env;
        env.emplace_back(CHILD, folder);
        const auto child = zorva_test::rerun_in_child("Sam3DeviceChoice.Child", env, 2);
        ASSERT_TRUE(child.ok) << child.text;
        EXPECT_NE(child.text.find(std::string("device: ") + c.device + "\n"), std::string::npos) << child.text;
        if (c.quiet) EXPECT_NE(child.text.find("said: \n"), std::string::npos) << child.text;
    }
}

}  // namespace
