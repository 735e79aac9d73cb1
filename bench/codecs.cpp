// Benchmarks of zorva_codecs.
//
//   jpeg_decode/to_working    a 24-megapixel (6000 x 4000) 4:2:0 JPEG of quality 90, made at
//                             start from libjxl-testdata's flower photo with ImageMagick,
//                             decoded and converted (in place) to the linear Rec. 2020
//                             working image.
//   jpeg_decode/decoded_only  the same, to the Decoded image only.
//   djpeg                     libjpeg-turbo's own djpeg on the same file, to 8-bit RGB (PPM
//                             written to /dev/null), as a process: the reference.
//                             Target: jpeg_decode/to_working within 1.5x of djpeg.
//   jpeg_decode_cancel_latency the decode cancelled while it runs (see cancel_latency.h): the
//                             time from setting the flag to the decode's return, beside
//                             band_ms, the time of one band of 64 decoded rows (the piece the
//                             flag is read before).
//
//   build-*/bench_codecs --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cancel_latency.h"
#include "zorva/codecs/decode.h"

namespace {

// A fresh temporary folder, removed at exit.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string dir = (std::filesystem::temp_directory_path() / "zorva-bench-codecs-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        path = dir;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& jpeg_file() {
    static const TempFolder folder;
    static const std::filesystem::path file = [] {
        const std::filesystem::path out = folder.path / "24mp.jpg";
        const std::string cmd = "convert /usr/share/libjxl-testdata/jxl/flower/flower.png -resize '6000x4000!' "
                                "-attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 90 '" +
                                out.string() + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return out;
    }();
    return file;
}

const std::vector<std::uint8_t>& jpeg_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::ifstream f(jpeg_file(), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// `working`: also convert to the linear Rec. 2020 working image.
void jpeg_decode(benchmark::State& state, bool working) {
    const auto& bytes = jpeg_bytes();
    for (auto _ : state) {
        auto d = zorva::codecs::decode(bytes, zorva::codecs::DecodeOptions{});
        if (!d) {
            state.SkipWithError(d.error().message().c_str());
            break;
        }
        if (working) {
            auto w = std::move(*d).to_working();
            benchmark::DoNotOptimize(w);
        }
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK_CAPTURE(jpeg_decode, to_working, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(jpeg_decode, decoded_only, false)->Unit(benchmark::kMillisecond)->UseRealTime();

void jpeg_decode_cancel_latency(benchmark::State& state) {
    const auto& bytes = jpeg_bytes();
    const auto uncancelled = bench::shortest(3, [&] {
        auto d = zorva::codecs::decode(bytes, zorva::codecs::DecodeOptions{});
        benchmark::DoNotOptimize(d);
    });
    bench::cancel_latency(state, uncancelled, [&](const zorva::base::CancelFlag* cancel) {
        zorva::codecs::DecodeOptions options;
        options.cancel = cancel;
        const auto d = zorva::codecs::decode(bytes, options);
        return !d && d.error().kind() == zorva::base::ErrorKind::Cancelled;
    });
    state.counters["decode_ms"] = std::chrono::duration<double, std::milli>(uncancelled).count();
    state.counters["band_ms"] = std::chrono::duration<double, std::milli>(uncancelled).count() / (4000.0 / 64.0);
}
BENCHMARK(jpeg_decode_cancel_latency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(45);

void djpeg(benchmark::State& state) {
    const std::string cmd = "djpeg -pnm -outfile /dev/null '" + jpeg_file().string() + "'";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("djpeg failed (install libjpeg-turbo-progs)");
            break;
        }
    }
}
BENCHMARK(djpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
