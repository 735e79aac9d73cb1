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
//   libraw_*_in_process, libraw_*_helper  a 24-megapixel maker-format file decoded by LibRaw
//                 (libraw::decode: samples, levels, colour and our own metadata) in this process
//                 and through its helper process (zorva-rawd, warm: the first iteration starts it),
//                 in the same run: a CR2 holding the lossless JPEG stream above (6000 x 4000,
//                 14-bit) and an uncompressed 16-bit NEF of 6000 x 4000. Target: the helper at
//                 most 10% more wall time than the same decode in this process.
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

#include <cstring>

#include "dng24.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/libraw_adapter.h"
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
        return zorva::ljpeg::encode(samples, kWidth, kHeight, kComponents, kBits, 1, 0);
    }();
    return s;
}

void ljpeg_decode(benchmark::State& state) {
    const auto& s = stream();
    const std::uint64_t limit = std::uint64_t{kWidth} * kHeight * kComponents;
    for (auto _ : state) {
        auto img = zorva::ljpeg::decode(s, limit);
        if (!img) state.SkipWithError(img.error().message().c_str());
        benchmark::DoNotOptimize(img);
    }
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(s.size()) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
    state.counters["input_MB"] = static_cast<double>(s.size()) / 1e6;
}
BENCHMARK(ljpeg_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- 24-megapixel DNGs ----

using namespace bench::dng24;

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

// ---- 24-megapixel makers' files through LibRaw ----

zorva::tiff::IfdBuilder named(zorva::tiff::IfdBuilder b, const char* make, const char* model) {
    using zorva::tiff::Value;
    b.set(271, Value::Ascii{make}).set(272, Value::Ascii{model}).set(274, Value::Short{{1}});
    return b;
}

// CR2: "CR" after the TIFF header, IFD3 holding the raw image as one two-component lossless
// JPEG of half the image width (as Canon writes it), its offset repeated at byte 12.
std::vector<std::uint8_t> cr2_24mp() {
    using zorva::tiff::Value;
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0};
    zorva::tiff::IfdBuilder preview = named({}, "Canon", "Canon EOS 5D Mark II");
    preview.set(256, Value::Long{{kWidth * kComponents}}).set(257, Value::Long{{kHeight}}).set(259, Value::Short{{6}});
    zorva::tiff::IfdBuilder thumb;
    thumb.set(259, Value::Short{{6}});
    zorva::tiff::IfdBuilder rgb;
    rgb.set(256, Value::Long{{8}}).set(257, Value::Long{{6}}).set(258, Value::Short{{16, 16, 16}});
    rgb.set(259, Value::Short{{1}}).set(262, Value::Short{{2}}).set(277, Value::Short{{3}});
    rgb.set_image(zorva::tiff::StripData{6, {std::vector<std::uint8_t>(8 * 6 * 6, 1)}});
    zorva::tiff::IfdBuilder raw;
    raw.set(259, Value::Short{{6}});
    raw.set_image(zorva::tiff::StripData{kHeight, {stream()}});
    const zorva::tiff::TiffWriter w{};
    std::uint64_t link = 4;
    std::uint32_t pos = 0;
    for (const auto* b : {&preview, &thumb, &rgb, &raw}) {
        const auto written = w.write_ifd(out, *b, 0).value();
        pos = static_cast<std::uint32_t>(written.position);
        std::memcpy(out.data() + link, &pos, 4);
        link = written.next_field;
    }
    std::memcpy(out.data() + 12, &pos, 4);
    return out;
}

// NEF: a small RGB preview as IFD0, the raw image (16-bit, uncompressed) in its sub-IFD.
std::vector<std::uint8_t> nef_24mp() {
    using zorva::tiff::Value;
    const auto mosaic = mosaic14();
    zorva::tiff::IfdBuilder raw;
    raw.set(254, Value::Long{{0}}).set(256, Value::Long{{kDngWidth}}).set(257, Value::Long{{kDngHeight}});
    raw.set(258, Value::Short{{16}}).set(259, Value::Short{{1}}).set(262, Value::Short{{32803}});
    raw.set(277, Value::Short{{1}}).set(33421, Value::Short{{2, 2}}).set(33422, Value::Byte{{0, 1, 1, 2}});
    std::vector<std::uint8_t> strip(mosaic.size() * 2);
    std::memcpy(strip.data(), mosaic.data(), strip.size());
    raw.set_image(zorva::tiff::StripData{kDngHeight, {std::move(strip)}});
    zorva::tiff::IfdBuilder top = named({}, "NIKON CORPORATION", "NIKON D700");
    top.set(254, Value::Long{{1}}).set(256, Value::Long{{16}}).set(257, Value::Long{{12}});
    top.set(258, Value::Short{{8, 8, 8}}).set(259, Value::Short{{1}}).set(262, Value::Short{{2}});
    top.set(277, Value::Short{{3}});
    top.set_image(zorva::tiff::StripData{12, {std::vector<std::uint8_t>(16 * 12 * 3, 90)}});
    top.sub_ifds = {std::move(raw)};
    return zorva::tiff::TiffWriter{}.write({top}).value();
}

const std::vector<std::uint8_t>& cr2_file() {
    static const auto f = cr2_24mp();
    return f;
}
const std::vector<std::uint8_t>& nef_file() {
    static const auto f = nef_24mp();
    return f;
}

template <bool Helper>
void libraw_decode(benchmark::State& state, const std::vector<std::uint8_t>& file, zorva::raw::RawFormat format) {
    if (Helper) (void)zorva::raw::libraw::decode(file, true, format);  // a helper started and waiting
    for (auto _ : state) {
        auto img = Helper ? zorva::raw::libraw::decode(file, false, format)
                          : zorva::raw::libraw::decode_in_process(file, false, format);
        if (!img) {
            state.SkipWithError(img.error().message().c_str());
            return;
        }
        benchmark::DoNotOptimize(img);
    }
    state.counters["MP/s"] = benchmark::Counter(24.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

using zorva::raw::RawFormat;
void libraw_cr2_in_process(benchmark::State& s) { libraw_decode<false>(s, cr2_file(), RawFormat::Cr2); }
void libraw_cr2_helper(benchmark::State& s) { libraw_decode<true>(s, cr2_file(), RawFormat::Cr2); }
void libraw_nef_in_process(benchmark::State& s) { libraw_decode<false>(s, nef_file(), RawFormat::Nef); }
void libraw_nef_helper(benchmark::State& s) { libraw_decode<true>(s, nef_file(), RawFormat::Nef); }
BENCHMARK(libraw_cr2_in_process)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libraw_cr2_helper)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libraw_nef_in_process)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libraw_nef_helper)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
