/*
 * Paints a picture row by row: a grid of samples per pixel is averaged, converted from sRGB to
 * Rec. 2020 primaries and written to that pixel. Rows run on TBB threads or on the caller's, and
 * each thread keeps its own memo. A stop callback is asked between rows, and a stopped picture is
 * dropped whole.
 */
#include <algorithm>
#include <atomic>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "memo.h"
#include "noise_with.h"
#include "zorva/color/matrix.h"

namespace zorva::scenes::paint {

// This stop never fires, so the optional holds an image and can be dereferenced.
raster::RgbImage render_rows(SceneKind kind, std::uint32_t seed, std::size_t width, std::size_t height, bool parallel) {
    return *render_rows_unless(kind, seed, width, height, parallel, [] { return false; });
}

std::optional<raster::RgbImage> render_rows_unless(SceneKind kind, std::uint32_t seed, std::size_t width,
                                                   std::size_t height, bool parallel, const Stop& stop) {
    raster::RgbImage image = raster::RgbImage::zeroed(width, height);
    // Returns before the aspect would divide by zero, and without asking stop.
    if (width == 0 || height == 0) return image;

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const unsigned ss = supersampling(width, height);
    const PaintCtx ctx{seed, aspect};
    const color::Mat3f to_working = color::SRGB.to_space(color::REC2020).to_f32();
    const float fw = static_cast<float>(width), fh = static_cast<float>(height), fss = static_cast<float>(ss);
    const float norm = 1.0f / static_cast<float>(ss * ss);

    const auto paint_row = [&](Memo& memo, std::size_t y, std::span<Rgb> row) {
        for (std::size_t x = 0; x < row.size(); ++x) {
            Rgb sum{0, 0, 0};
            for (unsigned j = 0; j < ss; ++j) {
                // Samples sit at the centres of sub-cells: with ss = 2 they fall 0.25 and 0.75 of
                // the way through the pixel.
                const float py = (static_cast<float>(y) + (static_cast<float>(j) + 0.5f) / fss) / fh;
                for (unsigned i = 0; i < ss; ++i) {
                    const float u = (static_cast<float>(x) + (static_cast<float>(i) + 0.5f) / fss) / fw;
                    // Scaling by the aspect gives x and y the same unit, the picture's height, so
                    // round shapes stay round; a 3:2 picture spans x from 0 to 1.5.
                    sum = sum + sample(&memo, kind, ctx, u * aspect, py);
                }
            }
            const Rgb avg = sum * norm;
            const auto out = to_working.apply({avg.r, avg.g, avg.b});
            // Negative channels are cut to 0, but values above 1 are kept.
            row[x] = Rgb{std::max(out[0], 0.0f), std::max(out[1], 0.0f), std::max(out[2], 0.0f)};
        }
    };

    // Once one row sees the stop, the rows not started are skipped without asking again.
    std::atomic<bool> stopped{false};
    // In the parallel case several threads may call stop at once, so it must allow that. Relaxed
    // order is enough because the flag guards no other data.
    const auto go_on = [&] {
        if (stopped.load(std::memory_order_relaxed)) return false;
        if (!stop()) return true;
        stopped.store(true, std::memory_order_relaxed);
        return false;
    };
    if (parallel) {
        // One memo per thread for the whole picture: its columns come back on every row.
        oneapi::tbb::enumerable_thread_specific<Memo> memos;
        // Ranges can split down to single rows, and no two threads write the same row.
        oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::size_t>(0, height, 1),
                                  [&](const oneapi::tbb::blocked_range<std::size_t>& rows) {
                                      Memo& memo = memos.local();
                                      for (std::size_t y = rows.begin(); y != rows.end() && go_on(); ++y)
                                          paint_row(memo, y, image.row(y));
                                  });
    } else {
        Memo memo;
        for (std::size_t y = 0; y < height && go_on(); ++y) paint_row(memo, y, image.row(y));
    }
    // Rows already begun are finished before this point. A stop that comes after the last row was
    // admitted goes unnoticed, and the complete image is returned.
    if (stopped.load(std::memory_order_relaxed)) return std::nullopt;
    return image;
}

}  // namespace zorva::scenes::paint
