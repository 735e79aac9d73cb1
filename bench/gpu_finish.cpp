// Masks and the finish stage of one display render at 2560 × 1707 with the pipeline
// benchmarks' busy settings (four radial masks, tone curves, colour grading, grain), on
// whatever Vulkan device the machine has (lavapipe here) beside the CPU's masks::evaluate and
// finish::finish on all cores, alternately in the same run. gpu_ms: the mask evaluation, the
// parameter block, the finish kernel and the read-back of the display bytes (the prepared
// planes are on the device already, as in a render); cpu_ms: evaluate then finish; ratio is
// gpu over cpu (medians of ROUNDS each). BrushMask: a brush mask of about 2800 dabs the
// same way, masks alone. Figures of a real GPU need real hardware.
//
//   build/libs/gpu/bench_gpu_finish

#include <benchmark/benchmark.h>

#include "gpu_bench.h"

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "busy_settings.h"
#include "zorva/gpu/ctx.h"
#include "zorva/gpu/params.h"
#include "zorva/gpu/passes.h"
#include "zorva/gpu/render/finish.h"
#include "zorva/gpu/render/masks.h"
#include "zorva/pipeline/finish/finish.h"
#include "zorva/pipeline/local/prepare.h"
#include "zorva/pipeline/masks/brush.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/plan.h"
#include "zorva/pipeline/source.h"

namespace {

namespace zc = zorva::gpu::ctx;
namespace zp = zorva::gpu::passes;
namespace zr = zorva::raster;
namespace pl = zorva::pipeline;
using zorva::develop::settings::DevelopSettings;

// Unsigned 32-bit, so the products that size buffers start from std::size_t{W}. W * H is 4,369,920
// pixels, and an RGB image holds three times as many floats.
constexpr std::uint32_t W = 2560, H = 1707;
constexpr int ROUNDS = 5;

const zc::Gpu& gpu() { return bench::render_gpu(); }

using bench::median;
using bench::since;

struct Scene {
    DevelopSettings settings = bench::busy();
    pl::SourceInfo source;
    pl::Plan plan;
    pl::Prepared prepared;
};

// Built on the first call and then shared by both benchmarks, which reach it before their rounds
// start, so preparing the planes is not part of either side's time. It is const: a benchmark that
// needs other masks or settings works on a copy.
const Scene& scene() {
    static const Scene s = [] {
        Scene sc;
        sc.source.raw = true;
        sc.source.as_shot_temp = 5200;
        sc.source.as_shot_tint = 4;
        // The waves keep each channel positive and below 1: red runs from 0.02 to 0.58, green from
        // 0.05 to 0.45, blue from 0.02 to 0.38. Pixel (0, 0), for example, is {0.3, 0.45, 0.2}.
        auto image = std::make_shared<const zr::RgbImage>(zr::RgbImage::from_fn(W, H, [](std::size_t x, std::size_t y) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            return zr::Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f), 0.25f + 0.2f * std::cos(fy / 50.0f),
                           0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f)};
        }));
        // The plan shares ownership of its own copy of the settings, so returning the Scene by
        // value leaves no pointer into the local one.
        sc.plan.settings = std::make_shared<const DevelopSettings>(sc.settings);
        sc.plan.frame = pl::geometry::Frame::with_lens(W, H, sc.settings, true, std::nullopt);
        sc.plan.render_width = W;
        sc.plan.render_height = H;
        sc.plan.scale = W;
        pl::local::Planes planes;
        // Comes last because it reads the settings and the finished plan. Its scale and airlight
        // go into the finish parameters later.
        sc.prepared = pl::local::prepare(image, sc.settings, sc.plan, false, planes, nullptr, W);
        return sc;
    }();
    return s;
}

zc::Buf upload(const zr::Plane& p) { return gpu().upload(std::span<const float>(p.pixels().data(), p.pixels().size())); }

void MasksAndFinish(benchmark::State& state) {
    const Scene& sc = scene();
    const pl::Prepared& pr = sc.prepared;
    const auto& g = gpu();
    // Views the pixels as a flat run of floats from the first pixel's r, which needs Rgb to be
    // three floats without padding. The count is therefore 3 × 4,369,920 = 13,109,760.
    const zc::Buf image = g.upload(std::span<const float>(&pr.image->pixels().data()->r, 3 * pr.image->pixels().size()));
    const zc::Buf log_l = upload(*pr.log_l), base = upload(*pr.base);
    // A plane the settings don't call for stays empty here and becomes a null pointer in
    // FinishInputs. The flags in planes must agree with the buffers that are really passed.
    std::optional<zc::Buf> clarity, texture;
    zorva::gpu::params::FinishPlanes planes;
    if (pr.clarity) clarity = upload(*pr.clarity), planes.clarity = true;
    // Texture and sharpening share one device buffer. If both point at the same plane, it is
    // uploaded once and both flags are set; with sharpening alone, its plane is uploaded and only
    // has_sharp is set; with texture alone, only the texture flag is set.
    if (pr.texture || pr.sharpen) {
        texture = upload(pr.texture ? *pr.texture : *pr.sharpen);
        planes.texture = pr.texture != nullptr;
        planes.has_sharp = pr.sharpen != nullptr && (pr.sharpen == pr.texture || !pr.texture);
    }
    // Two different planes don't fit the one shared buffer, so the run is marked with an error.
    if (pr.sharpen && pr.texture && pr.sharpen != pr.texture) state.SkipWithError("the busy settings' planes changed");
    const auto fp = pl::finish::FinishParams::make(sc.settings, sc.plan, sc.source, W, H, pl::output::OutputSpace::Srgb,
                                                   pr.scale, pr.airlight);
    bench::gpu_beside_cpu(
        state, ROUNDS,
        [&](zp::Cx& cx) {
            zorva::gpu::render::Host host;
            // The order matters: the parameter block needs the terms that the mask pass returns,
            // and the finish needs both the block and the mask planes. FinishInputs only borrows
            // addresses, so m and the buffers must outlive the finish call.
            const auto m = zorva::gpu::render::masks(cx, image, log_l, nullptr, sc.plan, host);
            const auto block = zorva::gpu::params::finish_block(fp, m.terms, planes);
            if (!block) state.SkipWithError(block.error().message.c_str());
            const zorva::gpu::render::FinishInputs in{&image, &log_l, &base, clarity ? &*clarity : nullptr,
                                                      texture ? &*texture : nullptr, nullptr,
                                                      m.planes ? &*m.planes : nullptr};
            const zc::Buf out = zorva::gpu::render::finish(cx, *block, in);
            // One four-byte word a pixel, 17,479,680 bytes in all. Having them in host memory
            // means the recorded passes have run.
            benchmark::DoNotOptimize(cx.read<float>(out, std::size_t{W} * H));
        },
        [&] {
            // The evaluated masks are stored in a copy because the scene is shared and const. They
            // must be in place before finish, which takes them from p.
            pl::Prepared p = pr;
            p.masks = pl::masks::evaluate(sc.settings.masks, sc.plan.frame, W, H, *pr.image, *pr.log_l, nullptr,
                                          static_cast<float>(sc.settings.light.exposure));
            benchmark::DoNotOptimize(pl::finish::finish(p, sc.settings, sc.plan, sc.source, pl::output::OutputSpace::Srgb,
                                                        std::nullopt, std::nullopt));
        });
}

// One brush mask of three strokes across the scene (about 2800 dabs in all, within what the
// device draws), beside masks::evaluate of the same mask.
void BrushMask(benchmark::State& state) {
    using namespace zorva::develop::settings;
    const Scene& sc = scene();
    const pl::Prepared& pr = sc.prepared;
    BrushShape brush;
    for (int k = 0; k < 3; ++k) {
        BrushStroke s;
        for (int i = 0; i <= 40; ++i) {
            // Dividing by 40.0 keeps the fraction, so 41 points run from x = 0.1 to 0.9. The wave
            // stays within 0.1 of its centre line, at y = 0.2, 0.45 or 0.7, so the points stay
            // between 0 and 1.
            const double t = i / 40.0;
            s.points.push_back({0.1 + 0.8 * t, 0.2 + 0.25 * k + 0.1 * std::sin(6.0 * t + k)});
        }
        // Each stroke has its own size, and the third is the one that erases, so both kinds of
        // stroke are measured.
        s.size = std::array{0.0025, 0.004, 0.006}[k];
        s.feather = 60;
        s.flow = 70;
        s.density = 90;
        s.erase = k == 2;
        brush.strokes.push_back(s);
    }
    MaskComponent c;
    c.shape = MaskShape{brush};
    Mask m;
    m.id = 1;
    m.components.push_back(c);
    m.adjust.exposure = 0.5;
    DevelopSettings d = sc.settings;
    // Replaces the busy settings' masks, so only the brush is evaluated.
    d.masks = {m};
    pl::Plan plan = sc.plan;
    // The device's mask pass gets its masks through the plan, the CPU's evaluate from d.masks.
    // With the scene's old settings left in the plan, the two sides would work on different masks.
    plan.settings = std::make_shared<const DevelopSettings>(d);
    std::size_t dabs = 0;
    for (const auto& s : brush.strokes) dabs += pl::masks::brush_dabs(s, plan.frame, W, H).dabs.size();
    // Counted for this frame and render size before anything is timed, since a mask above the
    // device's limit would not give the comparison wanted here.
    if (dabs > zorva::gpu::render::MAX_DEVICE_DABS) state.SkipWithError("the strokes have more dabs than the device draws");
    state.counters["dabs"] = static_cast<double>(dabs);
    const auto& g = gpu();
    const zc::Buf image = g.upload(std::span<const float>(&pr.image->pixels().data()->r, 3 * pr.image->pixels().size()));
    const zc::Buf log_l = upload(*pr.log_l);
    bench::gpu_beside_cpu(
        state, ROUNDS,
        [&](zp::Cx& cx) {
            zorva::gpu::render::Host host;
            const auto planes = zorva::gpu::render::masks(cx, image, log_l, nullptr, plan, host);
            if (planes.planes) benchmark::DoNotOptimize(cx.read<float>(*planes.planes, std::size_t{W} * H));
        },
        [&] {
            benchmark::DoNotOptimize(pl::masks::evaluate(d.masks, plan.frame, W, H, *pr.image, *pr.log_l, nullptr,
                                                         static_cast<float>(d.light.exposure)));
        });
}

}  // namespace

// One iteration is enough, since gpu_beside_cpu is told to do ROUNDS of both sides itself.
BENCHMARK(MasksAndFinish)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BrushMask)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
