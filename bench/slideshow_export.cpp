// A slideshow exported as AV1 video, beside ffmpeg encoding the very frames we push.
//
// 100 distinct 12 MP JPEGs (the demo scenes rendered once into a cache folder, each a little
// darker per round of the 24 scenes) as a 1920 × 1080 video: 4 s slides, 1 s fades, 30 fps,
// quality 75, speed 10. Ours is timed end to end, rendering included, in seconds per slide;
// the same run is then taken apart (render, blend, encode, write). The frames we push (each
// held slide once, each fade frame once) are saved as PNGs with their durations for ffmpeg's
// concat demuxer (-fps_mode vfr), which encodes them with librav1e (-speed 10 -qp 128) and
// libaom-av1 (-cpu-used 8 -crf 32 -b:v 0). Target: ours at most 1.5 × librav1e's seconds per
// slide. The PDF and JPEG exports of the same photos are timed too.
//
//   build/libs/engine/bench_slideshow_export
//   ZORVA_BENCH_CACHE=/some/folder ...      where the 100 JPEGs live (default: the temp folder)
//   ZORVA_BENCH_SLIDES=20 ...               fewer slides of ours (default 100)
//   ZORVA_BENCH_PEER_SLIDES=5 ...           slides whose frames ffmpeg encodes (default 5: the
//                                           PNGs of a slide take some 50 MB of disk)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/codecs/encode_png.h"
#include "zorva/codecs/video/av1_encoder.h"
#include "zorva/codecs/video/writer.h"
#include "zorva/engine/demo/demo.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/export/plan.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/slideshow/slide_jobs.h"

namespace fs = std::filesystem;
namespace ze = zorva::engine;
namespace zm = zorva::catalog::model;
namespace se = zorva::engine::slideshow_export;
using zorva::raster::Rgba8Image;

namespace {

// The exported parameters, the split run's encoder and writer, and the durations listed for ffmpeg
// share this rate, so a 1 s fade is 30 frames in each.
constexpr std::uint32_t FPS = 30;

// Unset gives the fallback. Text that is set but not a number parses as 0 and becomes 1, not the
// fallback, so callers can divide by the result.
std::size_t env_count(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    return v ? std::max<std::size_t>(std::strtoul(v, nullptr, 10), 1) : fallback;
}

// The steady clock doesn't jump when the system time is adjusted during a run of minutes.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The 100 JPEGs, kept between runs.
std::vector<fs::path> photos() {
    const char* given = std::getenv("ZORVA_BENCH_CACHE");
    const fs::path dir = given ? fs::path(given) : fs::temp_directory_path() / "zorva-bench-slideshow-cache";
    fs::create_directories(dir);
    std::vector<fs::path> out;
    // The demo session is loaded on the first call of a run, even when every JPEG is already
    // cached.
    ze::Session demo;
    ze::demo::load(demo);
    for (std::size_t i = 0; i < 100; ++i) {
        const fs::path path = dir / fmt::format("scene{:03}.jpg", i);
        // Listed before the existence check, so the result holds all 100 paths in order, whether a
        // file was found or has to be made.
        out.push_back(path);
        // A cached file is accepted by its name alone. After a change to the scenes, the size or
        // the dimming below, the folder must be emptied for the change to show.
        if (fs::exists(path)) continue;
        // The ids run from 1 to 24 and start over: i = 23 takes photo 24, i = 24 takes photo 1
        // again.
        const zm::PhotoId id{1 + i % 24};
        const double aspect = zorva::engine::SlideJobs{demo}.photo_aspect(id).value_or(1.5);
        // Width and height follow from w × h = 12e6 and w / h = aspect. With 1.5, w = sqrt(18e6) =
        // 4243 and h = 4243 / 1.5 = 2829, both rounded.
        const auto w = static_cast<std::uint64_t>(std::round(std::sqrt(12e6 * aspect)));
        const auto h = static_cast<std::uint64_t>(std::round(static_cast<double>(w) / aspect));
        auto job = zorva::engine::RenderJobs{demo}.for_export(id, w, h, zorva::pipeline::output::OutputSpace::Srgb,
                                   zorva::pipeline::OutputKind::Rgba8);
        if (!job) throw std::runtime_error(job.error().message());
        auto result = std::move(*job).run();
        if (!result.rendered) throw std::runtime_error(result.rendered.error().message);
        Rgba8Image image = result.rendered->image.get();
        // The integer division gives the round, 0 to 4, so the factor falls from 1.0 to 0.84 and
        // repeats of a scene differ. It never exceeds 1, so the casts back to 8 bits can't
        // overflow.
        const float dim = 1.0f - 0.04f * static_cast<float>(i / 24);
        for (auto& p : image.pixels()) {
            p.r = static_cast<std::uint8_t>(p.r * dim);
            p.g = static_cast<std::uint8_t>(p.g * dim);
            p.b = static_cast<std::uint8_t>(p.b * dim);
        }
        auto jpeg = se::encode_jpeg(image, 90);
        if (!jpeg) throw std::runtime_error(jpeg.error().message);
        // The temporary stream is closed at the end of this statement, so the file is flushed
        // before the next photo starts.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()),
                                                   static_cast<std::streamsize>(jpeg->size()));
    }
    return out;
}

// A session holding the first `count` JPEGs as its photos, with the benchmark's playback.
ze::Session library_of(std::size_t count) {
    // Built once, by whichever call comes first. That is why the benchmarks call library_of(0)
    // ahead of their timing loops: it fills the cache and returns a session without photos.
    static const std::vector<fs::path> files = photos();
    ze::Session session = ze::Session().with_fs();
    for (std::size_t i = 0; i < count && i < files.size(); ++i) {
        auto info = session.media.prober->call(files[i].string());
        if (!info) throw std::runtime_error(info.error().message);
        // Photo ids start at 1 in file order, matching the list that ids() puts into the export
        // parameters.
        auto p = zm::Photo::create(zm::PhotoId{i + 1}, zm::Source::file(files[i].string()),
                                   files[i].filename().string(), info->format, info->width, info->height,
                                   "2026-01-01T00:00:00");
        p.file_size = info->file_size;
        if (!session.library.catalog.apply(zorva::catalog::ops::AddPhoto{std::move(p)}))
            throw std::runtime_error("photo refused");
    }
    // With these values and 30 fps, a slide after the first has 30 fade frames, and the rest of
    // its 4 s is one held picture.
    auto& playback = session.library.prefs.slideshow_playback;
    playback.slide_duration = 4;
    playback.fade_duration = 1;
    return session;
}

// One folder per process, made on the first call and removed at the end of main. mkdtemp replaces
// the X's in place, so it needs a writable string.
fs::path scratch() {
    static const fs::path dir = [] {
        std::string templ = (fs::temp_directory_path() / "bench_slideshow_XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        return fs::path(templ);
    }();
    return dir;
}

// Gives [1, 2, 3] for n = 3. Starting from an explicit array makes n = 0 an empty list instead of
// null.
nlohmann::json ids(std::size_t n) {
    nlohmann::json out = nlohmann::json::array();
    for (std::size_t i = 1; i <= n; ++i) out.push_back(i);
    return out;
}

// Ours, end to end: the command's preparation and run.
double run_ours(const nlohmann::json& params, std::size_t slides) {
    // Probing the files and filling the catalog happen before the clock starts; only prepare and
    // run are measured.
    ze::Session session = library_of(slides);
    const auto t0 = std::chrono::steady_clock::now();
    auto prepared = se::prepare(session, params);
    if (!prepared) throw std::runtime_error(prepared.error().message);
    // Stays false: run takes a cancel flag, but the benchmark never cancels.
    std::atomic<bool> cancel{false};
    auto result = std::move(*prepared).run([](std::uint64_t, std::uint64_t, std::string_view) {}, cancel);
    if (!result) throw std::runtime_error(result.error().message);
    // Read before the output is deleted, so the clean-up isn't counted.
    const double s = seconds_since(t0);
    std::error_code ec;
    // remove_all handles a single file as well as a folder, so one call serves all three formats.
    // A failure to delete is ignored.
    fs::remove_all(params.at("path").get<std::string>(), ec);
    return s / static_cast<double>(slides);
}

// Used by both the end-to-end run and the split run, so the two prepare the same export.
nlohmann::json video_params(std::size_t slides) {
    return {{"format", "video"}, {"size", 1080}, {"quality", 75}, {"speed", 10}, {"fps", FPS},
            {"ids", ids(slides)}, {"path", (scratch() / "ours.mp4").string()}};
}

void BM_OursVideo(benchmark::State& state) {
    const std::size_t slides = env_count("ZORVA_BENCH_SLIDES", 100);
    library_of(0);  // the cache made outside the timing
    for (auto _ : state) state.counters["s_per_slide"] = run_ours(video_params(slides), slides);
    state.counters["slides"] = static_cast<double>(slides);
}
// One iteration is a whole export. Real time is used because the default, the main thread's CPU
// time, would miss work done on other threads.
BENCHMARK(BM_OursVideo)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Only format, ids and path are given here, so size and quality are left to the export command.
void BM_OursPdf(benchmark::State& state) {
    const std::size_t slides = env_count("ZORVA_BENCH_SLIDES", 100);
    library_of(0);
    for (auto _ : state)
        state.counters["s_per_slide"] = run_ours(
            {{"format", "pdf"}, {"ids", ids(slides)}, {"path", (scratch() / "ours.pdf").string()}}, slides);
}
BENCHMARK(BM_OursPdf)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OursJpeg(benchmark::State& state) {
    const std::size_t slides = env_count("ZORVA_BENCH_SLIDES", 100);
    library_of(0);
    for (auto _ : state)
        state.counters["s_per_slide"] =
            run_ours({{"format", "jpeg"}, {"ids", ids(slides)}, {"path", (scratch() / "jpegs").string()}}, slides);
}
BENCHMARK(BM_OursJpeg)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Seconds summed over the run while split_video works; the copy it returns is divided by the
// number of slides.
struct Split {
    double render = 0, blend = 0, encode = 0, write = 0;
};

// The video run taken apart with the same pieces; the frames of the first `saved` slides are
// kept as PNGs with their durations in an ffconcat list.
Split split_video(std::size_t slides, std::size_t saved, const fs::path& frames) {
    namespace video = zorva::codecs::video;
    ze::Session session = library_of(slides);
    auto prepared = se::prepare(session, video_params(slides));
    if (!prepared) throw std::runtime_error(prepared.error().message);
    // The size comes from the prepared plan. The rate, quality and speed repeat those in
    // video_params and must be changed together with them, or the split no longer describes the
    // timed export.
    auto encoder = video::Av1Encoder::create({static_cast<std::uint32_t>(prepared->width),
                                              static_cast<std::uint32_t>(prepared->height), FPS, 75, 10});
    // The file is built in memory, so the write share holds the container work without the disk.
    auto memory = std::make_unique<video::MemoryOutput>();
    auto writer = video::VideoWriter::create(std::move(memory), video::Container::Mp4,
                                             static_cast<std::uint32_t>(prepared->width),
                                             static_cast<std::uint32_t>(prepared->height), FPS);
    if (!encoder || !writer) throw std::runtime_error("encoder or writer");
    Split split;
    std::ofstream list;
    // With saved = 0 the list is never opened and save is never called, so the folder argument may
    // be empty.
    if (saved > 0) {
        fs::create_directories(frames);
        list.open(frames / "list.ffconcat");
        list << "ffconcat version 1.0\n";
    }
    std::size_t frame_files = 0;
    std::string last;
    // Writes one PNG and its list entry. The duration is periods / FPS: 1 period gives 0.033333
    // and 90 give 3.000000. Its calls lie outside the clocked stretches, so saving adds nothing to
    // the split.
    const auto save = [&](const Rgba8Image& image, std::uint64_t periods) {
        const std::string name = fmt::format("f{:05}.png", frame_files++);
        auto png = zorva::codecs::encode::encode_png(zorva::codecs::encode::EncodeImage::rgba8(image), {});
        std::ofstream(frames / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        list << "file '" << name << "'\nduration " << fmt::format("{:.6f}", static_cast<double>(periods) / FPS) << "\n";
        last = name;
    };
    // Passes encoded samples to the writer and counts the time as write. A push may yield no
    // samples, and then the loop does nothing.
    const auto hand_over = [&](std::expected<std::vector<video::Sample>, zorva::codecs::Error> samples) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const auto& s : *samples) {
            // The configuration is set before a sample is added, as soon as the encoder can supply
            // it.
            if (auto record = encoder->config_record()) writer->set_config(*record);
            (void)writer->add(s);
        }
        split.write += seconds_since(t0);
    };
    // Empty for the first slide, which therefore has no fade.
    std::optional<Rgba8Image> previous;
    double start = 0;
    for (std::size_t i = 0; i < prepared->slides.size(); ++i) {
        se::Slide& slide = prepared->slides[i];
        // Copied out first, because render below is called on the moved slide.
        const double duration = slide.duration, fade = slide.fade;
        auto t0 = std::chrono::steady_clock::now();
        auto image = std::move(slide).render(prepared->width, prepared->height);
        split.render += seconds_since(t0);
        if (!image) throw std::runtime_error(image.error().message);
        const std::uint64_t frames_shown = se::frames_of(start, duration, FPS);
        // The fade is capped at the frames the slide is shown, so the unsigned frames_shown -
        // fading further down can't wrap around.
        const std::uint64_t fading =
            previous ? std::min<std::uint64_t>(frames_shown, static_cast<std::uint64_t>(std::round(fade * FPS))) : 0;
        // Dividing by fading + 1 keeps both ends out: 30 fade frames get the weights 1/31 to
        // 30/31, so none merely repeats the old or the new slide.
        for (std::uint64_t k = 1; k <= fading; ++k) {
            t0 = std::chrono::steady_clock::now();
            const Rgba8Image frame = se::blend(*previous, *image, static_cast<float>(k) / static_cast<float>(fading + 1),
                                               std::nullopt);
            split.blend += seconds_since(t0);
            t0 = std::chrono::steady_clock::now();
            // The encoder takes pixels as 32-bit words, one per RGBA pixel. A fade frame lasts one
            // period.
            auto samples = encoder->push({reinterpret_cast<const std::uint32_t*>(frame.pixels().data()),
                                          frame.pixels().size()},
                                         1, false);
            split.encode += seconds_since(t0);
            hand_over(std::move(samples));
            if (i < saved) save(frame, 1);
        }
        t0 = std::chrono::steady_clock::now();
        // The held rest of the slide is a single push with a length: of 120 periods with 30
        // fading, it covers 90.
        auto samples = encoder->push({reinterpret_cast<const std::uint32_t*>(image->pixels().data()),
                                      image->pixels().size()},
                                     frames_shown - fading, true);
        split.encode += seconds_since(t0);
        hand_over(std::move(samples));
        if (i < saved) save(*image, frames_shown - fading);
        // Moved only after the push and the save, which still read the image. It becomes the
        // picture the next slide fades from.
        previous = std::move(*image);
        start += duration;
    }
    auto t0 = std::chrono::steady_clock::now();
    // Fetches the samples the encoder still holds. They must reach the writer before it is
    // finished, or the end of the video would be missing.
    auto rest = encoder->finish();
    split.encode += seconds_since(t0);
    hand_over(std::move(rest));
    t0 = std::chrono::steady_clock::now();
    (void)std::move(*writer).finish();
    split.write += seconds_since(t0);
    if (saved > 0) list << "file '" << last << "'\n";  // the concat demuxer's last duration needs a file after it
    const double n = static_cast<double>(slides);
    return {split.render / n, split.blend / n, split.encode / n, split.write / n};
}

void BM_OursVideoSplit(benchmark::State& state) {
    const std::size_t slides = env_count("ZORVA_BENCH_SLIDES", 100);
    library_of(0);
    for (auto _ : state) {
        // Saves no frames, so PNG encoding and disk writes don't disturb the measured run.
        const Split s = split_video(slides, 0, {});
        state.counters["render_s_per_slide"] = s.render;
        state.counters["blend_s_per_slide"] = s.blend;
        state.counters["encode_s_per_slide"] = s.encode;
        state.counters["write_s_per_slide"] = s.write;
    }
}
BENCHMARK(BM_OursVideoSplit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ffmpeg over our pushed frames of the first slides.
void ffmpeg_peer(benchmark::State& state, const std::string& codec) {
    const std::size_t slides = env_count("ZORVA_BENCH_PEER_SLIDES", 5);
    library_of(0);
    const fs::path frames = scratch() / "frames";
    // Run only for the PNGs and the list it leaves behind; its timings are dropped. Passing slides
    // twice saves every frame of the shortened show.
    split_video(slides, slides, frames);
    for (auto _ : state) {
        // Paths are quoted for the shell, while codec is inserted bare because it holds several
        // arguments. -safe 0 lifts the concat demuxer's file name restrictions, and -y overwrites
        // an earlier output without asking.
        const std::string command = "ffmpeg -nostdin -v error -f concat -safe 0 -i '" +
                                    (frames / "list.ffconcat").string() + "' -fps_mode vfr " + codec + " -y '" +
                                    (scratch() / "peer.mkv").string() + "'";
        // The time covers the whole ffmpeg process, including its start and the decoding of the
        // PNGs.
        const auto t0 = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double s = seconds_since(t0);
        if (status != 0) state.SkipWithError(("ffmpeg failed: " + command).c_str());
        state.counters["s_per_slide"] = s / static_cast<double>(slides);
    }
    std::error_code ec;
    // The frames are deleted after each peer, which frees the disk; the next one writes its own
    // set again.
    fs::remove_all(frames, ec);
    fs::remove(scratch() / "peer.mkv", ec);
    state.counters["slides"] = static_cast<double>(slides);
}

void BM_FfmpegLibrav1e(benchmark::State& state) { ffmpeg_peer(state, "-c:v librav1e -speed 10 -qp 128"); }
BENCHMARK(BM_FfmpegLibrav1e)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FfmpegLibaom(benchmark::State& state) { ffmpeg_peer(state, "-c:v libaom-av1 -cpu-used 8 -crf 32 -b:v 0"); }
BENCHMARK(BM_FfmpegLibaom)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the scratch folder can be removed once all
// benchmarks are done. The JPEG cache lies outside that folder and stays for the next run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
