// Demosaicing a 24-megapixel (6000 x 4000) RGGB mosaic on all threads:
//   ahd        zorva's AHD (quality 2)
//   bilinear   zorva's bilinear (quality 0)
//   libraw_q3  LibRaw's AHD:      dcraw_emu -q 3 on the same mosaic written as a DNG
//   libraw_q0  LibRaw's bilinear: dcraw_emu -q 0
//   fresh_result  allocating a new 24 MP RGB image and writing it once (the floor of any of these)
// and zorva's AHD and bilinear on one thread for scale.
//
// dcraw_emu runs as a child process; its benchmark time is the wall time of the whole run (read,
// unpack, process, write a 16-bit PPM). With -timing it reports its steps; the counter process_s
// is its dcraw_process() step (scaling, interpolation, colour conversion), the figure to set
// beside ours; the difference between -q 3 and -q 0 is roughly its AHD's own share.
//
//   build-*/libs/raw/bench_demosaic --benchmark_min_time=1
//   ZORVA_BENCH_RETAIN_MEMORY=1 build-*/libs/raw/bench_demosaic   (steady state, see main)
//
// Counter MP/s: source megapixels per second (for dcraw_emu, per second of dcraw_process()).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "zorva/raw/demosaic.h"
#include "zorva/raw/demosaic_ahd.h"
#include "zorva/raw/demosaic_bilinear.h"

using namespace zorva::raw;

namespace {

constexpr std::uint32_t W = 6000, H = 4000;
constexpr double MEGAPIXELS = double(W) * double(H) / 1e6;

// A scene with smooth colour gradients, fine texture, hard edges and sensor-like noise,
// quantised to 16 bits so that the DNG and our floats hold the same mosaic.
std::vector<std::uint16_t> make_mosaic() {
    std::vector<std::uint16_t> raw(std::size_t(W) * H);
    std::minstd_rand rng(7);
    std::normal_distribution<float> noise(0.0f, 0.004f);
    const Cfa cfa = Cfa::bayer_static("RGGB");
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const float fx = float(x) / W, fy = float(y) / H;
            const float tex = 0.08f * std::sin(float(x) * 0.37f) * std::sin(float(y) * 0.23f);
            const bool block = ((x / 250) + (y / 180)) % 3 == 0;
            std::array<float, 3> rgb = {0.15f + 0.5f * fx + tex, 0.2f + 0.4f * fy + tex, 0.6f - 0.4f * fx * fy + tex};
            if (block) rgb = {rgb[0] * 0.4f, rgb[1] * 1.3f, rgb[2] * 0.7f};
            const std::uint8_t c = cfa.pattern[(y % 2) * 2 + x % 2];
            const float v = std::clamp(rgb[c] + noise(rng), 0.0f, 1.0f);
            raw[std::size_t(y) * W + x] = static_cast<std::uint16_t>(std::lround(v * 65535.0f));
        }
    }
    return raw;
}

// A minimal little-endian DNG: one IFD holding one uncompressed 16-bit CFA strip.
class DngWriter {
public:
    void add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> data) {
        entries_.push_back({tag, type, count, std::move(data)});
    }
    void shorts(std::uint16_t tag, std::vector<std::uint16_t> v) {
        std::vector<std::uint8_t> b;
        for (auto s : v) b.insert(b.end(), {std::uint8_t(s), std::uint8_t(s >> 8)});
        add(tag, 3, std::uint32_t(v.size()), b);
    }
    void longs(std::uint16_t tag, std::vector<std::uint32_t> v) {
        std::vector<std::uint8_t> b;
        for (auto l : v) b.insert(b.end(), {std::uint8_t(l), std::uint8_t(l >> 8), std::uint8_t(l >> 16), std::uint8_t(l >> 24)});
        add(tag, 4, std::uint32_t(v.size()), b);
    }
    void ascii(std::uint16_t tag, const std::string& s) {
        std::vector<std::uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        add(tag, 2, std::uint32_t(b.size()), b);
    }
    void rationals(std::uint16_t tag, std::uint16_t type, std::vector<std::int32_t> num, std::int32_t den) {
        std::vector<std::uint8_t> b;
        for (auto n : num) {
            for (std::uint32_t l : {std::uint32_t(n), std::uint32_t(den)})
                b.insert(b.end(), {std::uint8_t(l), std::uint8_t(l >> 8), std::uint8_t(l >> 16), std::uint8_t(l >> 24)});
        }
        add(tag, type, std::uint32_t(num.size()), b);
    }

    // Entries must have been added in ascending tag order; StripOffsets (273) is patched here.
    bool write(const std::string& path, const std::vector<std::uint16_t>& samples) {
        const std::uint32_t ifd_size = 2 + 12 * std::uint32_t(entries_.size()) + 4;
        std::uint32_t extra = 8 + ifd_size;
        std::vector<std::uint32_t> where(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].data.size() > 4) {
                where[i] = extra;
                extra += std::uint32_t((entries_[i].data.size() + 1) & ~std::size_t{1});
            }
        }
        const std::uint32_t strip = extra;
        for (auto& e : entries_) {
            if (e.tag == 273) e.data = {std::uint8_t(strip), std::uint8_t(strip >> 8), std::uint8_t(strip >> 16), std::uint8_t(strip >> 24)};
        }
        std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
        auto put16 = [&](std::uint32_t v) { out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
        auto put32 = [&](std::uint32_t v) { put16(v & 0xffff); put16(v >> 16); };
        put16(std::uint32_t(entries_.size()));
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const auto& e = entries_[i];
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            if (e.data.size() > 4) {
                put32(where[i]);
            } else {
                std::array<std::uint8_t, 4> v{};
                std::copy(e.data.begin(), e.data.end(), v.begin());
                out.insert(out.end(), v.begin(), v.end());
            }
        }
        put32(0);
        for (const auto& e : entries_) {
            if (e.data.size() <= 4) continue;
            out.insert(out.end(), e.data.begin(), e.data.end());
            if (e.data.size() % 2) out.push_back(0);
        }
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));  // host is little-endian
        return bool(f);
    }

private:
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::vector<std::uint8_t> data;
    };
    std::vector<Entry> entries_;
};

struct Fixture {
    Normalized mosaic;
    std::string dng;

    Fixture() {
        const std::vector<std::uint16_t> raw = make_mosaic();
        mosaic = Normalized{zorva::raster::PixelVec<float>(raw.size()), Cfa::bayer_static("RGGB"), W, H, 1};
        for (std::size_t i = 0; i < raw.size(); ++i) mosaic.samples[i] = float(raw[i]) / 65535.0f;

        dng = "/tmp/zorva_bench_demosaic_" + std::to_string(::getpid()) + ".dng";
        DngWriter d;
        d.longs(254, {0});
        d.longs(256, {W});
        d.longs(257, {H});
        d.shorts(258, {16});
        d.shorts(259, {1});
        d.shorts(262, {32803});
        d.ascii(271, "Kelvara");
        d.ascii(272, "Bench");
        d.longs(273, {0});
        d.shorts(277, {1});
        d.longs(278, {H});
        d.longs(279, {W * H * 2});
        d.shorts(284, {1});
        d.shorts(33421, {2, 2});
        d.add(33422, 1, 4, {0, 1, 1, 2});
        d.add(50706, 1, 4, {1, 4, 0, 0});
        d.ascii(50708, "Kelvara Bench");
        d.longs(50717, {65535});
        // XYZ -> camera: the sRGB primaries' inverse matrix, in ten-thousandths.
        d.rationals(50721, 10, {32406, -15372, -4986, -9689, 18758, 415, 557, -2040, 10570}, 10000);
        d.rationals(50728, 5, {1, 1, 1}, 1);
        d.shorts(50778, {21});
        if (!d.write(dng, raw)) dng.clear();
    }
    ~Fixture() {
        if (!dng.empty()) std::remove(dng.c_str());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void set_rate(benchmark::State& state) {
    state.counters["MP/s"] = benchmark::Counter(MEGAPIXELS * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ahd(benchmark::State& state) {
    const auto& n = fixture().mosaic;
    const demosaic::Mosaic m{n.samples, *n.cfa, n.width, n.height};
    for (auto _ : state) benchmark::DoNotOptimize(demosaic::ahd::ahd(m));
    set_rate(state);
}

void BM_bilinear(benchmark::State& state) {
    const auto& n = fixture().mosaic;
    const demosaic::Mosaic m{n.samples, *n.cfa, n.width, n.height};
    for (auto _ : state) benchmark::DoNotOptimize(demosaic::bilinear::bilinear(m));
    set_rate(state);
}

// The floor of any operation that returns a new 24 MP RGB image: allocating it and writing every
// pixel once in parallel rows. Without ZORVA_BENCH_RETAIN_MEMORY this is mostly first-touch
// page faults.
void BM_fresh_result(benchmark::State& state) {
    for (auto _ : state) {
        zorva::raster::PixelVec<zorva::raster::Rgb> out(std::size_t(W) * H);
        zorva::raster::par_rows(out, W, [](std::size_t, std::span<zorva::raster::Rgb> row) {
            for (auto& p : row) p = zorva::raster::Rgb{0.0f, 0.0f, 0.0f};
        });
        benchmark::DoNotOptimize(out.data());
    }
    set_rate(state);
}

void BM_ahd_one_thread(benchmark::State& state) {
    oneapi::tbb::task_arena one(1);
    one.execute([&] { BM_ahd(state); });
}

void BM_bilinear_one_thread(benchmark::State& state) {
    oneapi::tbb::task_arena one(1);
    one.execute([&] { BM_bilinear(state); });
}

// Runs dcraw_emu with -timing, its picture written to a scratch file, and returns the seconds of
// its dcraw_process() step (black and white scaling, the interpolation, colour conversion), 0
// when the report lacks it, or a negative value when the program failed.
double run_dcraw_emu(int quality) {
    const std::string out = fixture().dng + ".ppm";
    const std::string cmd = "dcraw_emu -timing -q " + std::to_string(quality) + " -4 -Z '" + out + "' '" +
                            fixture().dng + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1.0;
    char line[1024];
    double process_ms = 0.0;
    while (std::fgets(line, sizeof line, p)) {
        // "Timing: <file>/LibRaw::dcraw_process(): 2232.890 msec"
        const std::string s(line);
        const auto at = s.find("dcraw_process():");
        if (at != std::string::npos) process_ms = std::atof(s.c_str() + at + 16);
    }
    const int status = ::pclose(p);
    std::remove(out.c_str());
    return status == 0 ? process_ms / 1000.0 : -1.0;
}

void BM_libraw(benchmark::State& state) {
    if (fixture().dng.empty()) {
        state.SkipWithError("could not write the DNG");
        return;
    }
    double process = 0.0;
    for (auto _ : state) {
        const double s = run_dcraw_emu(int(state.range(0)));
        if (s < 0) {
            state.SkipWithError("dcraw_emu failed (Debian package libraw-bin)");
            return;
        }
        process += s;
    }
    const double per_run = process / double(state.iterations());
    state.counters["process_s"] = per_run;
    if (per_run > 0) state.counters["MP/s"] = MEGAPIXELS / per_run;
}

}  // namespace

BENCHMARK(BM_ahd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fresh_result)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_libraw)->Name("libraw_q3")->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_libraw)->Name("libraw_q0")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ahd_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bilinear_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // As in bench_raster: ZORVA_BENCH_RETAIN_MEMORY=1 keeps freed memory in the process, so that
    // the 288 MB result is not fresh pages (first-touch faults) on every iteration.
    if (const char* retain = std::getenv("ZORVA_BENCH_RETAIN_MEMORY"); retain && *retain && *retain != '0') {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, -1);
        benchmark::AddCustomContext("malloc", "retains freed memory (ZORVA_BENCH_RETAIN_MEMORY)");
    } else {
        benchmark::AddCustomContext("malloc", "glibc defaults (large blocks are fresh mmap pages)");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
