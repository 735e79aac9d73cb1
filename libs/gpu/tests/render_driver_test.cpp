// The device render's driver: stage reuse from a slot's GpuStages, the source copies of a slot
// and of the process, the declines (size, black), the texture binding, the finish bands and
// the overlays, on the process's own device.
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "render_fixture.h"
#include "same_picture.h"
#include "zorva/gpu/passes.h"
#include "zorva/gpu/render/finish.h"
#include "zorva/gpu/testing.h"
#include "zorva/pipeline/plan.h"

namespace zorva::gpu::render {
namespace {

using namespace develop::settings;
using test::drive;

// Dispatches and uploads from its making on.
class Counting {
public:
    Counting() : before_(snapshot()), uploads_(testing::uploaded_bytes()) { testing::count_dispatches(true); }
    ~Counting() { testing::count_dispatches(false); }
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

    std::uint64_t of(std::string_view kernel) const { return testing::dispatches(kernel) - before_.at(std::string(kernel)); }
    // Of every kernel but those named.
    std::uint64_t except(std::initializer_list<std::string_view> kept) const {
        std::uint64_t n = 0;
        for (const auto& [name, count] : before_)
            if (std::find(kept.begin(), kept.end(), name) == kept.end()) n += testing::dispatches(name) - count;
        return n;
    }
    std::uint64_t uploaded() const { return testing::uploaded_bytes() - uploads_; }

private:
    static std::map<std::string, std::uint64_t> snapshot() {
        std::map<std::string, std::uint64_t> out;
        for (const auto& m : kernels::render_modules())
            for (const auto& e : m.entries) out[std::string(e.name)] = testing::dispatches(e.name);
        return out;
    }
    std::map<std::string, std::uint64_t> before_;
    std::uint64_t uploads_;
};

DevelopSettings busy() {
    DevelopSettings d;
    d.light = {0.4, 20, -30, 30, 10, -10};
    d.effects.clarity = 25;
    d.effects.texture = 20;
    d.effects.dehaze = 20;
    d.detail.nr_luminance = 30;
    d.detail.nr_color = 30;
    d.crop.geometry.angle = 2;  // sampled through an affine
    return d;
}

std::string why(const test::Driven& d) { return d.failure ? d.failure->message : "no failure recorded"; }

TEST(GpuRenderDriverTest, StagesAreReusedAndTheOldestOfThreeEntriesGoes) {
    const auto& gpu = test::process_gpu();
    const auto src = test::shared(test::nikon(640, 427));
    GpuStages stages;
    const auto req = test::display_request(480, 320);
    {
        const Counting c;
        ASSERT_TRUE(drive(gpu, src, busy(), req, &stages).rendered);
        EXPECT_EQ(c.of("sample_affine"), 1u);
    }
    EXPECT_EQ(stages.size(), 1u);
    {
        const Counting c;
        const auto again = drive(gpu, src, busy(), req, &stages);
        ASSERT_TRUE(again.rendered) << why(again);
        EXPECT_EQ(c.except({"finish"}), 0u) << "sampling, linear or plane kernels ran again";
        EXPECT_EQ(c.of("finish"), 1u);
    }
    {
        // An exposure change keeps every key: only the finish runs.
        DevelopSettings brighter = busy();
        brighter.light.exposure = 1.2;
        const Counting c;
        ASSERT_TRUE(drive(gpu, src, brighter, req, &stages).rendered);
        EXPECT_EQ(c.except({"finish"}), 0u);
    }
    {
        // Noise reduction changes the linear image and the planes, not the sample.
        DevelopSettings smoother = busy();
        smoother.detail.nr_luminance = 60;
        const Counting c;
        ASSERT_TRUE(drive(gpu, src, smoother, req, &stages).rendered);
        EXPECT_EQ(c.of("sample_affine"), 0u);
        EXPECT_GT(c.of("nr_lum"), 0u);
        EXPECT_GT(c.of("log_lum_k"), 0u);
        EXPECT_EQ(stages.size(), 1u);
    }
    // Two more sizes: the first entry is evicted and sampled anew.
    for (const std::uint64_t w : {320u, 400u}) ASSERT_TRUE(drive(gpu, src, busy(), test::display_request(w, w), &stages).rendered);
    EXPECT_EQ(stages.size(), MAX_ENTRIES);
    const Counting c;
    ASSERT_TRUE(drive(gpu, src, busy(), req, &stages).rendered);
    EXPECT_EQ(c.of("sample_affine"), 1u);
    EXPECT_GT(c.of("wb_k"), 0u);
    EXPECT_EQ(stages.size(), MAX_ENTRIES);
}

TEST(GpuRenderDriverTest, StageBytesCountEachBufferOnceAndClearEmptiesTheSlot) {
    const auto& gpu = test::process_gpu();
    const auto src = test::shared(test::nikon(320, 213));
    GpuStages stages;
    DevelopSettings d;
    d.effects.texture = 30;
    d.detail.sharpen_amount = 60;  // radius 1: the texture plane serves as the sharpen plane
    ASSERT_TRUE(drive(gpu, src, d, test::display_request(320, 213), &stages).rendered);
    const std::uint64_t n = 320 * 213;
    // Source, sample and linear images (3n each), log luminance and texture (n each).
    EXPECT_EQ(stages.bytes(), 4 * (3 * n + 3 * n + 3 * n + n + n));
    stages.clear();
    EXPECT_EQ(stages.bytes(), 0u);
    EXPECT_EQ(stages.size(), 0u);
}

// Sources over 8,388,608 pixels are kept once for the process, others once per slot.
TEST(GpuRenderDriverTest, LargeSourcesAreSharedBetweenSlots) {
    const auto& gpu = test::process_gpu();
    struct Case {
        std::uint32_t w, h;
        bool shared;
    };
    for (const Case& c : {Case{4096, 2048, false}, Case{2796203, 3, true}}) {
        const auto what = fmt::format("{}×{}", c.w, c.h);
        const auto src = test::shared(raster::RgbImage::from_fn(c.w, c.h, [](std::size_t x, std::size_t y) {
            return raster::Rgb{0.1f + 0.3f * float(x % 7) / 7, 0.2f + 0.1f * float(y % 3), 0.25f};
        }));
        const std::uint64_t source_bytes = std::uint64_t{12} * c.w * c.h;
        release_shared_source();
        GpuStages first, second;
        // Shown is a corner at about the source's own scale: what is checked is the copies of
        // the whole source, and shrinking all of it to the request took most of the suite's
        // time. The thin one's corner is the narrowest crop, 2796 pixels wide.
        const auto req = test::display_request(4096, 512);
        DevelopSettings corner;
        corner.crop.geometry.rect = {0, 0, std::min(1.0, 1024.0 / c.w), std::min(1.0, 512.0 / c.h)};
        const auto a = drive(gpu, src, corner, req, &first);
        ASSERT_TRUE(a.rendered) << what << ": " << why(a);
        EXPECT_EQ(shared_source_bytes(), c.shared ? source_bytes : 0u) << what;
        EXPECT_EQ(first.bytes() >= source_bytes, !c.shared) << what;
        const Counting counting;
        ASSERT_TRUE(drive(gpu, src, corner, req, &second).rendered) << what;
        EXPECT_EQ(counting.uploaded() < source_bytes, c.shared) << what << ": the second slot uploaded it again";
    }
    release_shared_source();
    EXPECT_EQ(shared_source_bytes(), 0u);
}

TEST(GpuRenderDriverTest, ResultsOf4096PixelsOrMoreAreJudgedBlack) {
    const auto& gpu = test::process_gpu();
    for (const auto& [w, h, declined] : {std::tuple{63u, 65u, false}, std::tuple{64u, 64u, true}}) {
        const auto what = fmt::format("{}×{}", w, h);
        const auto black = test::shared(raster::RgbImage::from_fn(w, h, [](std::size_t, std::size_t) { return raster::Rgb{0, 0, 0}; }));
        const auto r = drive(gpu, black, DevelopSettings{}, test::display_request(w, h), nullptr);
        EXPECT_EQ(r.rendered.has_value(), !declined) << what;
        if (declined)
            EXPECT_EQ(r.failure, (ctx::Failure{"the GPU result is entirely black; rendering it on the CPU to be sure",
                                               ctx::FailureKind::Suspect}))
                << what;
        else
            EXPECT_EQ(r.failure, std::nullopt) << what << ": " << why(r);
    }
}

TEST(GpuRenderDriverTest, TextureAndSharpenShareABindingOnlyWhenTheyAreOnePlane) {
    const auto& gpu = test::process_gpu();
    constexpr std::size_t n = 64;
    std::vector<float> t(n), s(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = float(i), s[i] = 100.0f + float(i);
    const auto texture = std::make_shared<const ctx::Buf>(gpu.upload(std::span<const float>(t)));
    const auto sharpen = std::make_shared<const ctx::Buf>(gpu.upload(std::span<const float>(s)));
    const ctx::RenderScope scope(gpu);
    passes::Cx cx(gpu);
    struct Case {
        const char* name;
        SharedBuf texture, sharpen;
        const ctx::Buf* bound;
        bool has_sharp;
        std::uint32_t offset;
    };
    const Case cases[] = {
        {"texture alone", texture, nullptr, texture.get(), false, 0},
        {"sharpen alone", nullptr, sharpen, sharpen.get(), true, 0},
        {"one plane for both", texture, texture, texture.get(), true, 0},
        {"two planes", texture, sharpen, nullptr, true, n},
    };
    for (const Case& c : cases) {
        Prep prep;
        prep.texture = c.texture;
        prep.sharpen = c.sharpen;
        const Binding b = bind_planes(cx, prep, n, false);
        EXPECT_EQ(b.planes.has_sharp, c.has_sharp) << c.name;
        EXPECT_EQ(b.planes.texture, c.texture != nullptr) << c.name;
        EXPECT_EQ(b.planes.sharp_off, c.offset) << c.name;
        if (c.bound) {
            EXPECT_EQ(b.texture, c.bound) << c.name;
            EXPECT_FALSE(b.joined) << c.name;
        } else {
            ASSERT_TRUE(b.joined) << c.name;
            EXPECT_EQ(b.texture, &*b.joined) << c.name;
            std::vector<float> both = t;
            both.insert(both.end(), s.begin(), s.end());
            EXPECT_EQ(cx.read<float>(*b.joined, 2 * n), both) << c.name;
        }
    }
}

TEST(GpuRenderDriverTest, FinishBandsHoldAbout4MiPixelsInMultiplesOf16Rows) {
    struct Case {
        std::uint32_t w, rows;
    };
    for (const Case c : {Case{1, 4'194'304}, Case{4096, 1024}, Case{300'000, 16}, Case{0, 4'194'304}, Case{5000, 832}})
        EXPECT_EQ(band_rows(c.w), c.rows) << c.w;
    // A picture one row high is one band.
    const auto& gpu = test::process_gpu();
    const auto src = test::shared(test::nikon(640, 1));
    const Counting counting;
    ASSERT_TRUE(drive(gpu, src, DevelopSettings{}, test::display_request(640, 1), nullptr).rendered);
    EXPECT_EQ(counting.of("finish"), 1u);
}

// Overlays of masks: one mask's plane copied on the device, a hidden mask evaluated on the
// CPU, every mask read back; all drawn by the pipeline's visualisation.
TEST(GpuRenderDriverTest, MaskOverlaysEqualTheCpuRender) {
    test::process_gpu();
    const auto src = test::shared(test::nikon(480, 320));
    DevelopSettings d;
    for (std::uint32_t k = 0; k < 3; ++k) {
        RadialShape r;
        r.center = {0.3 + 0.2 * k, 0.5};
        r.rx = r.ry = 0.2;
        r.feather = 50;
        MaskComponent c;
        c.shape = MaskShape{r};
        Mask m;
        m.id = k + 1;
        m.components = {c};
        m.adjust.exposure = 0.5;
        m.visible = k != 2;
        d.masks.push_back(m);
    }
    namespace vz = pipeline::visualize;
    const std::pair<const char*, vz::Overlay> overlays[] = {
        {"one mask", vz::Overlay{vz::SingleMask{{255, 0, 0}, 60, vz::MaskView::Color, 2}}},
        {"a hidden mask", vz::Overlay{vz::SingleMask{{255, 0, 0}, 60, vz::MaskView::Color, 3}}},
        {"every mask", vz::Overlay{vz::AllMasks{{0, 200, 0}, 50, vz::MaskView::Color}}},
    };
    for (const auto& [name, overlay] : overlays) {
        auto req = test::display_request(480, 320);
        req.overlay = overlay;
        pipeline::StageCache cache;
        const auto gpu = try_render(src, {}, test::handle(d), req, &cache);
        ASSERT_TRUE(gpu) << name << ": " << gpu.error().reason.value_or("declined");
        const auto cpu = pipeline::render(*src, {}, test::handle(d), req);
        test::expect_same_picture(gpu->image.get(), cpu.image.get(), name);
    }
}

// The requests whose picture the device cannot draw as the CPU does go to the CPU without a
// reason: the HDR range view with HDR output on, and a 3D LUT profile.
TEST(GpuRenderDriverTest, HdrRangeViewsAndLutProfilesAreDeclined) {
    test::process_gpu();
    const auto src = test::shared(test::nikon(320, 213));
    auto cube = pipeline::lut::Lut3d::parse_cube("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    ASSERT_TRUE(cube) << cube.error();
    const auto luts = std::make_shared<const pipeline::lut::LutSet>(pipeline::lut::LutSet{}.with("lut:test", *cube));
    struct Case {
        const char* name;
        bool hdr;
        bool range_view;
        const char* profile;
        bool rendered;
    };
    const Case cases[] = {
        {"HDR range view with HDR output", true, true, nullptr, false},
        {"HDR range view without HDR output", false, true, nullptr, true},
        {"HDR output without the view", true, false, nullptr, true},
        {"a LUT profile of the set", false, false, "lut:test", false},
        {"a LUT profile the set lacks", false, false, "lut:other", true},
    };
    for (const Case& c : cases) {
        DevelopSettings d;
        d.hdr().enabled = c.hdr;
        if (c.profile) d.profile.id = c.profile;
        auto req = test::display_request(320, 213);
        req.luts = luts;
        if (c.range_view) req.overlay = pipeline::visualize::Overlay{pipeline::visualize::HdrRange{}};
        const auto r = try_render(src, {}, test::handle(d), req, nullptr);
        EXPECT_EQ(r.has_value(), c.rendered) << c.name << ": " << (r ? "" : r.error().reason.value_or("declined"));
        if (!r) EXPECT_EQ(r.error(), Fallback{}) << c.name;
    }
}

}  // namespace
}  // namespace zorva::gpu::render
