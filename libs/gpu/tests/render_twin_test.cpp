// Whole display renders: try_render on the device against the CPU's render_cached, both with a
// stage cache of their own, on two real photos at two sizes over a table of documents.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "render_fixture.h"
#include "same_picture.h"
#include "time_scale.h"
#include "zorva/gpu/render/stages.h"
#include "zorva/gpu/testing.h"
#include "zorva/pipeline/stage_cache.h"

namespace zorva::gpu {
namespace {

using namespace develop::settings;
using test::Photo;

// Bins of the two histograms differ by at most this share of the samples.
constexpr double HISTOGRAM_SHARE = 0.005;

struct Doc {
    std::string name;
    std::function<void(DevelopSettings&)> set;
    std::optional<pipeline::PixelWindow> window;
};

MaskComponent component(MaskShape shape, MaskOp op = MaskOp::Add) {
    MaskComponent c;
    c.shape = std::move(shape);
    c.op = op;
    return c;
}

Mask mask_of(std::uint32_t id, std::vector<MaskComponent> components, std::function<void(LocalAdjustments&)> adjust) {
    Mask m;
    m.id = id;
    m.components = std::move(components);
    adjust(m.adjust);
    return m;
}

// A mask of each kind the device draws, and one it leaves to the CPU's shape renderer
// (a brush with pressures).
void every_mask_kind(DevelopSettings& d) {
    LinearShape lin{{0.1, 0.2}, {0.6, 0.7}};
    RadialShape rad;
    rad.center = {0.6, 0.45};
    rad.rx = 0.25;
    rad.ry = 0.15;
    rad.angle = 20;
    rad.feather = 60;
    LuminanceRangeShape lum;
    lum.lo = 0.2;
    lum.hi = 0.6;
    lum.lo_feather = 0.1;
    lum.hi_feather = 0.2;
    ColorRangeShape col;
    col.samples = {{0.6, 0.04, 0.06}, {0.4, -0.02, -0.05}};
    col.refine = 40;
    BrushStroke stroke;
    stroke.points = {{0.2, 0.3}, {0.35, 0.4}, {0.5, 0.38}};
    stroke.size = 0.05;
    stroke.feather = 60;
    stroke.flow = 70;
    stroke.density = 90;
    BrushStroke edge = stroke;
    edge.points = {{0.55, 0.6}, {0.7, 0.65}};
    edge.auto_mask = true;
    BrushStroke pressed = stroke;
    pressed.points = {{0.3, 0.7}, {0.5, 0.75}};
    pressed.pressure = {0.3f, 1.0f};
    BrushShape brush;
    brush.strokes = {stroke, edge};
    BrushShape pressed_brush;
    pressed_brush.strokes = {pressed};
    d.masks.push_back(mask_of(1, {component(MaskShape{lin})}, [](LocalAdjustments& a) { a.exposure = 0.7; }));
    d.masks.push_back(mask_of(2, {component(MaskShape{rad}), component(MaskShape{lum}, MaskOp::Intersect)},
                              [](LocalAdjustments& a) {
                                  a.temp = 25;
                                  a.clarity = 30;
                                  a.shadows = 20;
                              }));
    d.masks.push_back(mask_of(3, {component(MaskShape{col})}, [](LocalAdjustments& a) { a.saturation = -40; }));
    d.masks.push_back(mask_of(4, {component(MaskShape{brush}), component(MaskShape{pressed_brush}, MaskOp::Subtract)},
                              [](LocalAdjustments& a) {
                                  a.dehaze = 30;
                                  a.noise = 30;
                                  a.color_hue = 200;
                                  a.color_sat = 40;
                              }));
}

std::vector<Doc> documents() {
    std::vector<Doc> out;
    out.push_back({"defaults", [](DevelopSettings&) {}});
    out.push_back({"white balance", [](DevelopSettings& d) {
                       d.wb.mode = WbMode::Custom;
                       d.wb.temp = 4800;
                       d.wb.tint = 12;
                   }});
    out.push_back({"light", [](DevelopSettings& d) { d.light = {0.6, 25, -45, 40, 15, -20}; }});
    out.push_back({"tone curve", [](DevelopSettings& d) {
                       d.curve.lights = 20;
                       d.curve.master = {{0, 0.03}, {0.45, 0.52}, {1, 0.96}};
                       d.curve.green = {{0, 0}, {0.5, 0.45}, {1, 1}};
                   }});
    out.push_back({"colour", [](DevelopSettings& d) {
                       d.color.vibrance = 35;
                       d.color.saturation = -15;
                   }});
    out.push_back({"mixer and point colour", [](DevelopSettings& d) {
                       d.mixer().orange = {-10, 25, 10};
                       d.mixer().blue = {20, -30, -15};
                       PointColor p;
                       p.hue = 60;
                       p.chroma = 0.08;
                       p.lum = 0.55;
                       p.hue_shift = 10;
                       p.sat_shift = 20;
                       p.variance = 20;
                       p.range = 70;
                       d.point_colors().push_back(p);
                   }});
    out.push_back({"grading and calibration", [](DevelopSettings& d) {
                       d.grading().shadows = {220, 25, -5};
                       d.grading().highlights = {40, 20, 5};
                       d.calibration().red_hue = 15;
                       d.calibration().shadows_tint = 20;
                   }});
    out.push_back({"black and white", [](DevelopSettings& d) {
                       d.treatment = Treatment::Bw;
                       d.bw_mix() = {20, 10, -20, 30, -10, 25, 0, -30};
                   }});
    out.push_back({"detail: sharpening and noise reduction", [](DevelopSettings& d) {
                       d.detail.sharpen_amount = 80;
                       d.detail.sharpen_radius = 1.6;
                       d.detail.sharpen_masking = 30;
                       d.detail.nr_luminance = 40;
                       d.detail.nr_contrast = 30;
                       d.detail.nr_color = 45;
                   }});
    // Sharpening of radius 1 blurs as much as texture does: one plane serves both.
    out.push_back({"texture and sharpening of one plane", [](DevelopSettings& d) {
                       d.effects.texture = 35;
                       d.detail.sharpen_amount = 70;
                   }});
    out.push_back({"texture and sharpening of two planes", [](DevelopSettings& d) {
                       d.effects.texture = 35;
                       d.detail.sharpen_amount = 70;
                       d.detail.sharpen_radius = 2.2;
                   }});
    out.push_back({"effects: clarity, texture, dehaze", [](DevelopSettings& d) {
                       d.effects.clarity = 35;
                       d.effects.texture = 25;
                       d.effects.dehaze = 30;
                   }});
    out.push_back({"vignette and grain", [](DevelopSettings& d) {
                       d.vignette().amount = -45;
                       d.vignette().midpoint = 35;
                       d.grain().amount = 35;
                       d.grain().size = 30;
                       d.grain().seed = 4;
                   }});
    out.push_back({"crop, straighten and a lens warp", [](DevelopSettings& d) {
                       d.crop.geometry.rect = {0.08, 0.1, 0.9, 0.88};
                       d.crop.geometry.angle = 3.5;
                       d.optics().distortion = 25;
                       d.optics().vignetting = 30;
                   }});
    out.push_back({"red eye", [](DevelopSettings& d) {
                       RedEye e;
                       e.center = {0.45, 0.4};
                       e.rx = 0.02;
                       e.ry = 0.015;
                       e.pupil_size = 50;
                       e.darken = 60;
                       d.red_eye().push_back(e);
                   }});
    out.push_back({"dehaze in a window", [](DevelopSettings& d) { d.effects.dehaze = 40; }, pipeline::PixelWindow{200, 120, 400, 300}});
    out.push_back({"masks of every kind", every_mask_kind});
    out.push_back({"a spot and defringe", [](DevelopSettings& d) {
                       Spot s;
                       s.mode = SpotMode::Heal;
                       s.points = {{0.4, 0.5}};
                       s.size = 0.03;
                       s.source_offset = geom::Point{0.1, 0.05};
                       d.spots.push_back(s);
                       d.optics().defringe_purple_amount = 8;
                   }});
    return out;
}

void expect_same_histogram(const raster::Histogram& gpu, const raster::Histogram& cpu, const std::string& what) {
    ASSERT_EQ(gpu.total, cpu.total) << what;
    const double most = HISTOGRAM_SHARE * cpu.total;
    const std::pair<const char*, const raster::Histogram::Bins*> channels[] = {
        {"red", &gpu.r}, {"green", &gpu.g}, {"blue", &gpu.b}};
    const raster::Histogram::Bins* theirs[] = {&cpu.r, &cpu.g, &cpu.b};
    for (int c = 0; c < 3; ++c) {
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < 256; ++i) {
            const double d = std::abs(double((*channels[c].second)[i]) - double((*theirs[c])[i]));
            if (d > worst) worst = d, at = i;
        }
        EXPECT_LE(worst, most) << what << ": " << channels[c].first << " bin " << at;
    }
}

class GpuRenderTwin : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {};

TEST_P(GpuRenderTwin, DisplayPicturesEqualTheCpuRender) {
    const auto [w, h] = GetParam();
    test::process_gpu();
    // The software device shares two cores with the other tests on a small machine, where the
    // masks' full-size render took longer than the product's minute for submitted work; what
    // is checked here is the picture, so the wait is longer (more so in a sanitized build), and
    // the product's again after.
    testing::set_waits(zorva_test::scaled(std::chrono::minutes(10)), zorva_test::scaled(std::chrono::seconds(10)));
    struct WaitsBack {
        ~WaitsBack() { testing::reset(); }
    } waits_back;
    for (const Photo& photo : test::twin_photos(2560, 1707)) {
        const pipeline::SourceInfo info;
        pipeline::StageCache gpu_cache, cpu_cache;
        for (const Doc& doc : documents()) {
            DevelopSettings d;
            d.orientation = photo.orientation;
            doc.set(d);
            auto request = test::display_request(w, h);
            request.window = doc.window;
            const std::string what = fmt::format("{} {}×{} / {}", photo.name, w, h, doc.name);
            const auto settings = test::handle(d);
            const auto gpu = try_render(photo.source, info, settings, request, &gpu_cache);
            ASSERT_TRUE(gpu) << what << ": " << gpu.error().reason.value_or("declined");
            const auto cpu = pipeline::render_cached(photo.source, info, settings, request, &cpu_cache);
            test::expect_same_picture(gpu->image.get(), cpu.image.get(), what);
            expect_same_histogram(gpu->histogram, cpu.histogram, what);
        }
    }
    EXPECT_EQ(last_fallback(), std::nullopt);
}

DevelopSettings settings_of(const Photo& photo, const Doc& doc) {
    DevelopSettings d;
    d.orientation = photo.orientation;
    doc.set(d);
    return d;
}

// A w × h display request, the document's window (for the full-size photo) shrunk k times.
pipeline::RenderRequest shrunk_request(const Doc& doc, std::uint32_t w, std::uint32_t h, std::uint32_t k) {
    auto request = test::display_request(w, h);
    if (doc.window)
        request.window = pipeline::PixelWindow{doc.window->x / k, doc.window->y / k, doc.window->width / k,
                                               doc.window->height / k};
    return request;
}

// The documents at a small size, each rendered with the finish pipelines of their own blocks
// (the steps they turn off compiled out) and with the full kernel, each way with a stage
// cache of its own: the same bytes. The finish test holds the steps one by one.
TEST(GpuFinishTest, TheTwinDocumentsGiveTheFullKernelsBytes) {
    test::process_gpu();
    struct FullBack {
        ~FullBack() { testing::run_full_kernels(false); }
    } full_back;
    for (const Photo& photo : test::twin_photos(320, 213)) {
        const pipeline::SourceInfo info;
        pipeline::StageCache own_cache, full_cache;
        for (const Doc& doc : documents()) {
            const DevelopSettings d = settings_of(photo, doc);
            const auto request = shrunk_request(doc, 160, 107, 8);
            const std::string what = fmt::format("{} / {}", photo.name, doc.name);
            const auto settings = test::handle(d);
            testing::run_full_kernels(false);
            const auto own = try_render(photo.source, info, settings, request, &own_cache);
            testing::run_full_kernels(true);
            const auto full = try_render(photo.source, info, settings, request, &full_cache);
            ASSERT_TRUE(own && full) << what;
            EXPECT_TRUE(test::words_of(own->image.get()) == test::words_of(full->image.get())) << what;
        }
    }
    EXPECT_EQ(last_fallback(), std::nullopt);
}

// The documents through the driver on the render's device, which reads the fetched inputs of
// every module through texel buffers, and on one that reads them from storage buffers as a
// GPU does, each with stages of its own: the same bytes.
TEST(GpuRenderDriverTest, TheTwinDocumentsGiveTheStorageReadsBytes) {
    const ctx::Gpu& texel = test::render_gpu();
    const ctx::Gpu& storage = test::storage_reads_gpu();
    ASSERT_TRUE(texel.texel_reads());
    ASSERT_FALSE(storage.texel_reads());
    for (const Photo& photo : test::twin_photos(640, 427)) {
        render::GpuStages texel_stages, storage_stages;
        for (const Doc& doc : documents()) {
            const DevelopSettings d = settings_of(photo, doc);
            const auto request = shrunk_request(doc, 320, 213, 4);
            const std::string what = fmt::format("{} / {}", photo.name, doc.name);
            const auto a = test::drive(texel, photo.source, d, request, &texel_stages);
            const auto b = test::drive(storage, photo.source, d, request, &storage_stages);
            ASSERT_TRUE(a.rendered && b.rendered) << what << ": " << (a.failure ? a.failure->message : "")
                                                  << (b.failure ? b.failure->message : "");
            EXPECT_TRUE(test::words_of(a.rendered->image.get()) == test::words_of(b.rendered->image.get())) << what;
            EXPECT_TRUE(a.rendered->histogram.r == b.rendered->histogram.r && a.rendered->histogram.g == b.rendered->histogram.g &&
                        a.rendered->histogram.b == b.rendered->histogram.b)
                << what << ": histograms";
        }
    }
}

std::string size_name(const ::testing::TestParamInfo<std::pair<std::uint32_t, std::uint32_t>>& info) {
    return fmt::format("{}x{}", info.param.first, info.param.second);
}

// Each size a suite of its own, so that ctest runs them side by side, each well within its
// ten minutes on two cores.
INSTANTIATE_TEST_SUITE_P(Sizes, GpuRenderTwin, ::testing::Values(std::pair{1280u, 853u}), size_name);
INSTANTIATE_TEST_SUITE_P(FullSize, GpuRenderTwin, ::testing::Values(std::pair{2560u, 1707u}), size_name);

}  // namespace
}  // namespace zorva::gpu
