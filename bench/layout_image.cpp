// The layout image's fit to the texture limit: an 8,000 × 8,000 RGBA picture (256 MB)
// brought down to 4,096 a side, each run in a child process of its own, so that its peak
// resident memory (VmHWM) is the run's alone:
//
//   banded        fit_within as the overlay's reader runs it (rows in bands)
//   whole_floats  the whole picture turned into floats first, then resized (for comparison)
//
// Counters: peak_MB above the child's memory before the picture was made, the picture's own
// size in the same run, their ratio, and the seconds of the fit. Target: banded under 2×.
//
//   build/libs/ui/bench_layout_image
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "zorva/raster/resample.h"
#include "zorva/ui/panels/layout/overlay.h"

namespace {

using namespace zorva;

constexpr std::size_t SIDE = 8000;
constexpr std::size_t LIMIT = 4096;

std::size_t status_bytes(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line))
        if (line.rfind(k, 0) == 0) return std::stoull(line.substr(k.size())) * 1024;
    return 0;
}

raster::Rgba8Image picture() {
    raster::PixelVec<raster::Rgba8> pixels(SIDE * SIDE);
    raster::par_rows(pixels, SIDE, [](std::size_t y, std::span<raster::Rgba8> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            const auto v = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xff);
            const bool clear = (x / 500 + y / 500) % 3 == 0;
            row[x] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(x >> 5), clear ? std::uint8_t{0} : v};
        }
    });
    return raster::Rgba8Image(SIDE, SIDE, std::move(pixels));
}

// The first form: four floats a pixel for the whole picture.
raster::Rgba8Image whole_floats(raster::Rgba8Image image) {
    auto floats = raster::Image<raster::Rgba>::from_fn(image.width(), image.height(), [&](std::size_t x, std::size_t y) {
        const raster::Rgba8 p = image.at(x, y);
        const float a = static_cast<float>(p.a) / 255.0f;
        return raster::Rgba{static_cast<float>(p.r) * a, static_cast<float>(p.g) * a, static_cast<float>(p.b) * a, a};
    });
    image = raster::Rgba8Image();
    const auto resized = raster::resize(floats, LIMIT, LIMIT, raster::ResampleFilter::Mitchell);
    floats = raster::Image<raster::Rgba>();
    return raster::Rgba8Image::from_fn(LIMIT, LIMIT, [&](std::size_t x, std::size_t y) {
        const raster::Rgba p = resized.at(x, y);
        const float a = std::clamp(p.a, 0.0f, 1.0f);
        const auto c = [&p, a](float v) {
            return a <= 0.0001f ? std::uint8_t{0}
                                : static_cast<std::uint8_t>(std::clamp(std::round(v / std::max(p.a, a)), 0.0f, 255.0f));
        };
        return raster::Rgba8{c(p.r), c(p.g), c(p.b), static_cast<std::uint8_t>(std::round(255.0f * a))};
    });
}

struct Figures {
    double peak = 0, own = 0, seconds = 0;
};

template <class Fit>
Figures in_child(Fit fit) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::size_t before = status_bytes("VmRSS");
        raster::Rgba8Image image = picture();
        Figures f;
        f.own = static_cast<double>(image.width() * image.height() * sizeof(raster::Rgba8));
        const auto t0 = std::chrono::steady_clock::now();
        const raster::Rgba8Image out = fit(std::move(image));
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (out.width() != LIMIT || out.height() != LIMIT) _exit(3);
        f.peak = static_cast<double>(status_bytes("VmHWM") - before);
        if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Figures f;
    const bool got = read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return f;
}

template <class Fit>
void measure(benchmark::State& state, Fit fit) {
    Figures f;
    for (auto _ : state) f = in_child(fit);
    state.counters["peak_MB"] = f.peak / 1e6;
    state.counters["picture_MB"] = f.own / 1e6;
    state.counters["peak_over_picture"] = f.peak / f.own;
    state.counters["fit_s"] = f.seconds;
}

void banded(benchmark::State& state) {
    measure(state, [](raster::Rgba8Image image) {
        auto out = ui::panels::layout_overlay::fit_within(std::move(image), LIMIT);
        if (!out) std::abort();
        return std::move(*out);
    });
}
BENCHMARK(banded)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void whole_floats_first(benchmark::State& state) { measure(state, whole_floats); }
BENCHMARK(whole_floats_first)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
