// The run: validation, tile placement, the tile stage (each group computed while the one
// before is blended), normalising by the weights, and the optional timing line.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "zorva/denoise_core/run/run.h"
#include "zorva/denoise_core/tiles.h"

namespace zorva::denoise_core::run {

namespace {

using Clock = std::chrono::steady_clock;
using TileResult = std::expected<std::vector<float>, Error>;

constexpr std::size_t MAX_PIXELS = 110'000'000;
constexpr std::size_t MAX_AT_ONCE = 4;

std::unexpected<Error> refuse(const char* text) { return std::unexpected(Error::message(text)); }

// Answers the first refusal, or nothing when the run may start. Later code relies on these limits
// without checking them again, for instance when it multiplies tile sizes or divides by the gain.
std::optional<Error> validate(std::span<const float> mosaic, std::size_t width, std::size_t height, bayer::Layout layout,
                              const RunOptions& o) {
    std::size_t pixels = 0;
    // The overflow test comes first, since a wrapped product could pass as a small picture.
    if (__builtin_mul_overflow(width, height, &pixels) || pixels < 1 || pixels > MAX_PIXELS)
        return Error::message("the picture has no size, or is too large");
    if (mosaic.size() != pixels) return Error::message("the mosaic does not have width × height samples");
    for (float v : mosaic)
        if (!std::isfinite(v)) return Error::message("the mosaic has samples that are not finite");
    // The overlap must stay under half a tile, rounded up: a tile of 16 takes at most 7, a tile of
    // 17 at most 8.
    if (o.tile < 16 || o.tile > 2048 || o.overlap >= o.tile - o.tile / 2 || layout.red_x > 1 || layout.red_y > 1)
        return Error::message("the tile size and overlap do not fit");
    if (o.gain) {
        // Bounds as single-precision values, so that a nominal of 0.000001 read as one is taken.
        const float m = o.gain->nominal, d = o.gain->max_deviation;
        // A deviation of at most 0.5 keeps the lower gain bound, nominal × (1 - deviation), above
        // zero.
        if (!std::isfinite(m) || m < 0.000001f || m > 1e12f || !std::isfinite(d) || d < 0.0f || d > 0.5f)
            return Error::message("the model gain is not finite or within its supported range");
    }
    if (o.clip && !(std::isfinite(*o.clip) && *o.clip > 0)) return Error::message("the highlight clip must be finite and positive");
    return std::nullopt;
}

bool all_finite(std::span<const float> values) {
    for (float v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Holds references to the caller's arguments and views of its buffers, so it must not outlive the
// call that made it. compute is const and leaves the sums alone, which lets it run beside blend;
// only blend changes the sums and the count.
struct Stage {
    std::span<const float> mosaic;
    std::size_t width, height;
    bayer::Layout layout;
    const TileRunner& runner;
    const RunOptions& options;
    const RunProgress& progress;
    std::vector<TilePlace> places;
    RunBuffers sums;
    std::size_t done = 0;

    // Packs the tile into four T × T planes, runs the model, then corrects the result against that
    // same input. It answers errors as values, so one failed tile doesn't stop its group.
    TileResult compute(const TilePlace& p) const {
        const std::size_t T = options.tile;
        auto input = allocate<std::vector<float>>(4 * T * T, 0.0f);
        if (!input) return std::unexpected(input.error());
        if (!bayer::pack_tile(mosaic, width, height, layout, p.x, p.y, T, *input))
            return std::unexpected(Error::message("a tile could not be packed"));
        auto out = runner.run(*input);
        if (!out) return out;
        // Twelve numbers per cell: three colours for each of its 2 × 2 pixels. With T = 16 the
        // input has 1024 numbers and the output must have 3072. finish_tile and blend_tile index
        // by this size unchecked.
        if (out->size() != 12 * T * T)
            return std::unexpected(Error::output(fmt::format("{} numbers for a tile, not the {} expected", out->size(), 12 * T * T)));
        // Checked before the corrections as well as after, so that the message tells a bad model
        // output from one that the corrections made.
        if (!all_finite(*out)) return std::unexpected(Error::output("numbers that are not finite"));
        finish_tile(*input, *out, options, p);
        if (!all_finite(*out))
            return std::unexpected(Error::output("numbers that are not finite after scale matching or highlight protection"));
        return out;
    }

    // Blends the group's tiles in order up to the first that failed, whose error it answers.
    std::expected<void, Error> blend(std::size_t first, std::vector<std::optional<TileResult>>& group) {
        for (std::size_t k = 0; k < group.size(); ++k) {
            // Each slot must have been filled by compute before this, as the optional is read
            // without a check.
            TileResult& r = *group[k];
            if (!r) return std::unexpected(std::move(r.error()));
            blend_tile(*r, sums, layout, places[first + k], options);
            // clear alone would keep the capacity; shrinking as well asks for the memory back
            // before the next tile is blended.
            r->clear();
            r->shrink_to_fit();
            ++done;
            // Reported after the tile is in the sums, in placement order, so the count rises by
            // one each time up to the number of places.
            if (progress.progress && *progress.progress) (*progress.progress)(done, places.size());
        }
        return {};
    }
};

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

}  // namespace

std::expected<raster::RgbImage, Error> denoise_bayer(std::span<const float> mosaic, std::size_t width, std::size_t height,
                                                     bayer::Layout layout, const TileRunner& runner,
                                                     const RunOptions& options, const RunProgress& progress,
                                                     const Executor& executor) {
    if (auto refused = validate(mosaic, width, height, layout, options)) return std::unexpected(std::move(*refused));
    // Cells are 2 × 2 blocks that start at a red sample, so a shifted layout adds a partial cell
    // in front: width 5 with red_x 1 gives (5 + 1 + 1) / 2 = 3 cells.
    const std::size_t cells_x = (width + layout.red_x + 1) / 2, cells_y = (height + layout.red_y + 1) / 2;
    const auto xs = tiles::starts(cells_x, options.tile, options.overlap);
    const auto ys = tiles::starts(cells_y, options.tile, options.overlap);
    if (xs.empty() || ys.empty()) return refuse("the picture needs too many tiles");

    Stage stage{mosaic, width, height, layout, runner, options, progress, {}, {}};
    stage.places.reserve(xs.size() * ys.size());
    // Row by row. Each flag says whether a neighbour lies on that side: the first column has no
    // left one, the last no right one, and a single tile has none at all.
    for (std::size_t row = 0; row < ys.size(); ++row)
        for (std::size_t col = 0; col < xs.size(); ++col)
            stage.places.push_back(TilePlace{xs[col], ys[row], col > 0, col + 1 < xs.size(), row > 0, row + 1 < ys.size()});
    auto colour = allocate<raster::PixelVec<raster::Rgb>>(width * height, raster::Rgb{0, 0, 0});
    if (!colour) return std::unexpected(colour.error());
    auto weight = allocate<std::vector<float>>(cells_x * cells_y, 0.0f);
    if (!weight) return std::unexpected(weight.error());
    // Only views: colour and weight stay owned here and must not be resized or moved until the
    // last tile is blended.
    stage.sums = RunBuffers{*colour, *weight, width, height, cells_x, cells_y};

    // A request for 0 still runs one tile at a time, and a request for 16 runs four.
    const std::size_t at_once = std::clamp<std::size_t>(options.parallel, 1, MAX_AT_ONCE);
    const std::size_t n = stage.places.size();
    const auto started = Clock::now();
    double blending = 0;
    std::vector<std::optional<TileResult>> pending;
    std::size_t pending_first = 0;
    // Each round computes one group while the previous round's group is blended, so at most two
    // groups of outputs are held at a time. With 10 tiles and 4 at once the groups have 4, 4 and
    // 2.
    for (std::size_t first = 0; first < n; first += at_once) {
        // Looked at once per round: a request made while a group is running takes effect before
        // the next one starts.
        if (progress.cancel && progress.cancel->load(std::memory_order_relaxed)) return std::unexpected(Error::cancelled());
        std::vector<std::optional<TileResult>> group(std::min(at_once, n - first));
        std::expected<void, Error> blended;
        double took = 0;
        // The two sides share no data that either writes: the first fills group, the second reads
        // pending and writes the sums, blended and took.
        executor.join(
            [&] { executor.each(group.size(), [&](std::size_t k) { group[k] = stage.compute(stage.places[first + k]); }); },
            [&] {
                // The first round has nothing to blend yet; blended then keeps its default, which
                // is success.
                if (pending.empty()) return;
                const auto t = Clock::now();
                blended = stage.blend(pending_first, pending);
                took = ms_since(t);
            });
        // A failed tile shows up one round late, when its group is blended. In return the error
        // answered is that of the earliest failed tile in placement order, whichever thread ended
        // first.
        if (!blended) return std::unexpected(std::move(blended.error()));
        blending += took;
        // Only after the join, because both tasks refer to these vectors.
        pending = std::move(group);
        pending_first = first;
    }
    const auto last = Clock::now();
    // The loop leaves its last group unblended, so without this call the final tiles would be
    // lost.
    if (auto r = stage.blend(pending_first, pending); !r) return std::unexpected(std::move(r.error()));
    blending += ms_since(last);
    const double tile_ms = ms_since(started);

    const auto normalising = Clock::now();
    std::atomic<bool> unusable{false};
    // Each task writes its own row and only reads the weights; the one thing the rows share for
    // writing is the atomic flag.
    executor.rows(height, [&](std::size_t y) {
        raster::Rgb* row = colour->data() + y * width;
        const float* cells = weight->data() + ((y + layout.red_y) / 2) * cells_x;
        bool ok = true;
        for (std::size_t x = 0; x < width; ++x) {
            // Must use the same red shift as the blending: with red_x 1, x = 0 reads cell 0, and x
            // = 1 and 2 read cell 1.
            const float w = cells[(x + layout.red_x) / 2];
            raster::Rgb& p = row[x];
            if (w > 0) p = raster::Rgb{p.r / w, p.g / w, p.b / w};
            ok = ok && std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b);
        }
        // Stored once per row from a local flag, which keeps the pixel loop free of atomic writes.
        if (!ok) unusable.store(true, std::memory_order_relaxed);
    });
    if (unusable.load()) return std::unexpected(Error::output("numbers that are not finite after tile blending"));
    // The variable only has to exist; its value isn't looked at.
    if (std::getenv("ZORVA_PROFILE") != nullptr)
        std::fputs(fmt::format("[denoise] {} tiles, {} at once: tiles {} ms (blending, {} ms of it, overlaps the model), "
                               "normalise {} ms\n",
                               n, at_once, std::llround(tile_ms), std::llround(blending), std::llround(ms_since(normalising)))
                       .c_str(),
                   stderr);
    return raster::RgbImage(width, height, std::move(*colour));
}

}  // namespace zorva::denoise_core::run
