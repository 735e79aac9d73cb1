// Making one photo's denoised picture.

#include "zorva/engine/denoise/make.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "worker_pool.h"
#include "zorva/base/large_pages_scope.h"
#include "zorva/denoise_core/product/product.h"
#include "zorva/denoise_core/run/run.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/making.h"
#include "zorva/engine/denoise/network.h"
#include "zorva/engine/files/read.h"
#include "zorva/engine/session/memory.h"
#include "zorva/raw/probe.h"

namespace zorva::engine::denoise {

namespace {

using Clock = std::chrono::steady_clock;
namespace run = denoise_core::run;

// Makes one raw photo's denoised picture and saves it at the job's product path. make_product
// claims that path, returns early when the file there is already current, then decodes the mosaic,
// gets the model, runs the tiles on a worker pool and writes the result. Decoding and running each
// wait for a permit from the shared memory gate, sized by the estimates made here. Cancellation is
// checked between stages and also lent to the run, and failures come back as a MakeError that
// keeps unsupported, failed and cancelled apart.
constexpr std::uint64_t MAX_U64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t MAX_LANES = 4;
constexpr std::size_t STACK_BYTES = std::size_t{16} << 20;
constexpr float HIGHLIGHT_CLIP = 0.99f;
constexpr const char* NOT_BAYER =
    "only Bayer raw files can be denoised (this one has another sensor layout or is already demosaiced)";

// Saturates at MAX_U64, because a wrapped product would ask the memory gate for far too little.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? MAX_U64 : product;
}

std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a > MAX_U64 - b ? MAX_U64 : a + b; }

long long ms_between(Clock::time_point from, Clock::time_point to) {
    return std::llround(std::chrono::duration<double, std::milli>(to - from).count());
}

bool cancelled(const JobProgress* progress) { return progress != nullptr && progress->cancel.load(); }

// The source file's bytes, read through the media cache's hook when there is one.
struct SourceBytes {
    // Only one of the two buffers is filled. from_hook tells which, so an empty answer from the
    // hook still counts as the hook's.
    std::string hooked;
    std::vector<std::uint8_t> read;
    bool from_hook = false;

    std::span<const std::uint8_t> view() const {
        if (!from_hook) return read;
        return {reinterpret_cast<const std::uint8_t*>(hooked.data()), hooked.size()};
    }
    void release() {
        // Swapping with an empty temporary gives the capacity back, which clear() would keep.
        // Spans taken from view() earlier are invalid afterwards.
        std::string().swap(hooked);
        std::vector<std::uint8_t>().swap(read);
    }
};

std::expected<SourceBytes, MakeError> read_source(const JobSpec& job) {
    SourceBytes bytes;
    if (job.reader && *job.reader) {
        auto got = (*job.reader)(job.source);
        if (!got) return std::unexpected(MakeError::failed(got.error().message, got.error().kind));
        bytes.hooked = std::move(*got);
        bytes.from_hook = true;
        return bytes;
    }
    // Only a regular file, read within its size: a FIFO named like a raw file would hold the
    // job past any cancel.
    auto got = files::read_photo(job.source);
    if (got) {
        bytes.read = std::move(*got);
    } else if (got.error().message != files::EMPTY_FILE) {
        // An empty file goes on to the probe, which finds no raw file in it.
        return std::unexpected(MakeError::failed(got.error().message, got.error().kind));
    }
    return bytes;
}

// The mosaic scaled to 0..1 with its layout.
struct Mosaic {
    raster::PixelVec<float> samples;
    std::size_t width = 0, height = 0;
    denoise_core::bayer::Layout layout;
};

// Sorts problems into two groups: bytes that are no raw file, or a layout that is not Bayer, are
// unsupported, while other decoding errors are failures that keep their kind.
std::expected<Mosaic, MakeError> decode_mosaic(std::span<const std::uint8_t> bytes) {
    if (!raw::probe(bytes)) return std::unexpected(MakeError::unsupported("not a raw file"));
    auto image = raw::decode(bytes);
    if (!image) {
        if (image.error().reason() == raw::RawError::Kind::Unsupported)
            return std::unexpected(MakeError::unsupported(image.error().detail()));
        return std::unexpected(MakeError::failed(image.error().message(), image.error().kind()));
    }
    if (image->samples_per_pixel != 1 || !image->cfa || !image->cfa->is_bayer())
        return std::unexpected(MakeError::unsupported(NOT_BAYER));
    auto normalized = image->normalized();
    if (!normalized) return std::unexpected(MakeError::failed(normalized.error().message(), normalized.error().kind()));
    std::optional<denoise_core::bayer::Layout> layout;
    // The layout comes from the normalized image, so it belongs to the samples and size returned
    // with it.
    if (normalized->cfa) layout = layout_of(*normalized->cfa);
    if (!layout) return std::unexpected(MakeError::unsupported("the colour filter layout is not a Bayer pattern"));
    return Mosaic{std::move(normalized->samples), normalized->width, normalized->height, *layout};
}

// Tiles in flight: what the job asks for, as many as the gate's limit holds, at most four.
std::uint64_t lanes_for(std::uint32_t threads, std::uint64_t per_tile) {
    // With 8 threads, a gate limit of 3 GiB and 1 GiB per tile, fit is 3 and three lanes run. A
    // tile larger than the whole limit still gets one lane, and a per_tile of 0 is raised to 1 to
    // keep the division defined.
    if (threads == 0) return 1;
    const std::uint64_t limit = memory::work_gate().usage().second;
    const std::uint64_t fit = std::max<std::uint64_t>(limit / std::max<std::uint64_t>(per_tile, 1), 1);
    return std::min({std::uint64_t{threads}, fit, MAX_LANES});
}

}  // namespace

std::expected<bool, MakeError> make_product(const JobSpec& job, JobProgress* progress) {
    // Taken first and given back last, so a worker waiting for the path finds the file current.
    const Slot claim = Slot::take(job.product);
    // Asked only once the path is claimed: a worker that waited for another maker finds that
    // maker's file here and returns false, while true means this call wrote the picture.
    if (denoise_core::product::is_current(job.product, job.key)) return false;
    const auto started = Clock::now();
    if (cancelled(progress)) return std::unexpected(MakeError::cancelled());

    Mosaic mosaic;
    {
        auto bytes = read_source(job);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        // Four times the file's size stands for the decoding memory, so a 30 MB file asks for 120
        // MB. The permit ends with this block, before the larger one for the run is requested, so
        // the job never waits at the gate while holding a permit.
        const memory::Permit decoding = memory::work_gate().acquire(times(4, bytes->view().size()));
        auto decoded = decode_mosaic(bytes->view());
        // The mosaic owns its samples, so the file's bytes can go as soon as decoding returns,
        // whether it succeeded or not.
        bytes->release();
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        mosaic = std::move(*decoded);
    }
    if (cancelled(progress)) return std::unexpected(MakeError::cancelled());
    const auto decoded_at = Clock::now();

    auto model = loaded(job);
    if (!model) return std::unexpected(std::move(model.error()));
    const std::uint64_t tile = job.manifest.tile;
    // The model's own need plus 128 bytes for each pixel of a tile: a tile side of 256 adds 65,536
    // x 128 bytes, or 8 MiB.
    const std::uint64_t per_tile = plus((*model)->bytes_per_tile(), times(128, times(tile, tile)));
    const std::uint64_t lanes = lanes_for(job.threads, per_tile);
    // Covers 20 bytes per mosaic sample and all lanes together. It is held until the function
    // returns, so the picture's memory stays accounted for during the write.
    const memory::Permit running =
        memory::work_gate().acquire(plus(times(20, mosaic.samples.size()), times(lanes, per_tile)));

    // The runner may allow more tiles at once than the lanes asked for, as Network does when a
    // server helps, so the pool is sized from at_once and not from lanes.
    const auto [runner, at_once] = (*model)->runner(job.run_on, static_cast<std::uint32_t>(lanes));
    const std::size_t workers = std::max<std::uint32_t>(at_once, 1);

    // Starts as an error only to have a value before the run assigns it. It lives outside the
    // block so that the pool is gone before the mosaic its threads read is freed.
    std::expected<raster::RgbImage, run::Error> picture = std::unexpected(run::Error::cancelled());
    {
        auto pool = WorkerPool::start(workers, "denoise-", STACK_BYTES);
        if (!pool)
            return std::unexpected(MakeError::failed("could not start the worker threads: " + pool.error().message,
                                                     pool.error().kind));
        run::RunProgress watch;
        if (progress != nullptr) {
            // The callback keeps the bare progress pointer, so the caller's record has to stay
            // alive until the run returns. Without a record, the run gets neither callback nor
            // cancel flag.
            watch.progress = std::make_shared<const std::function<void(std::size_t, std::size_t)>>(
                [progress](std::size_t done, std::size_t total) {
                    progress->done.store(done);
                    progress->total.store(total);
                });
            // The record outlives the run: the flag is only lent to it.
            watch.cancel = std::shared_ptr<const std::atomic<bool>>(std::shared_ptr<void>(), &progress->cancel);
        }
        const run::RunOptions options{HIGHLIGHT_CLIP, job.manifest.tile, job.manifest.overlap, workers, job.manifest.gain};
        picture = run::denoise_bayer(mosaic.samples, mosaic.width, mosaic.height, mosaic.layout, *runner, options,
                                     watch, **pool);
    }
    {
        // Back to the system rather than kept for reuse: nothing asks for a mosaic's size soon.
        const base::KeepNoLargeBuffers gone;
        // The temporary takes over the samples and frees them at the end of this statement, while
        // the scope object above is still in force. This happens after a failed run too.
        raster::PixelVec<float>().swap(mosaic.samples);
    }
    if (!picture) return std::unexpected(MakeError::from(picture.error()));
    // The last point where a cancel prevents the file; one that arrives during the write no longer
    // has an effect.
    if (cancelled(progress)) return std::unexpected(MakeError::cancelled());

    const auto modelled_at = Clock::now();
    if (auto written = denoise_core::product::write(job.product, job.key, *picture); !written)
        return std::unexpected(MakeError::failed("could not save the denoised picture: " + written.error().message(),
                                                 written.error().kind()));
    // The clock starts after the path is claimed, so waiting for another maker is not counted, but
    // waiting at the memory gate is.
    if (std::getenv("ZORVA_PROFILE") != nullptr)
        std::fputs(fmt::format("[denoise] read + decode {} ms, model (set-up, tiles, blend) {} ms, write {} ms\n",
                               ms_between(started, decoded_at), ms_between(decoded_at, modelled_at),
                               ms_between(modelled_at, Clock::now()))
                       .c_str(),
                   stderr);
    return true;
}

std::expected<std::shared_ptr<Model>, base::ErrorCause> default_loader(const std::filesystem::path& model,
                                                                       const DenoiserManifest& manifest) {
    auto loaded_network = network(model, manifest, RemoteSide::from_env(model, manifest));
    if (!loaded_network) return std::unexpected(std::move(loaded_network.error()));
    return std::shared_ptr<Model>(std::move(*loaded_network));
}

}  // namespace zorva::engine::denoise
