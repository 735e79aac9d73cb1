// The face accelerator on lavapipe against the face library's CPU program executor (seeded
// convolutions and a program using every operator), its plans from the device's limits, the
// pacing of face jobs, and the failures that break the face device, each in a child.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "faces_fixture.h"
#include "net_files.h"
#include "python_ref.h"
#include "render_fixture.h"
#include "zorva/gpu/faces/accelerator.h"
#include "zorva/gpu/faces/pace.h"
#include "zorva/gpu/faces/plan.h"
#include "zorva/gpu/gpu.h"
#include "zorva/gpu/testing.h"

namespace zorva::gpu::test {
namespace {

namespace gf = gpu::faces;

// The software permission has to be in place before the accelerator is asked for, or the lookup
// could refuse the adapter. Each call asks anew, so a test that counts uploads must hold on to one
// result.
std::shared_ptr<gf::FaceGpu> face_gpu() {
    allow_software_device();
    auto g = gf::accelerator();
    if (!g) throw std::runtime_error("face accelerator: " + g.error());
    return *g;
}

// Reduces an answer to one string, so a test can compare it in a single line and a failed
// comparison prints the device's own text. Values are named but not checked; the callers take them
// out of the variant afterwards.
std::string answer_text(const fnet::ConvAnswer& a) {
    if (std::holds_alternative<fnet::Declined>(a)) return "declined";
    if (const auto* f = std::get_if<fnet::DeviceFailure>(&a)) return f->text;
    return "values";
}
std::string answer_text(const fnet::ProgramAnswer& a) {
    if (std::holds_alternative<fnet::Declined>(a)) return "declined";
    if (const auto* f = std::get_if<fnet::DeviceFailure>(&a)) return f->text;
    return "values";
}

// ---- plans, from the limits alone ----

fnet::ConvJob shape_job(std::uint64_t cin, std::uint64_t hw, std::uint64_t cout, std::uint64_t k, std::uint64_t groups = 1) {
    // The weights and the input stay empty, because a plan is made from sizes alone. hw serves
    // input and output alike, so a case that wants another output sets out_h and out_w afterwards.
    fnet::ConvJob j;
    j.channels = cin, j.height = hw, j.width = hw, j.out_channels = cout, j.group = groups;
    j.kernel_h = k, j.kernel_w = k, j.stride_h = 1, j.stride_w = 1, j.out_h = hw, j.out_w = hw;
    return j;
}

TEST(GpuFacesPlan, KernelSplitsAndWorkgroups) {
    // The first limit is the size of a binding in bytes and the last is the number of workgroups
    // allowed along an axis.
    const gf::Limits limits{std::uint64_t{1} << 31, std::uint64_t{1} << 32, 65'535};
    struct Case {
        std::string name;
        fnet::ConvJob job;
        gf::ConvKernel kernel;
        std::uint64_t splits, kchunk;
        std::array<std::uint32_t, 3> groups;
    };
    // m = 64, n = 64·128 pixels: two 64 × 64 tiles.
    auto split = shape_job(512, 0, 64, 3), small_k = shape_job(8, 0, 64, 5);
    // Both jobs were made with a size of 0, so their output is set here. 128 pixels by 64 channels
    // need two tiles along the pixels and one along the channels, the first two group counts
    // expected below.
    split.out_h = small_k.out_h = 1, split.out_w = small_k.out_w = 128;
    // K is the input channels per group times the kernel's area, and kchunk is K rounded up to a
    // multiple of 16: 8 · 25 = 200 becomes 208, and a depthwise 9 becomes 16. 512 · 9 = 4608 is
    // cut into 36 slices of 128, which become the third group count. A direct plan has a workgroup
    // for every 256 output values, so 4 · 32 · 32 gives 16.
    const std::vector<Case> cases = {
        {"cout 4 is direct", shape_job(16, 32, 4, 3), gf::ConvKernel::direct, 1, 144, {16, 1, 1}},
        {"cout 8 is tiled", shape_job(16, 32, 8, 3), gf::ConvKernel::tiled, 1, 144, {16, 1, 1}},
        {"depthwise is direct", shape_job(32, 32, 32, 3, 32), gf::ConvKernel::direct, 1, 16, {128, 1, 1}},
        {"K 4608 in 36 slices", split, gf::ConvKernel::tiled, 36, 128, {2, 1, 36}},
        {"K 200 in one", small_k, gf::ConvKernel::tiled, 1, 208, {2, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto p = gf::plan_conv(c.job, limits);
        // The result has two layers: an outer error is a layer that can't be described at all,
        // while an empty inner value is a refusal that leaves the work to others. Both must be
        // present before the plan is read.
        ASSERT_TRUE(p && *p) << c.name;
        EXPECT_EQ((*p)->kernel, c.kernel) << c.name;
        EXPECT_EQ((*p)->splits, c.splits) << c.name;
        EXPECT_EQ((*p)->kchunk, c.kchunk) << c.name;
        EXPECT_EQ((*p)->groups, c.groups) << c.name;
    }
}

TEST(GpuFacesPlan, LargeOutputsSpreadOverRowsOrDecline) {
    // E = 20,000,000 output values, direct: g2 = 78,125 workgroups, 65,535 a row, two rows.
    auto j = shape_job(4, 0, 5, 1);
    j.out_h = 2000, j.out_w = 2000;
    j.height = j.width = 2000;
    const auto p = gf::plan_conv(j, {std::uint64_t{1} << 31, std::uint64_t{1} << 32, 65'535});
    ASSERT_TRUE(p && *p);
    EXPECT_EQ((*p)->groups, (std::array<std::uint32_t, 3>{65'535, 2, 1}));
    // Word 15 hands the row length to the kernel, as the groups no longer lie in one row.
    EXPECT_EQ((*p)->words[15], 65'535u);
    struct Case {
        std::string name;
        gf::Limits limits;
        fnet::ConvJob job;
    };
    // With 200 groups to a row, 78,125 groups need 391 rows, again more than 200. In the last case
    // 20,000,000 floats take 80,000,000 bytes against a binding of 1,048,576.
    const std::vector<Case> declined = {
        {"no workgroups", {std::uint64_t{1} << 31, std::uint64_t{1} << 32, 0}, j},
        {"more rows than the count", {std::uint64_t{1} << 31, std::uint64_t{1} << 32, 200}, j},
        {"output past a binding", {1 << 20, std::uint64_t{1} << 32, 65'535}, j},
    };
    for (const auto& c : declined) {
        const auto q = gf::plan_conv(c.job, c.limits);
        // The outer value must be present: running into a device limit is a refusal and not an
        // error.
        ASSERT_TRUE(q) << c.name;
        EXPECT_FALSE(*q) << c.name;
    }
    auto huge = shape_job(4, 0, 5, 1);
    // 2^40 · 2^40 doesn't fit 64 bits. The plan must report that as an error, since a wrapped
    // product could look like a small layer.
    huge.out_h = huge.out_w = std::uint64_t{1} << 40;
    const auto q = gf::plan_conv(huge, {std::uint64_t{1} << 31, std::uint64_t{1} << 32, 65'535});
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error(), "a layer too large");
}

TEST(GpuFacesPlan, OperatorWorkgroupsAndWords) {
    struct Case {
        std::string name;
        fprog::Kind kind;
        // The count of output units, which word 0 repeats. For a global average a unit is a
        // channel with a workgroup of its own; the other cases put 256 values in a workgroup.
        std::uint64_t u;
        std::vector<std::uint64_t> params;
        std::array<std::uint32_t, 3> groups;
        std::string_view pipeline;
        std::vector<std::uint32_t> words;  // from word 2
    };
    // 257 values spill into a second group. In the last case 70,000 groups exceed a row of 65,535,
    // so a second row is opened, just as for convolutions.
    const std::vector<Case> cases = {
        {"unary of 256", fprog::Kind::Unary, 256, {}, {1, 1, 1}, "unary", {0}},
        {"unary of 257", fprog::Kind::Unary, 257, {}, {2, 1, 1}, "unary", {0}},
        {"gavg over 3 channels", fprog::Kind::GlobalAverage, 3, {3, 64}, {3, 1, 1}, "gavg", {64}},
        {"affine words are plane, channels", fprog::Kind::Affine, 512, {8, 64}, {2, 1, 1}, "affine", {64, 8}},
        {"maxpool drops the channels", fprog::Kind::MaxPool, 128, {8, 8, 8, 2, 2, 2, 2, 4, 4}, {1, 1, 1}, "maxpool",
         {8, 8, 2, 2, 2, 2, 4, 4}},
        {"resize drops the channels", fprog::Kind::Resize, 512, {8, 4, 4, 2, 2}, {2, 1, 1}, "resize", {4, 4, 2, 2}},
        {"a row of 65,535", fprog::Kind::Unary, 256ull * 70'000, {}, {65'535, 2, 1}, "unary", {0}},
    };
    for (const auto& c : cases) {
        fprog::Step s;
        s.kind = c.kind;
        s.params = c.params;
        const auto p = gf::plan_op(s, c.u, 65'535);
        ASSERT_TRUE(p && *p) << c.name;
        EXPECT_EQ((*p)->groups, c.groups) << c.name;
        EXPECT_EQ((*p)->pipeline, c.pipeline) << c.name;
        EXPECT_EQ((*p)->words[0], c.u) << c.name;
        // The operator's own words start at index 2, so the expected list is compared with that
        // offset.
        for (std::size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ((*p)->words[2 + i], c.words[i]) << c.name << " word " << i + 2;
    }
    fprog::Step gemv;
    gemv.kind = fprog::Kind::Gemv;
    gemv.variant = 1;
    gemv.alpha = 0.5f;
    gemv.params = {512, 128};
    const auto g = gf::plan_op(gemv, 128, 65'535);
    ASSERT_TRUE(g && *g);
    // The words after the two sizes are the variant, which picks the matrix layout, and alpha as
    // its float bits, 0.5 being 0x3f000000.
    EXPECT_EQ(((std::vector<std::uint32_t>{(*g)->words.begin() + 2, (*g)->words.begin() + 6})),
              (std::vector<std::uint32_t>{512, 128, 1, 0x3f000000u}));
    fprog::Step unary;
    EXPECT_FALSE(*gf::plan_op(unary, 256ull * 70'000, 1));  // two rows past a count of 1
    unary.kind = fprog::Kind::MaxPool;
    // 2^31 would still fit an unsigned 32-bit word, yet it has to be refused, and with an error
    // rather than an empty plan.
    unary.params = {1, std::uint64_t{1} << 31};
    EXPECT_EQ(gf::plan_op(unary, 4, 65'535).error(), "a layer too large for the GPU kernel");
}

TEST(GpuFacesPlan, FreeBufferChoice) {
    struct Case {
        std::string name;
        std::vector<std::uint64_t> sizes;
        std::uint64_t bytes;
        std::optional<std::size_t> pick;
    };
    // A free buffer serves a request when it is at least as large and at most twice as large,
    // which keeps a small request from tying up a big buffer. For 600 bytes, 1200, 700 and 900 all
    // qualify, and the smallest wins.
    const std::vector<Case> cases = {
        {"1,000 serves 600", {1000}, 600, 0},
        {"1,000 does not serve 400", {1000}, 400, std::nullopt},
        {"exactly twice serves", {1000}, 500, 0},
        {"too small", {500}, 600, std::nullopt},
        {"the smallest that fits", {1200, 700, 900}, 600, 1},
        {"the first of equal ones", {800, 700, 700}, 600, 1},
        {"none free", {}, 4, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(gf::pick_free(c.sizes, c.bytes), c.pick) << c.name;
}

// ---- pacing ----

TEST(GpuFacesPace, SettingsAndRests) {
    struct Case {
        std::uint64_t jobs;
        float duty;
        std::uint64_t want_jobs;
        float want_duty;
    };
    // At least one job may run, as a limit of 0 would block every turn. The duty is held between
    // 0.05 and 1, and a NaN counts as 1, which means no rest.
    for (const auto& c : {Case{0, 0.01f, 1, 0.05f}, Case{3, NAN, 3, 1.0f}, Case{2, 0.5f, 2, 0.5f}, Case{4, 7.0f, 4, 1.0f},
                          Case{1, INFINITY, 1, 1.0f}}) {
        gf::set_pace(c.jobs, c.duty);
        EXPECT_EQ(gf::pace().jobs, c.want_jobs) << c.jobs << " " << c.duty;
        EXPECT_EQ(gf::pace().duty, c.want_duty) << c.jobs << " " << c.duty;
    }
    using namespace std::chrono_literals;
    // The rest is the time held times (1 / duty − 1), with a ceiling of 2 s: 40 ms at 0.5 gives 40
    // ms, 5 s at 0.5 would give 5 s and is cut to 2 s, and a duty of 1 gives none.
    EXPECT_EQ(gf::rest_after(40ms, 0.5f), 40ms);
    EXPECT_EQ(gf::rest_after(5s, 0.5f), 2s);
    EXPECT_EQ(gf::rest_after(40ms, 1.0f), 0ms);

    // A turn held 40 ms at duty 0.5 rests 40 ms before it is given back (scripted clock).
    std::atomic<std::int64_t> now_ms{1000};
    std::vector<std::chrono::nanoseconds> rests;
    // The first function stands in for the clock and the second for the sleep, so the test takes
    // no real time and records each rest instead of waiting through it.
    testing::faces_clock([&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_ms.load())); },
                         [&](std::chrono::nanoseconds d) {
                             EXPECT_EQ(gf::pace().running, 1u);  // resting still counts as running
                             rests.push_back(d);
                         });
    gf::set_pace(1, 0.5f);
    {
        // The turn needs a name: it is given back when the block ends, and an unnamed one would
        // end before the clock is moved on.
        const auto turn = gf::Turn::take();
        now_ms += 40;
    }
    {
        const auto turn = gf::Turn::take();
        now_ms += 5000;
    }
    gf::set_pace(3, NAN);
    {
        const auto turn = gf::Turn::take();
        now_ms += 40;
    }
    // The third turn left no entry, because its NaN duty was taken as 1.
    EXPECT_EQ(rests, (std::vector<std::chrono::nanoseconds>{40ms, 2s}));
    EXPECT_EQ(gf::pace().running, 0u);
    // The clock functions refer to locals of this test, so they must be gone before it returns.
    testing::reset();
}

TEST(GpuFacesPace, NeverMoreTurnsThanJobs) {
    // A duty of 1 takes the rests out, so the threads contend for the two places alone.
    gf::set_pace(2, 1.0f);
    std::atomic<int> inside{0}, most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                const auto turn = gf::Turn::take();
                const int now = ++inside;
                int seen = most.load();
                // Keeps the highest count seen. A failed exchange loads the current maximum into
                // seen, so the loop ends as soon as another thread has stored one at least as
                // high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                // The count goes down while the turn is still held, as turn is destroyed at the
                // end of the round. Counting later could show three threads inside although two
                // turns were out.
                --inside;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(most.load(), 2);
    EXPECT_GE(most.load(), 1);
    EXPECT_EQ(gf::pace().running, 0u);
    // The pace belongs to the process, so the limit is lifted for the tests that follow.
    gf::set_pace(std::numeric_limits<std::uint64_t>::max(), 1.0f);
}

// ---- convolutions on the device ----

std::filesystem::path cases_folder() { return std::filesystem::path(zorva_test_source_dir) / "libs/gpu/tests/data/faces"; }

// Little-endian float32 values as make_faces_cases.py writes them.
std::vector<float> read_floats(const std::string& name) {
    // A missing file is reported here and then read as empty, so the caller's comparison also
    // fails, on the length.
    const auto p = cases_folder() / name;
    std::ifstream in(p, std::ios::binary);
    EXPECT_TRUE(in) << p << " is missing";
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / 4);
    // The bytes are copied as they are, which gives the right values on a little-endian host.
    std::memcpy(out.data(), bytes.data(), 4 * out.size());
    return out;
}

// Each against the executor's convolution and, where a torch file is named, PyTorch's output
// (make_faces_cases.py draws the same weights and inputs).
TEST(GpuFaces, ConvolutionsMatchTheCpuAndTorch) {
    const auto gpu = face_gpu();
    EXPECT_NE(gpu->device().find("(vulkan)"), std::string::npos) << gpu->device();
    struct Case {
        ConvShape shape;
        std::string torch;
    };
    const std::vector<Case> cases = {
        {{"1x1", 64, 16, 16, 64, 1, 1, 1, 1, 1, 0, 0, 16, 16, true}, "conv_1x1.f32"},
        {{"3x3 stride 2", 16, 32, 32, 32, 1, 3, 3, 2, 2, 1, 1, 16, 16, false}, "conv_3x3_stride_2.f32"},
        {{"depthwise 7x7", 32, 26, 26, 32, 32, 7, 7, 1, 1, 3, 3, 26, 26, true}, "conv_depthwise_7x7.f32"},
        {{"grouped", 64, 16, 16, 64, 4, 3, 3, 1, 1, 1, 1, 16, 16, true}, "conv_grouped.f32"},
        {{"5x5 leading pads", 8, 32, 32, 16, 1, 5, 5, 1, 1, 2, 2, 30, 30, false}, "conv_5x5_leading_pads.f32"},
        {{"depthwise 3x3", 64, 48, 48, 64, 64, 3, 3, 1, 1, 1, 1, 48, 48, true}, ""},
        {{"4 channels direct", 16, 48, 48, 4, 1, 3, 3, 1, 1, 1, 1, 48, 48, true}, ""},
        {{"split reduction", 512, 4, 32, 64, 1, 3, 3, 1, 1, 1, 1, 4, 32, true}, ""},
    };
    testing::count_dispatches(true);
    for (const auto& c : cases) {
        const auto& s = c.shape;
        // All shapes share a seed but each gets its own key, from 1000 upwards, so that one
        // accelerator can tell their weights apart.
        const auto conv = seeded_conv(s, 7, 1000 + static_cast<std::uint64_t>(&c - cases.data()));
        // Below this count the accelerator declines, so a shape made too small should fail here
        // with its name and not as a missing answer.
        ASSERT_GE(conv->job.macs(), gf::MIN_CONV_MACS) << s.name;
        const auto got = gpu->conv(conv->job);
        ASSERT_EQ(answer_text(got), "values") << s.name;
        const auto& values = std::get<std::vector<float>>(got);
        std::string why;
        EXPECT_TRUE(near_values(values, cpu_conv(conv->job), &why)) << s.name << ": " << why;
        if (!c.torch.empty()) EXPECT_TRUE(near_values(values, read_floats(c.torch), &why)) << s.name << " (torch): " << why;
    }
    // The 512-channel case alone is split into slices, whose partial sums need one reduction.
    // Direct runs come at least from the two depthwise shapes and the one with 4 output channels.
    EXPECT_EQ(testing::dispatches("reduce"), 1u);
    EXPECT_GE(testing::dispatches("direct"), 3u);

    // A crop of the Nikon photo through a 5 × 5 convolution to 32 channels; with 8 channels
    // it has too few multiply-accumulates to be offered.
    const auto photo = read_floats("photo_crop.f32");
    ASSERT_EQ(photo.size(), 3u * 20 * 24);
    // The work is 3 · 25 · 20 · 24 per output channel: 288,000 for 8 channels and 1,152,000 for
    // 32, on either side of the threshold of 1,048,576.
    for (const std::uint64_t cout : {8u, 32u}) {
        auto c = seeded_conv({"photo", 3, 20, 24, cout, 1, 5, 5, 1, 1, 2, 2, 20, 24, true}, 3, 2000 + cout);
        c->input = photo;
        // The input vector was overwritten, so the span is taken again in case its storage moved.
        c->job.input = c->input;
        const auto got = gpu->conv(c->job);
        if (cout == 8) {
            EXPECT_EQ(answer_text(got), "declined");
            continue;
        }
        ASSERT_EQ(answer_text(got), "values");
        std::string why;
        EXPECT_TRUE(near_values(std::get<std::vector<float>>(got), cpu_conv(c->job), &why)) << why;
        EXPECT_TRUE(near_values(std::get<std::vector<float>>(got), read_floats("conv_photo.f32"), &why)) << "torch: " << why;
    }
    testing::reset();
}

// The committed outputs are what torch gives now (only where python3-torch is installed).
TEST(GpuFaces, CommittedCasesAreTorchsOwn) {
    // The script needs torch, so without it the test is skipped rather than failed; the committed
    // files still serve the comparisons above.
    if (!std::filesystem::exists("/usr/lib/python3/dist-packages/torch"))
        GTEST_SKIP() << "python3-torch is not installed (scripts/install-deps --bench)";
    std::string out;
    EXPECT_TRUE(zorva_test::run_python((std::filesystem::path(zorva_test_source_dir) / "libs/gpu/tests/make_faces_cases.py").string(),
                                       "--check", out))
        << out;
}

TEST(GpuFaces, DirectAgreesWithTiledAndTheThreshold) {
    const auto gpu = face_gpu();
    // Eight output channels go tiled; their first four alone go direct (fewer than eight).
    auto eight = seeded_conv({"8", 32, 64, 64, 8, 1, 3, 3, 1, 1, 1, 1, 64, 64, true}, 11, 1);
    auto four = seeded_conv({"4", 32, 64, 64, 4, 1, 3, 3, 1, 1, 1, 1, 64, 64, true}, 11, 2);
    // Weights are stored output channel by output channel, so the first 4 · 32 · 9 = 1152 values
    // are those of the first four channels.
    four->weights.assign(eight->weights.begin(), eight->weights.begin() + static_cast<std::ptrdiff_t>(four->weights.size()));
    four->bias.assign(eight->bias.begin(), eight->bias.begin() + 4);
    four->input = eight->input;
    four->job.input = four->input;
    const auto tiled = gpu->conv(eight->job), direct = gpu->conv(four->job);
    ASSERT_EQ(answer_text(tiled), "values");
    ASSERT_EQ(answer_text(direct), "values");
    const auto& t = std::get<std::vector<float>>(tiled);
    // Outputs lie plane after plane, so the first 4 · 64 · 64 values are the first four channels.
    const std::vector<float> first_four(t.begin(), t.begin() + 4 * 64 * 64);
    std::string why;
    EXPECT_TRUE(near_values(std::get<std::vector<float>>(direct), first_four, &why)) << why;

    // 1,048,576 multiply-accumulates are offered, one fewer declined (cout·oh·ow is odd there).
    auto at = seeded_conv({"at", 64, 16, 16, 64, 1, 1, 1, 1, 1, 0, 0, 16, 16, false}, 5, 3);
    auto below = seeded_conv({"below", 1, 1, 1048575, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1048575, false}, 5, 4);
    ASSERT_EQ(at->job.macs(), 1u << 20);
    ASSERT_EQ(below->job.macs(), (1u << 20) - 1);
    EXPECT_EQ(answer_text(gpu->conv(at->job)), "values");
    EXPECT_EQ(answer_text(gpu->conv(below->job)), "declined");

    // A device allowing one workgroup per axis: the 16 × 16 pixels need four tiles, declined;
    // so is a program whose global average needs three workgroups.
    testing::faces_workgroups(1);
    EXPECT_EQ(answer_text(gpu->conv(at->job)), "declined");
    const auto owned = every_operator_program(21);
    const std::vector<float> x = SplitMix64{1}.draw(192, 1.0f);
    const std::vector<std::span<const float>> one = {x};
    EXPECT_EQ(answer_text(gpu->run_program(owned->program, one)), "declined");
    testing::reset();
    // Declining isn't a failure: once the limit is lifted the same accelerator computes again.
    EXPECT_EQ(answer_text(gpu->conv(at->job)), "values");
}

TEST(GpuFaces, WeightsUploadOncePerAcceleratorUnderTheCap) {
    auto c = seeded_conv({"1x1", 64, 16, 16, 64, 1, 1, 1, 1, 1, 0, 0, 16, 16, true}, 9, 77);
    // Sizes in bytes, 4 to a float: 16,384 input values make 65,536 bytes, and 4096 weights with
    // 64 biases make 16,640.
    const std::uint64_t input = 4 * c->input.size(), weights = 4 * (c->weights.size() + c->bias.size());
    const auto uploads = [&](gf::FaceGpu& g) {
        // The counter keeps running over all uploads, so the cost of one call is the difference
        // around it.
        const auto before = testing::uploaded_bytes();
        EXPECT_EQ(answer_text(g.conv(c->job)), "values");
        return testing::uploaded_bytes() - before;
    };
    testing::count_dispatches(true);
    const auto gpu = face_gpu();
    EXPECT_EQ(uploads(*gpu), input + weights);
    EXPECT_EQ(uploads(*gpu), input);
    EXPECT_EQ(uploads(*face_gpu()), input + weights);  // a new accelerator has its own caches
    // The cap is one float short of what this layer needs, so its weights can't be kept and both
    // calls below send them again. It is set before the accelerator is made.
    testing::faces_resident_cap(weights - 4);
    const auto capped = face_gpu();
    EXPECT_EQ(uploads(*capped), input + weights);
    EXPECT_EQ(uploads(*capped), input + weights);
    testing::reset();
}

// ---- programs ----

std::vector<std::vector<float>> cpu_outputs(const fprog::Program& p, std::span<const float> input) {
    auto r = zorva_faces_test::run_program_on_cpu(p, input);
    // The executor reports a problem as text, so this stops a faulty reference run from passing as
    // expected values.
    EXPECT_EQ(r.fault, "");
    return r.outputs;
}

TEST(GpuFaces, ProgramsMatchTheExecutor) {
    const auto gpu = face_gpu();
    const auto owned = every_operator_program(21);
    const auto& p = owned->program;
    std::vector<std::vector<float>> inputs;
    for (std::uint64_t seed : {1u, 2u, 3u}) inputs.push_back(SplitMix64{seed}.draw(192, 1.0f));
    // A batch of 0 must still answer with values, holding no items, and a batch of 3 must keep the
    // order of its inputs.
    for (const std::size_t count : {0u, 1u, 3u}) {
        std::vector<std::span<const float>> spans(inputs.begin(), inputs.begin() + static_cast<std::ptrdiff_t>(count));
        const auto got = gpu->run_program(p, spans);
        ASSERT_EQ(answer_text(got), "values") << count;
        const auto& items = std::get<fnet::BatchValues>(got);
        ASSERT_EQ(items.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const auto want = cpu_outputs(p, inputs[i]);
            ASSERT_EQ(items[i].size(), want.size());
            // The files are numbered from 1, matching the seeds 1, 2 and 3. Each holds a program's
            // outputs one after another in the order the program lists them, which is why they are
            // joined below.
            const auto torch = read_floats("program_" + std::to_string(i + 1) + ".f32");
            std::vector<float> joined;
            for (const auto& v : items[i]) joined.insert(joined.end(), v.begin(), v.end());
            std::string torch_why;
            EXPECT_TRUE(near_values(joined, torch, &torch_why)) << "input " << i << " (torch): " << torch_why;
            for (std::size_t o = 0; o < want.size(); ++o) {
                std::string why;
                EXPECT_TRUE(near_values(items[i][o], want[o], &why)) << "input " << i << " output " << o << ": " << why;
            }
        }
    }
    // The constants went up once: a second call uploads the inputs only.
    testing::count_dispatches(true);
    const std::vector<std::span<const float>> one = {inputs[0]};
    auto before = testing::uploaded_bytes();
    ASSERT_EQ(answer_text(gpu->run_program(p, one)), "values");
    EXPECT_EQ(testing::uploaded_bytes() - before, 4u * 192);
    EXPECT_EQ(testing::dispatches("gavg"), 1u);
    EXPECT_EQ(testing::dispatches("gemv"), 2u);
    testing::reset();
}

TEST(GpuFaces, MalformedProgramsAndWrongInputs) {
    const auto gpu = face_gpu();
    const std::vector<float> x = SplitMix64{5}.draw(192, 1.0f);
    struct Case {
        std::string name;
        std::function<void(fprog::Program&)> change;
        std::string answer;
    };
    // Slot 1 is released by the second step, so naming it as an output counts as never made. Slots
    // run from 0 to 15, which puts buffers.size() just past the end, and slot 9 is written by the
    // ninth step, long after the second one reads it.
    const std::vector<Case> cases = {
        {"an output never made", [](fprog::Program& p) { p.outputs.push_back({"late", 1, {}}); }, "an output was never made"},
        {"a step past the values", [](fprog::Program& p) { p.steps[1].out = p.buffers.size(); },
         "a step writes a value the program does not have"},
        {"a read before the value", [](fprog::Program& p) { p.steps[1].args[0] = fprog::Arg{fprog::Buffer{9}}; },
         "a step reads a value before it is made"},
        {"a convolution without input", [](fprog::Program& p) { p.steps[0].args.clear(); }, "a convolution without input"},
    };
    for (const auto& c : cases) {
        // Each change damages its program, so every case starts from a new one with the same seed.
        auto owned = every_operator_program(21);
        c.change(owned->program);
        const std::vector<std::span<const float>> one = {x};
        EXPECT_EQ(answer_text(gpu->run_program(owned->program, one)), c.answer) << c.name;
    }
    const auto owned = every_operator_program(21);
    const std::vector<float> short_input(191, 0.0f);
    // One input of 191 values instead of 192 makes the whole batch decline, the good one included.
    const std::vector<std::span<const float>> mixed = {x, short_input};
    EXPECT_EQ(answer_text(gpu->run_program(owned->program, mixed)), "declined");
}

// ---- attached to a network ----

// The face accelerator, with its program answers cut one value short once `cut` is set.
class Cutting final : public fnet::Accelerator {
public:
    explicit Cutting(std::shared_ptr<gf::FaceGpu> inner) : inner_(std::move(inner)) {}
    std::atomic<bool> cut{false};
    std::atomic<int> programs{0};
    std::string device() const override { return inner_->device(); }
    fnet::ConvAnswer conv(const fnet::ConvJob& job) override { return inner_->conv(job); }
    fnet::ProgramAnswer run_program(const fprog::Program& p, std::span<const std::span<const float>> inputs) override {
        ++programs;
        auto a = inner_->run_program(p, inputs);
        // The guards keep front() off an empty batch or an item without outputs. One value is
        // dropped from the first output of the first item, so the answer still claims success and
        // the length alone gives it away.
        if (auto* v = std::get_if<fnet::BatchValues>(&a); v && cut && !v->empty() && !v->front().empty())
            v->front().front().pop_back();
        return a;
    }

private:
    std::shared_ptr<gf::FaceGpu> inner_;
};

TEST(GpuFaces, AttachedToANetworkUntilAnAnswerIsUnusable) {
    using zorva_faces_test::graph_of;
    using zorva_faces_test::net_of;
    using zorva_faces_test::values;
    namespace graph = zorva::faces::graph;
    SplitMix64 rng{31};
    const fnet::Net n = net_of(graph_of(
        {{"Conv", {"x", "w", "b"}, {"c"}, {{"pads", graph::Attr(std::vector<std::int64_t>{1, 1, 1, 1})}}}, {"Relu", {"c"}, {"y"}, {}}},
        {{"w", values({8, 3, 3, 3}, rng.draw(216, 0.25f))}, {"b", values({8}, rng.draw(8, 0.5f))}}, {"y"}));
    const auto x = zorva_faces_test::noise({1, 3, 12, 10}, 4);
    // The tensor is needed again for attaching and for the last run, so each run gets a clone.
    const auto cpu = n.run_one(x.clone());
    ASSERT_TRUE(cpu);
    // The CPU takes 100 ms, the device 1 ms: on this clock the device is the faster.
    const std::vector<std::chrono::milliseconds> times = {std::chrono::milliseconds(0), std::chrono::milliseconds(100),
                                                          std::chrono::milliseconds(100), std::chrono::milliseconds(101)};
    std::size_t tick = 0;
    const fnet::Clock clock = [&] {
        // Successive readings are 0, 100, 100 and 101 ms, one pair for each side that is timed.
        // The index is held at the last entry, so further readings repeat 101 and don't run past
        // the list.
        return std::chrono::steady_clock::time_point(times[std::min(tick++, times.size() - 1)]);
    };
    const auto device = std::make_shared<Cutting>(face_gpu());
    const auto attached = n.attach_checked(device, x, true, 1e-4f, clock);
    ASSERT_TRUE(attached) << attached.error().message();
    EXPECT_EQ(n.attached(), device);
    // Attaching has sent at least two programs through the wrapper, so the device was really tried
    // before it was accepted.
    EXPECT_GE(device->programs.load(), 2);

    // From now on each program answer is one value short. The run must still succeed, let go of
    // the device and return exactly the values that the CPU gave before.
    device->cut = true;
    const auto y = n.run(x.clone());
    ASSERT_TRUE(y);
    EXPECT_EQ(n.attached(), nullptr);
    EXPECT_EQ(y->front().second.data(), cpu->front().second.data());
}

}  // namespace
}  // namespace zorva::gpu::test
