// The GPU denoise runner on lavapipe against the processor runner on the same networks and
// tiles, the kernels' edge cases through small networks, and the build's refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "nn_fixture.h"
#include "python_ref.h"
#include "zorva/denoise/cpu/net_runner.h"
#include "zorva/gpu/nn/plan.h"
#include "zorva/gpu/nn/runner.h"

namespace zorva::gpu::test {
namespace {

// Two runners of one network at one tile side, the processor's being the reference for the GPU's.
struct Runners {
    nn::NetRunner gpu;
    denoise::cpu::NetRunner cpu;
};

// Failures are thrown, because gtest's ASSERT macros work only in functions that return void. The
// software device is allowed before the GPU runner is made, as lavapipe would be refused
// otherwise.
Runners both(const dn::Net& net, std::size_t tile) {
    allow_software_device();
    auto gpu = nn::runner(net, tile);
    if (!gpu) throw std::runtime_error("GPU runner: " + gpu.error().message);
    auto cpu = denoise::cpu::NetRunner::create(net, tile);
    if (!cpu) throw std::runtime_error("CPU runner: " + cpu.error().message());
    return {std::move(*gpu), std::move(*cpu)};
}

// The processor's output is the wanted one, and the allowed difference scales with its largest
// value. A failed ASSERT leaves this helper only, so the calling test goes on.
void expect_twins(const Runners& r, const std::vector<float>& tile, const std::string& what) {
    const auto want = r.cpu.run(tile);
    ASSERT_TRUE(want) << what << ": " << want.error().message();
    const auto got = r.gpu.run(tile);
    ASSERT_TRUE(got) << what << ": " << got.error().message();
    // Each packed pixel becomes 2 × 2 pixels of three colours, 12 values: a tile of 4 · 64 · 64 =
    // 16384 floats gives 49152. This fixes the length itself, where `near_oracle` only asks that
    // both runners agree.
    EXPECT_EQ(got->size(), 12 * tile.size() / 4) << what;
    EXPECT_TRUE(near_oracle(*got, *want)) << what;
}

std::filesystem::path cases_folder() { return std::filesystem::path(zorva_test_source_dir) / "libs/gpu/tests/data/nn"; }

// Little-endian float32 values as make_nn_cases.py writes them.
std::vector<float> read_floats(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Does not stop the function. A missing file gives an empty vector, which the callers then
    // report as a wrong length.
    EXPECT_TRUE(in) << p << " is missing";
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whole values only: 10 bytes would give 2 floats and drop the last 2 bytes. The copy below
    // keeps the byte order, so it relies on a little-endian host.
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), 4 * out.size());
    return out;
}

// Seeds 1 and 2 are also the networks of the committed PyTorch outputs (make_nn_cases.py).
TEST(GpuDenoise, SeededUnetsMatchTorchAndTheCpuRunner) {
    constexpr std::size_t T = 64;
    const std::vector<std::pair<std::string, std::vector<float>>> tiles = {
        {"photo", read_floats(cases_folder() / "photo_tile.f32")}, {"flat", flat_tile(T)}, {"noise", noise_tile(T, 1)}};
    for (const std::uint64_t seed : {1u, 2u}) {
        const auto r = both(seeded_unet(seed), T);
        EXPECT_NE(r.gpu.adapter().find("(vulkan)"), std::string::npos) << r.gpu.adapter();
        for (const auto& [name, tile] : tiles) {
            const std::string what = name + ", seed " + std::to_string(seed);
            // Matters most for the photo, which is read from disk; a short or missing file ends
            // the test here.
            ASSERT_EQ(tile.size(), 4 * T * T) << what;
            expect_twins(r, tile, what);
            // Seed 1 has a torch output for all three tiles, seed 2 for the photo only, so four
            // files are read in all.
            if (seed != 1 && name != "photo") continue;
            // Runs the tile again because `expect_twins` does not hand its output back.
            const auto got = r.gpu.run(tile);
            ASSERT_TRUE(got) << what;
            const std::string file = (seed == 1 ? "unet_" : "unet2_") + name + ".f32";
            EXPECT_TRUE(near_oracle(*got, read_floats(cases_folder() / file))) << what << " vs torch";
        }
    }
}

// The committed outputs are what torch gives now (only where python3-torch is installed).
TEST(GpuDenoise, CommittedTorchCasesAreCurrent) {
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/torch"))
        GTEST_SKIP() << "python3-torch is not installed (scripts/install-deps --bench)";
    std::string out;
    EXPECT_TRUE(zorva_test::run_python((std::filesystem::path(zorva_test_source_dir) / "libs/gpu/tests/make_nn_cases.py").string(),
                                       "--check", out))
        << out;
}

TEST(GpuDenoise, FullSizeTileMatchesTheCpuRunner) {
    constexpr std::size_t T = 256;
    // The photo tile is cut and packed here instead of being read, at 4 · 256 · 256 = 262144
    // values. No torch output is compared at this size.
    expect_twins(both(seeded_unet(3), T), photo_tile(T), "photo at 256");
}

// Small networks at level 0 for the kernels' edges: with T = 12 the 144 rows leave the second
// workgroup of BM = 128 mostly past h·w, 12 channels leave columns past n in a BN = 32 tile,
// 3 × 3 taps cross every border, and a join reads channels 32 to 47 from its second source.
TEST(GpuDenoise, KernelEdgesMatchTheCpuRunner) {
    constexpr std::size_t T = 12;
    struct Case {
        const char* name;
        dn::Net net;
    };
    std::vector<Case> cases;
    {
        NetBuilder b{{11}};
        const auto a = b.conv(0, 12, 3, true);
        b.shuffle(b.conv(a, 12, 1, false));
        cases.push_back({"3x3 to 12 at every border", b.net()});
    }
    {
        NetBuilder b{{12}};
        const auto a = b.conv(0, 32, 1, true);
        const auto s = b.conv(0, 16, 3, false);
        // Both sources come straight from the input, the first giving channels 0 to 31 and the
        // second the 16 after them. Swapped or shifted sources would change the result.
        const auto j = b.join(a, s, 12, 3, true);
        b.shuffle(b.conv(j, 12, 1, false));
        cases.push_back({"join of 32 and 16 channels", b.net()});
    }
    {
        NetBuilder b{{13}};
        const auto a = b.conv(0, 64, 3, true);
        // The pool takes the side from 12 to 6 and the up brings it back to 12, so the join's two
        // sources have the same height and width. The join reads 16 + 64 = 80 channels.
        const auto u = b.up(b.pool(a), 16, true);
        b.shuffle(b.conv(b.join(u, a, 16, 3, true), 12, 1, false));
        cases.push_back({"pool and up of 16", b.net()});
    }
    for (const auto& c : cases) {
        const auto r = both(c.net, T);
        expect_twins(r, noise_tile(T, 5), c.name);
    }
}

// Throws if the network itself is invalid, so each refusal tested below comes from the GPU build
// and not from `Net::create`.
dn::Net net_of(std::uint64_t channels, std::vector<dn::Op> ops) {
    auto made = dn::Net::create(channels, std::move(ops));
    if (!made) throw std::runtime_error(made.error().message());
    return *made;
}

// The weights have the right count but one constant value, 4 · 12 · 3 · 3 = 432 of them for a 3 ×
// 3 from 4 to 12. That is enough where only shapes or lengths are tested. Without a slope the
// layer has no activation.
dn::Conv conv(std::size_t x, std::uint64_t cin, std::uint64_t cout, std::uint32_t k, std::optional<float> slope = {}) {
    return {x, cin, cout, k, std::vector<float>(cout * cin * k * k, 0.01f), std::vector<float>(cout, 0.0f), slope};
}

TEST(GpuDenoise, BuildRefusalsInOrder) {
    allow_software_device();
    const std::string ending = "the network does not end in a 1 × 1 convolution to 12 channels and depth-to-space";
    // Tensor 0 is the input and each operation adds the next, so `Shuffle{1}` reads the first
    // convolution's output.
    const auto plain = net_of(4, {conv(0, 4, 12, 1), dn::Shuffle{1}});
    // Holds a pool, so its tile side must be even: 15 cannot be halved. The up needs 12 · 12 · 4 =
    // 576 weights for its 2 × 2 kernel.
    const auto pooled = net_of(4, {conv(0, 4, 12, 1), dn::Pool{1}, dn::Up{2, 12, 12, std::vector<float>(576, 0.0f), std::vector<float>(12, 0.0f), {}},
                                   conv(3, 12, 12, 1), dn::Shuffle{4}});
    struct Case {
        const char* name;
        dn::Net net;
        std::size_t tile;
        std::string text;
    };
    // The first fault in the order of the checks names the refusal: fit, tile size, input
    // channels, ending, then the inner layers. With `pooled`, 1025 is both odd and too large, and
    // the fit is reported. The cases with 6 channels inside have a valid ending, or that would be
    // reported first.
    const std::vector<Case> cases = {
        {"odd side under a pool", pooled, 15, "the tile does not fit the network"},
        {"the fit before the size", pooled, 1025, "the tile does not fit the network"},
        {"the channels before the ending", net_of(6, {conv(0, 6, 16, 1), dn::Shuffle{1}}), 16,
         "the input channel count is not a multiple of 4"},
        {"1025 before the channels", net_of(6, {conv(0, 6, 12, 1), dn::Shuffle{1}}), 1025,
         "the tile is larger than the kernels' dispatches reach"},
        {"six input channels", net_of(6, {conv(0, 6, 12, 1), dn::Shuffle{1}}), 16,
         "the input channel count is not a multiple of 4"},
        {"last kernel 3 x 3", net_of(4, {conv(0, 4, 12, 3), dn::Shuffle{1}}), 16, ending},
        {"last conv with a skip input",
         net_of(4, {conv(0, 4, 8, 1), dn::JoinConv{1, 0, 12, 12, 1, std::vector<float>(144, 0.0f), std::vector<float>(12, 0.0f), {}},
                    dn::Shuffle{2}}),
         16, ending},
        {"16 outputs", net_of(4, {conv(0, 4, 16, 1), dn::Shuffle{1}}), 16, ending},
        {"leaky last", net_of(4, {conv(0, 4, 12, 1, 0.1f), dn::Shuffle{1}}), 16, ending},
        {"shuffle of an earlier tensor", net_of(4, {conv(0, 4, 12, 1), conv(1, 12, 12, 1), dn::Shuffle{1}}), 16, ending},
        {"convolution to 6", net_of(4, {conv(0, 4, 6, 1), conv(1, 6, 12, 1), dn::Shuffle{2}}), 16,
         "a convolution whose channel counts are not multiples of 4"},
        {"transposed convolution to 6",
         net_of(4, {conv(0, 4, 8, 1), dn::Pool{1}, dn::Up{2, 8, 6, std::vector<float>(192, 0.0f), std::vector<float>(6, 0.0f), {}},
                    conv(3, 6, 12, 1), dn::Shuffle{4}}),
         16, "a transposed convolution whose channel counts are not multiples of 4"},
    };
    for (const auto& c : cases) {
        const auto r = nn::runner(c.net, c.tile);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.text) << c.name;
    }
    // The largest side the dispatches reach passes the checks.
    EXPECT_EQ(nn::refusal(plain, 1024), std::nullopt);
    // `plain` has no pool, so the odd side fits and the size alone decides. Asking `refusal`
    // directly avoids building a runner for so large a tile.
    EXPECT_EQ(nn::refusal(plain, 1025), "the tile is larger than the kernels' dispatches reach");
}

TEST(GpuDenoise, WrongTileLengthIsAnInputError) {
    // Side 8 wants 4 · 8 · 8 = 256 values; the lengths below are empty, one short and one over.
    const auto r = both(net_of(4, {conv(0, 4, 12, 1), dn::Shuffle{1}}), 8);
    for (const std::size_t n : {0u, 255u, 257u}) {
        const auto out = r.gpu.run(std::vector<float>(n, 0.0f));
        ASSERT_FALSE(out) << n;
        // The error carries the bare message, without the "the model could not run" that starts a
        // failed run's text, so callers can tell a bad input from a GPU failure.
        EXPECT_EQ(out.error().variant(), denoise_core::run::Error::Variant::Message) << n;
        EXPECT_EQ(out.error().message(), "the tile is not the size the model wants") << n;
    }
}

}  // namespace
}  // namespace zorva::gpu::test
