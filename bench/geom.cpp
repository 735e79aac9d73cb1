// Geometry on the hot paths: one crop-handle drag per pointer movement, four-point
// homographies inside RANSAC loops, and homography application once per warped pixel.

#include <benchmark/benchmark.h>

#include <array>

#include "zorva/geom/crop_drag.h"
#include "zorva/geom/homography.h"

using zorva::geom::Point;
using zorva::geom::crop::CropGeometry;
using zorva::geom::crop_drag::CropHandle;
using zorva::geom::crop_drag::drag_crop;
using zorva::geom::homography::Homography;

// An aspect-locked edge drag that has to slide: the costliest kind of drag.
static void BM_DragLockedEdgeStraightened(benchmark::State& state) {
    const CropGeometry start{{0.3, 0.1, 0.5, 0.35}, 10};
    for (auto _ : state) {
        auto r = drag_crop(start, CropHandle::Right, true, {0.5, 0.2}, {0.95, 0.2}, 4000, 3000, 0.8 * 4000 / 3000);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DragLockedEdgeStraightened);

static void BM_DragFreeCorner(benchmark::State& state) {
    const CropGeometry start{{0.25, 0.25, 0.75, 0.75}, 0};
    for (auto _ : state) {
        auto r = drag_crop(start, CropHandle::BottomRight, false, {0.75, 0.75}, {1.5, 1.5}, 4000, 3000, 0);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DragFreeCorner);

static void BM_FromQuads(benchmark::State& state) {
    const std::array<Point, 4> src{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    const std::array<Point, 4> dst{{{0.1, 0.05}, {2.1, -0.1}, {1.6, 1.2}, {0.4, 0.9}}};
    for (auto _ : state) benchmark::DoNotOptimize(Homography::from_quads(src, dst));
}
BENCHMARK(BM_FromQuads);

// One row of a 4000-pixel-wide warp.
static void BM_HomographyApplyRow(benchmark::State& state) {
    const Homography h = *Homography::from_quads({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                                                 {{{0.1, 0.05}, {2.1, -0.1}, {1.6, 1.2}, {0.4, 0.9}}});
    for (auto _ : state) {
        double sum = 0;
        for (int x = 0; x < 4000; ++x) sum += h.apply(x * 0.00025, 0.5).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}
BENCHMARK(BM_HomographyApplyRow);

BENCHMARK_MAIN();
