// Benchmarks of zorva_raw.
//
//   ljpeg_decode  a 24-megapixel, 14-bit lossless JPEG stream of 2 components (3000 x 4000
//                 pixels, predictor 1, as DNG tiles of CFA data are stored), made by our
//                 encoder, decoded on one thread. Counter MB/s: compressed input per second.
//                 Target: at least 150 MB/s.
//
//   dng_*_normalized  a 24-megapixel (6000 x 4000) 14-bit CFA DNG, uncompressed (packed strips)
//                 or in lossless JPEG tiles of 256 x 256, decoded from its bytes in memory and
//                 normalised (zorva_raw::decode, then RawImage::normalized), on all threads.
//   libraw_unprocessed_raw_*, dcraw_emu_q0_*  LibRaw's unprocessed_raw (raw samples to a PGM)
//                 and dcraw_emu -q 0 (bilinear development to a PPM) on the same files, each
//                 run as a process: their times include reading the file and writing the output.
//
//   build-*/bench_raw --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "zorva/raw/ljpeg.h"
#include "zorva/raw/probe.h"
#include "zorva/tiff/writer.h"

namespace {

constexpr std::uint32_t kWidth = 3000, kHeight = 4000, kComponents = 2, kBits = 14;

// A Bayer-like mosaic: smooth light falling off to the corners, two channels at different
// levels, and sensor noise of a few DN.
const std::vector<std::uint8_t>& stream() {
    static const std::vector<std::uint8_t> s = [] {
        std::vector<std::uint16_t> samples(std::size_t{kWidth} * kHeight * kComponents);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 6.0);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                for (std::uint32_t c = 0; c < kComponents; ++c) {
                    const double dx = (x - kWidth / 2.0) / kWidth, dy = (y - kHeight / 2.0) / kHeight;
                    const double level = (c ? 5200.0 : 3100.0) * (1.0 - 0.8 * (dx * dx + dy * dy)) +
                                         900.0 * std::sin(x * 0.013) * std::cos(y * 0.009) + 1024.0;
                    const double v = std::clamp(level + noise(rng), 0.0, 16383.0);
                    samples[(std::size_t{y} * kWidth + x) * kComponents + c] = static_cast<std::uint16_t>(v);
                }
        return zorva::raw::ljpeg::encode(samples, kWidth, kHeight, kComponents, kBits, 1, 0);
    }();
    return s;
}

void ljpeg_decode(benchmark::State& state) {
    const auto& s = stream();
    const std::uint64_t limit = std::uint64_t{kWidth} * kHeight * kComponents;
    for (auto _ : state) {
        auto img = zorva::raw::ljpeg::decode(s, limit);
        if (!img) state.SkipWithError(img.error().message().c_str());
        benchmark::DoNotOptimize(img);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(s.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["input_MB"] = static_cast<double>(s.size()) / 1e6;
}
BENCHMARK(ljpeg_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 24-megapixel DNGs ----

constexpr std::uint32_t kDngWidth = 6000, kDngHeight = 4000, kTile = 256;

std::vector<std::uint16_t> mosaic14() {
    std::vector<std::uint16_t> s(std::size_t{kDngWidth} * kDngHeight);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (std::uint32_t y = 0; y < kDngHeight; ++y)
        for (std::uint32_t x = 0; x < kDngWidth; ++x) {
            const double level = ((x ^ y) & 1 ? 5200.0 : 3100.0) + 900.0 * std::sin(x * 0.013) * std::cos(y * 0.009) + 1024.0;
            s[std::size_t{y} * kDngWidth + x] = static_cast<std::uint16_t>(std::clamp(level + noise(rng), 0.0, 16383.0));
        }
    return s;
}

zorva::tiff::IfdBuilder dng_ifd() {
    using zorva::tiff::Value;
    zorva::tiff::IfdBuilder b;
    b.set(50706, Value::Byte{{1, 4, 0, 0}}).set(254, Value::Long{{0}});
    b.set(256, Value::Long{{kDngWidth}}).set(257, Value::Long{{kDngHeight}}).set(258, Value::Short{{14}});
    b.set(262, Value::Short{{32803}}).set(277, Value::Short{{1}});
    b.set(271, Value::Ascii{"Bench"}).set(272, Value::Ascii{"Camera"});
    b.set(33421, Value::Short{{2, 2}}).set(33422, Value::Byte{{0, 1, 1, 2}});
    b.set(50714, Value::Short{{512}}).set(50717, Value::Short{{16383}});
    return b;
}

std::vector<std::uint8_t> packed14(const std::vector<std::uint16_t>& s) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() * 14 / 8 + 1);
    std::uint64_t acc = 0;
    unsigned held = 0;
    for (const auto v : s) {
        acc = (acc << 14) | v;
        held += 14;
        while (held >= 8) held -= 8, out.push_back(static_cast<std::uint8_t>(acc >> held));
    }
    if (held) out.push_back(static_cast<std::uint8_t>(acc << (8 - held)));
    return out;  // 6000 x 14 bits is a whole number of bytes per row
}

struct DngFiles {
    std::filesystem::path dir;
    std::vector<std::uint8_t> uncompressed, ljpeg;
    std::filesystem::path uncompressed_path() const { return dir / "uncompressed14.dng"; }
    std::filesystem::path ljpeg_path() const { return dir / "ljpeg14.dng"; }
    ~DngFiles() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

void save(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const DngFiles& dng_files() {
    static DngFiles f;  // its folder goes at exit
    static const bool made = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "bench_raw_XXXXXX").string();
        f.dir = mkdtemp(templ.data());
        const auto s = mosaic14();
        const zorva::tiff::TiffWriter writer{};
        auto plain = dng_ifd();
        plain.set(259, zorva::tiff::Value::Short{{1}});
        plain.set_image(zorva::tiff::StripData{kDngHeight, {packed14(s)}});
        f.uncompressed = writer.write({plain}).value();
        zorva::tiff::TileData tiles{kTile, kTile, {}};
        std::vector<std::uint16_t> t(std::size_t{kTile} * kTile);
        for (std::uint32_t ty = 0; ty < kDngHeight; ty += kTile)
            for (std::uint32_t tx = 0; tx < kDngWidth; tx += kTile) {
                std::fill(t.begin(), t.end(), 0);
                for (std::uint32_t y = 0; y < kTile && ty + y < kDngHeight; ++y)
                    for (std::uint32_t x = 0; x < kTile && tx + x < kDngWidth; ++x)
                        t[y * kTile + x] = s[std::size_t{ty + y} * kDngWidth + tx + x];
                tiles.tiles.push_back(zorva::raw::ljpeg::encode(t, kTile, kTile, 1, 14, 1, 0));
            }
        auto lj = dng_ifd();
        lj.set(259, zorva::tiff::Value::Short{{7}});
        lj.set_image(std::move(tiles));
        f.ljpeg = writer.write({lj}).value();
        save(f.uncompressed_path(), f.uncompressed);
        save(f.ljpeg_path(), f.ljpeg);
        return true;
    }();
    (void)made;
    return f;
}

void decode_normalized(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
    for (auto _ : state) {
        auto img = zorva::raw::decode(bytes);
        if (!img) {
            state.SkipWithError(img.error().message().c_str());
            return;
        }
        auto n = img->normalized();
        if (!n) state.SkipWithError(n.error().message().c_str());
        benchmark::DoNotOptimize(n);
    }
    state.counters["MP/s"] = benchmark::Counter(kDngWidth * kDngHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void dng_uncompressed14_normalized(benchmark::State& state) { decode_normalized(state, dng_files().uncompressed); }
void dng_ljpeg14_normalized(benchmark::State& state) { decode_normalized(state, dng_files().ljpeg); }
BENCHMARK(dng_uncompressed14_normalized)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dng_ljpeg14_normalized)->Unit(benchmark::kMillisecond)->UseRealTime();

// One LibRaw sample program per iteration, timed from the outside.
void run_program(benchmark::State& state, const std::string& program, const std::string& args,
                 const std::filesystem::path& file) {
    if (!std::filesystem::exists("/usr/bin/" + program)) {
        state.SkipWithError((program + " missing: install libraw-bin").c_str());
        return;
    }
    const std::string cmd = "/usr/bin/" + program + " " + args + " '" + file.string() + "' > /dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

void libraw_unprocessed_raw_uncompressed14(benchmark::State& s) {
    run_program(s, "unprocessed_raw", "-q", dng_files().uncompressed_path());
}
void libraw_unprocessed_raw_ljpeg14(benchmark::State& s) { run_program(s, "unprocessed_raw", "-q", dng_files().ljpeg_path()); }
void dcraw_emu_q0_uncompressed14(benchmark::State& s) { run_program(s, "dcraw_emu", "-q 0 -Z -", dng_files().uncompressed_path()); }
void dcraw_emu_q0_ljpeg14(benchmark::State& s) { run_program(s, "dcraw_emu", "-q 0 -Z -", dng_files().ljpeg_path()); }
BENCHMARK(libraw_unprocessed_raw_uncompressed14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libraw_unprocessed_raw_ljpeg14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dcraw_emu_q0_uncompressed14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dcraw_emu_q0_ljpeg14)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
