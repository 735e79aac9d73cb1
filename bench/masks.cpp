// Mask rendering at 2560 × 1707.
//
//   fresh_plane         a new plane filled with one value: the floor of every shape, which
//                       returns a new plane
//   linear, radial      one gradient plane each
//   color_range         16 samples, on a varied picture
//   brush               40 strokes of 150 points at 3 % of the long edge
//   refine              the edge refinement of one mask at refine 100: the cross guided
//                       filter at 4 % of the long edge
//   dense_brush         200 strokes of 500 points at 3 % of the long edge, within the
//                       render's brush budget
//   crafted_brush       60 strokes of 20,000 points at half the long edge: stopped by the budget
//
// Counters: ms, the best run; x_memcpy, that time over the best of a parallel memcpy of one
// plane (W × H f32) run right after each run of the operation. Best runs, because other work
// on a shared machine only ever adds time. Each on all threads (wall time) and on one thread
// (its CPU time, which other programs do not inflate). Target: linear and radial within 3×
// of the memcpy.
//
//   build/libs/pipeline/bench_masks --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "zorva/develop/document.h"
#include "zorva/pipeline/local/filters.h"
#include "zorva/pipeline/masks/evaluate.h"
#include "zorva/pipeline/masks/shapes.h"

#include "timing.h"

using namespace zorva::pipeline::masks;
using namespace zorva::develop::settings;
using zorva::raster::Plane;
using zorva::raster::Rgb;
using zorva::raster::RgbImage;

namespace {

constexpr std::uint32_t W = 2560, H = 1707;

struct Scene {
    Frame frame = Frame::with_lens(W, H, DevelopSettings{}, true, std::nullopt);
    RgbImage image = RgbImage::from_fn(W, H, [](std::size_t x, std::size_t y) {
        const float fx = static_cast<float>(x), fy = static_cast<float>(y);
        return Rgb{0.3f + 0.28f * std::sin(fx / 70.0f + fy / 110.0f), 0.25f + 0.2f * std::cos(fy / 50.0f),
                   0.2f + 0.18f * std::sin(fx / 40.0f - fy / 90.0f)};
    });
    Plane log_l = image.map([](const Rgb& c) {
        return std::log2(std::fmax(0.2627f * c.r + 0.678f * c.g + 0.0593f * c.b, 1e-7f) / 0.18f);
    });
};

const Scene& scene() {
    static const Scene s;
    return s;
}

constexpr std::size_t PLANE_BYTES = std::size_t{W} * H * sizeof(float);

// Timed against a parallel memcpy of one plane (the copy reads and writes the plane once).
template <class Op>
void timed(benchmark::State& state, Op op) {
    bench::timed(state, "2560 x 1707,", PLANE_BYTES, PLANE_BYTES, op);
}

void shape(benchmark::State& state, const MaskShape& s) {
    const Scene& sc = scene();
    timed(state, [&] {
        const Plane p = shape_alpha(s, sc.frame, W, H, sc.image, sc.log_l, nullptr, 0.3f);
        benchmark::DoNotOptimize(p.pixels().data());
    });
}

// Strokes wandering over the picture, a point every fifth of the radius.
std::vector<BrushStroke> wandering(std::size_t strokes, std::size_t points, double size, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1), turn(-0.4, 0.4);
    std::vector<BrushStroke> out;
    const double aspect = static_cast<double>(W) / H;
    for (std::size_t s = 0; s < strokes; ++s) {
        BrushStroke b;
        b.size = size;
        zorva::geom::Point p{u(rng), u(rng)};
        double heading = u(rng) * 6.283;
        for (std::size_t i = 0; i < points; ++i) {
            b.points.push_back(p);
            heading += turn(rng);
            p = {p.x + std::cos(heading) * size / 5, p.y + std::sin(heading) * size / 5 * aspect};
            if (p.x < 0 || p.x > 1) heading = 3.14159 - heading;
            if (p.y < 0 || p.y > 1) heading = -heading;
            p = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
        }
        out.push_back(std::move(b));
    }
    return out;
}

void BM_Linear(benchmark::State& state) { shape(state, {LinearShape{{0.2, 0.3}, {0.8, 0.7}}}); }

void BM_Radial(benchmark::State& state) {
    RadialShape r;
    r.center = {0.45, 0.55};
    r.rx = 0.3;
    r.ry = 0.2;
    r.angle = 20;
    r.feather = 50;
    shape(state, {r});
}

void BM_ColorRange(benchmark::State& state) {
    ColorRangeShape c;
    c.refine = 50;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> l(0.5, 0.8), ab(-0.05, 0.05);
    for (int i = 0; i < 16; ++i) c.samples.push_back({l(rng), ab(rng), ab(rng)});
    shape(state, {c});
}

void BM_Brush(benchmark::State& state, std::size_t strokes, std::size_t points, double size) {
    shape(state, {BrushShape{wandering(strokes, points, size, 11)}});
}

void BM_Refine(benchmark::State& state) {
    const Scene& sc = scene();
    RadialShape r;
    r.center = {0.5, 0.5};
    r.rx = r.ry = 0.25;
    const Plane a = radial_alpha(r, sc.frame, W, H);
    timed(state, [&] {
        Plane refined = zorva::pipeline::local::guided_cross(sc.log_l, a, static_cast<float>(W) * 0.04f, 0.02f);
        benchmark::DoNotOptimize(refined.pixels().data());
    });
}

// The floor of every shape: a fresh plane (its pages faulted in and written once).
void BM_FreshPlane(benchmark::State& state) {
    timed(state, [&] {
        Plane p = Plane::filled(W, H, 0.5f);
        benchmark::DoNotOptimize(p.pixels().data());
    });
}

}  // namespace

#define MASK_BENCH(b) b->ArgName("one")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond)
MASK_BENCH(BENCHMARK(BM_FreshPlane));
MASK_BENCH(BENCHMARK(BM_Linear));
MASK_BENCH(BENCHMARK(BM_Radial));
MASK_BENCH(BENCHMARK(BM_ColorRange));
MASK_BENCH(BENCHMARK_CAPTURE(BM_Brush, forty_strokes, 40, 150, 0.03));
MASK_BENCH(BENCHMARK(BM_Refine));
MASK_BENCH(BENCHMARK_CAPTURE(BM_Brush, dense_brush, 200, 500, 0.03))->Iterations(3);
MASK_BENCH(BENCHMARK_CAPTURE(BM_Brush, crafted_brush, 60, 20'000, 0.5))->Iterations(3);

BENCHMARK_MAIN();
