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
//   jpeg_encode/ours_444_8_threads, ours_420_8_threads
//                             encode_jpeg at quality 90 of flower.png resampled to 6000 x 4000
//                             (24 MP, 8-bit RGB), 4:4:4 and 4:2:0, on 8 threads of the pool.
//   libjpeg_turbo_encode/optimized_444_1_thread, optimized_420_1_thread
//                             libjpeg-turbo in this process on the same pixels, quality 90 with
//                             optimised Huffman tables, on one thread: the reference.
//                             Target: ours at least 3x faster. Counters: cpu_ms (processor time
//                             of an encode on all threads, which a busy machine does not
//                             inflate), peak_MB (peak resident memory of an encode above what
//                             the process held before the first one: what the export's memory
//                             gate must allow), MB_out.
//
//   gain_map_jpeg/ours_444_8_threads, ours_420_8_threads
//                             the HDR gain-map JPEG of the same picture (compute at scale 2,
//                             one channel, then the gain-map JPEG with both encodes) from an
//                             SDR rendition and an HDR one with highlights lifted up to 3
//                             stops, quality 90, on 8 threads. Each iteration first encodes the
//                             primary alone (primary_ms); vs_primary is the ratio of the two
//                             medians. Target: vs_primary at most 1.3. cpu_vs_primary: the
//                             same ratio in processor time on all threads, which moves far
//                             less with the machine's load.
//   gain_map_jpeg/from_base_444_8_threads, from_base_420_8_threads
//                             the same file in one call from the primary's own bytes, their
//                             linear values by table, and the HDR rendition, as the export
//                             makes it: the map is worked out while the primary is coded.
//   gain_map_jpeg/map_ahead_444_8_threads, map_ahead_420_8_threads
//                             the same with the map computed once beforehand: the gain-map
//                             JPEG's assembly alone.
//   gain_map_compute/8_threads  compute alone (MB_out: the map's bytes).
//
//   yuv420/1920x1080          the RGB to 4:2:0 conversion of a 1080p frame (RGBA words) on the
//                             pool, beside memcpy/1920x1080_rgba, one copy of the same bytes.
//                             Target: yuv420 at most 3x the copy.
//   av1_push/1080p_speed_10_16_pictures
//                             a held slide and 15 pictures of a pan through Av1Encoder at speed
//                             10, finish included (ms_per_picture).
//   encode_avif/24mp_speed_8  encode_avif of the 24 MP picture at quality 90, speed 8.
//
//   build-*/bench_codecs --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>
#include <ctime>
#include <jpeglib.h>
#include <oneapi/tbb/task_arena.h>

#include "cancel_latency.h"
#include "zorva/codecs/decode.h"
#include "zorva/codecs/encode_jpeg.h"
#include "zorva/codecs/encode_avif.h"
#include "zorva/codecs/gainmap.h"
#include "zorva/codecs/video/av1_encoder.h"
#include "zorva/codecs/video/yuv.h"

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

// An eighth of the size, as a camera preview is read for a small proxy: ours (the entropy-coded
// data shared by the workers) beside libjpeg-turbo's scaled decode in this process.
void jpeg_decode_eighth(benchmark::State& state) {
    const auto& bytes = jpeg_bytes();
    zorva::codecs::DecodeOptions options;
    options.fit_within = std::pair{750u, 500u};
    for (auto _ : state) {
        auto d = zorva::codecs::decode(bytes, options);
        if (!d || d->width != 750) {
            state.SkipWithError("no eighth-size decode");
            break;
        }
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(jpeg_decode_eighth)->Unit(benchmark::kMillisecond)->UseRealTime();

void libjpeg_turbo_decode_eighth(benchmark::State& state) {
    const auto& bytes = jpeg_bytes();
    std::vector<unsigned char> out;
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&d, TRUE);
        d.scale_num = 1;
        d.scale_denom = 8;
        jpeg_start_decompress(&d);
        out.resize(std::size_t{d.output_width} * d.output_height * 3);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.data() + std::size_t{d.output_scanline} * d.output_width * 3;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(libjpeg_turbo_decode_eighth)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Encoding

// flower.png resampled to 6000 x 4000 (24 MP), 8-bit RGB.
struct Picture {
    std::vector<std::uint8_t> rgb;
    std::uint32_t width = 0, height = 0;
};

// flower.png resampled to width x height.
Picture resampled_flower(std::uint32_t width, std::uint32_t height) {
    const TempFolder folder;
    const std::filesystem::path out = folder.path / "picture.ppm";
    const std::string cmd = "convert /usr/share/libjxl-testdata/jxl/flower/flower.png -resize '" + std::to_string(width) + "x" +
                            std::to_string(height) + "!' -depth 8 '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream f(out, std::ios::binary);
    std::string magic;
    Picture p;
    int maxval = 0;
    f >> magic >> p.width >> p.height >> maxval;
    f.get();
    if (magic != "P6" || maxval != 255) std::abort();
    p.rgb.resize(std::size_t{p.width} * p.height * 3);
    f.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    if (!f) std::abort();
    return p;
}

const Picture& picture_24mp() {
    static const Picture pic = resampled_flower(6000, 4000);
    return pic;
}

// Resident memory (VmRSS) and its peak since the last reset (VmHWM), in bytes.
std::size_t status_bytes(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k = std::string(key) + ":";
    while (std::getline(f, line)) {
        if (line.rfind(k, 0) == 0) return std::stoull(line.substr(k.size())) * 1024;
    }
    return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Encodes of the picture, with the processor time they took on all threads and the peak
// resident memory above what the process held before the first one (buffers the encoder keeps
// for the next image count from then on).
template <class Encode>
void timed_encode(benchmark::State& state, Encode encode) {
    const Picture& p = picture_24mp();
    // The benchmark calls this several times; only the first call sees nothing kept yet.
    static const std::size_t before = status_bytes("VmRSS");
    std::size_t bytes = 0, peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        reset_peak();
        const double c0 = cpu_seconds();
        bytes = encode(p);
        cpu += cpu_seconds() - c0;
        peak = std::max(peak, status_bytes("VmHWM") - std::min(before, status_bytes("VmHWM")));
    }
    state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

// Ours, quality 90, on 8 threads of the pool.
void jpeg_encode(benchmark::State& state, std::uint8_t chroma) {
    oneapi::tbb::task_arena arena(8);
    timed_encode(state, [&](const Picture& p) {
        std::size_t n = 0;
        arena.execute([&] {
            const zorva::codecs::encode::EncodeImage image{zorva::codecs::encode::U8(p.rgb), p.width, p.height, 3};
            auto out = zorva::codecs::encode::encode_jpeg(image, 90, chroma, {});
            if (!out) std::abort();
            n = out->size();
        });
        return n;
    });
}
BENCHMARK_CAPTURE(jpeg_encode, ours_444_8_threads, 0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(jpeg_encode, ours_420_8_threads, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// libjpeg-turbo in this process, quality 90 with optimised Huffman tables, on one thread.
void libjpeg_turbo_encode(benchmark::State& state, int h_samp) {
    timed_encode(state, [&](const Picture& p) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = p.width;
        c.image_height = p.height;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        c.optimize_coding = TRUE;
        c.comp_info[0].h_samp_factor = h_samp;
        c.comp_info[0].v_samp_factor = h_samp;
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(p.rgb.data() + std::size_t{c.next_scanline} * p.width * 3);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::free(out);
        return static_cast<std::size_t>(size);
    });
}
BENCHMARK_CAPTURE(libjpeg_turbo_encode, optimized_444_1_thread, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(libjpeg_turbo_encode, optimized_420_1_thread, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The gain-map JPEG of the same picture: the SDR rendition as the base, and an HDR rendition
// with its highlights lifted by up to 3 stops; compute (scale 2, single channel, as the export
// asks) and the assembly with both encodes, on 8 threads of the pool. The renditions are made
// once, outside the timing.
struct Renditions {
    std::vector<float> sdr, hdr;
};

// The linear value of each sRGB byte.
const std::array<float, 256>& srgb_linear() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const float x = static_cast<float>(v) / 255.0f;
            t[v] = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    return table;
}

const Renditions& renditions_24mp() {
    static const Renditions r = [] {
        const Picture& p = picture_24mp();
        Renditions out;
        out.sdr.resize(p.rgb.size());
        out.hdr.resize(p.rgb.size());
        const std::array<float, 256>& linear = srgb_linear();
        for (std::size_t i = 0; i < p.rgb.size() / 3; ++i) {
            const float* s = &out.sdr[3 * i];
            for (std::size_t c = 0; c < 3; ++c) out.sdr[3 * i + c] = linear[p.rgb[3 * i + c]];
            const float y = 0.2126f * s[0] + 0.7152f * s[1] + 0.0722f * s[2];
            const float t = std::clamp((y - 0.25f) / 0.75f, 0.0f, 1.0f);
            const float lift = std::exp2(3.0f * t * t * (3 - 2 * t));
            for (std::size_t c = 0; c < 3; ++c) out.hdr[3 * i + c] = s[c] * lift;
        }
        return out;
    }();
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// How the gain-map file is made: compute then encode_jpeg from the two float renditions; the
// one call from the base's bytes and the HDR rendition, as the export makes it; or only
// encode_jpeg, of a map computed once beforehand.
enum class Made { Renditions, FromBase, MapAhead };

// Each iteration encodes the primary alone (encode_jpeg) and then the gain-map file, and times
// the latter; vs_primary is the ratio of their medians, both taken under the same load.
void gain_map_jpeg(benchmark::State& state, std::uint8_t chroma, Made made) {
    namespace gm = zorva::codecs::gainmap;
    namespace enc = zorva::codecs::encode;
    const Renditions& r = renditions_24mp();
    const Picture& p = picture_24mp();
    const std::array<float, 3> luma = {0.2126f, 0.7152f, 0.0722f};
    const auto ahead = gm::compute(r.sdr, r.hdr, p.width, p.height, luma, {});
    if (!ahead) std::abort();
    const enc::EncodeImage base{enc::U8(p.rgb), p.width, p.height, 3};
    oneapi::tbb::task_arena arena(8);
    std::vector<double> file_ms, primary_ms;
    std::size_t bytes = 0;
    double cpu = 0, primary_cpu = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        arena.execute([&] {
            const double p0 = cpu_seconds();
            const auto t0 = Clock::now();
            if (!enc::encode_jpeg(base, 90, chroma, {})) std::abort();
            const auto t1 = Clock::now();
            const double c0 = cpu_seconds();
            primary_cpu += c0 - p0;
            std::expected<std::vector<std::uint8_t>, zorva::codecs::Error> out;
            if (made == Made::FromBase) {
                out = gm::encode_jpeg(base, srgb_linear(), r.hdr, luma, {}, 90, chroma, {});
            } else if (made == Made::MapAhead) {
                out = gm::encode_jpeg(base, ahead->image, ahead->meta, 90, chroma, {});
            } else {
                const auto map = gm::compute(r.sdr, r.hdr, p.width, p.height, luma, {});
                if (!map) std::abort();
                out = gm::encode_jpeg(base, map->image, map->meta, 90, chroma, {});
            }
            if (!out) std::abort();
            const auto t2 = Clock::now();
            cpu += cpu_seconds() - c0;
            bytes = out->size();
            primary_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            file_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            state.SetIterationTime(file_ms.back() / 1e3);
        });
    }
    state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["primary_ms"] = median(primary_ms);
    state.counters["vs_primary"] = median(file_ms) / median(primary_ms);
    state.counters["cpu_vs_primary"] = cpu / primary_cpu;
}
BENCHMARK_CAPTURE(gain_map_jpeg, ours_444_8_threads, 0, Made::Renditions)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK_CAPTURE(gain_map_jpeg, ours_420_8_threads, 2, Made::Renditions)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK_CAPTURE(gain_map_jpeg, from_base_444_8_threads, 0, Made::FromBase)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK_CAPTURE(gain_map_jpeg, from_base_420_8_threads, 2, Made::FromBase)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK_CAPTURE(gain_map_jpeg, map_ahead_444_8_threads, 0, Made::MapAhead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK_CAPTURE(gain_map_jpeg, map_ahead_420_8_threads, 2, Made::MapAhead)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

// The map alone, the part the gain-map file adds besides the small map JPEG.
void gain_map_compute(benchmark::State& state) {
    const Renditions& r = renditions_24mp();
    oneapi::tbb::task_arena arena(8);
    timed_encode(state, [&](const Picture& p) {
        std::size_t n = 0;
        arena.execute([&] {
            const auto map = zorva::codecs::gainmap::compute(r.sdr, r.hdr, p.width, p.height, {0.2126f, 0.7152f, 0.0722f}, {});
            if (!map) std::abort();
            n = map->image.pixels.size();
        });
        return n;
    });
}
BENCHMARK(gain_map_compute)->Name("gain_map_compute/8_threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

// ---- AV1

// A 1080p video frame as the slideshow renders it: RGBA words, R in the lowest byte.
const std::vector<std::uint32_t>& frame_1080p() {
    static const std::vector<std::uint32_t> px = [] {
        const Picture p = resampled_flower(1920, 1080);
        std::vector<std::uint32_t> out(std::size_t{p.width} * p.height);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = p.rgb[3 * i] | (p.rgb[3 * i + 1] << 8) | (p.rgb[3 * i + 2] << 16) | 0xFF000000u;
        }
        return out;
    }();
    return px;
}

void yuv420(benchmark::State& state) {
    const auto& px = frame_1080p();
    for (auto _ : state) {
        auto planes = zorva::codecs::video::yuv420(px, 1920, 1080);
        if (!planes) std::abort();
        benchmark::DoNotOptimize(planes->y.data());
    }
}
BENCHMARK(yuv420)->Name("yuv420/1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// The peer of yuv420: copying the frame's bytes once.
void memcpy_frame(benchmark::State& state) {
    const auto& px = frame_1080p();
    std::vector<std::uint32_t> copy(px.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), px.data(), px.size() * 4);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_frame)->Name("memcpy/1920x1080_rgba")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

// A slideshow's second of 1080p at 30 fps: a slide held 15 frames, then 15 one-frame pictures
// of a pan, at speed 10 and quality 75; counters give the time per pushed picture.
void av1_push(benchmark::State& state) {
    const auto& px = frame_1080p();
    std::vector<std::uint32_t> moved(px.size());
    std::size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto encoder = zorva::codecs::video::Av1Encoder::create({1920, 1080, 30, 75, 10});
        if (!encoder) std::abort();
        bytes = 0;
        for (int i = 0; i < 16; ++i) {
            for (std::size_t k = 0; k < px.size(); ++k) moved[k] = px[(k + 4 * i) % px.size()];
            auto samples = encoder->push(moved, i == 0 ? 15 : 1, i == 0);
            if (!samples) std::abort();
            for (const auto& s : *samples) bytes += s.data.size();
        }
        auto rest = encoder->finish();
        if (!rest) std::abort();
        for (const auto& s : *rest) bytes += s.data.size();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["ms_per_picture"] = seconds * 1e3 / (16.0 * static_cast<double>(state.iterations()));
    state.counters["MB_out"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(av1_push)->Name("av1_push/1080p_speed_10_16_pictures")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// encode_avif of the 24 MP picture at quality 90 and speed 8 (10-bit 4:4:4), on the whole pool.
void avif_encode(benchmark::State& state) {
    timed_encode(state, [](const Picture& p) {
        const zorva::codecs::encode::EncodeImage image{zorva::codecs::encode::U8(p.rgb), p.width, p.height, 3};
        auto out = zorva::codecs::encode::encode_avif(image, 90, 8, {});
        if (!out) std::abort();
        return out->size();
    });
}
BENCHMARK(avif_encode)->Name("encode_avif/24mp_speed_8")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
