/*
 * Turns 8-bit grey or RGB rows into a linear image while the decoder is still producing them. The
 * calling thread reads bands in order into one sample buffer and starts a task per band, which
 * converts those rows through a shared lookup table into the output buffer. Tasks touch disjoint
 * rows, so they need no locks, but all of them must end before the buffers are used or released.
 * When no linear plan exists for the colour, the whole picture is read first and handed to
 * finish().
 */
#include "banded.h"

#include <new>
#include <string>

#include <tbb/task_group.h>

#include "assemble.h"
#include "resolve.h"
#include "zorva/raster/par_rows.h"

namespace zorva::codecs::convert {

namespace {

using raster::Rgb;

// Rows per band: enough work per task to hide the hand-over, small enough that the last
// band's colour pass after the decode ends is short.
constexpr std::size_t BAND_ROWS = 64;

std::unexpected<Error> out_of_memory(Format format, std::size_t width, std::size_t height) {
    return std::unexpected(Error::out_of_memory(format, "not enough memory to decode a " + std::to_string(width) +
                                                            "\u00D7" + std::to_string(height) + " image"));
}

// Every row into `dst`, for samples the colour engine must see whole.
std::expected<void, Error> read_all(std::uint8_t* dst, std::size_t stride, std::size_t height, const ReadRows& read,
                                    const base::CancelFlag* cancel) {
    // Progress depends on `read` returning at least one row per call, as its contract promises.
    // The cancel flag is looked at before each call.
    for (std::size_t row = 0; row < height;) {
        if (base::is_cancelled(cancel)) return std::unexpected(Error::cancelled());
        auto n = read(dst + row * stride, stride, height - row);
        if (!n) return std::unexpected(n.error());
        row += *n;
    }
    return {};
}

}  // namespace

std::expected<Decoded, Error> finish_banded(Format format, SampleLayout layout, std::size_t width, std::size_t height,
                                            SourceInfo info, std::uint32_t source_width, std::uint32_t source_height,
                                            const DecodeOptions& options, const ReadRows& read) {
    const bool grey = layout == SampleLayout::Grey;
    const std::size_t channels = grey ? 1 : 3;
    const auto pixels = raster::checked_pixel_count(width, height);
    if (!pixels) return std::unexpected(Error::too_large(width, height));
    const std::size_t stride = width * channels;
    // Runs before any pixel buffer is allocated, so a huge declared size is refused by arithmetic
    // alone.
    if (auto m = check_memory(width, height, *pixels * channels, false); !m) return std::unexpected(m.error());

    std::optional<icc::IccInfo> profile;
    if (info.icc) profile = icc::parse(*info.icc);
    auto plan = detail::linear_plan(layout, false, info, profile);
    if (!plan) {
        auto buf = zeroed_bytes(format, *pixels * channels);
        if (!buf) return std::unexpected(buf.error());
        if (auto ok = read_all(buf->data(), stride, height, read, options.cancel); !ok) return std::unexpected(ok.error());
        Raw raw{std::move(*buf), width, height, false, false, layout, 8};
        return finish(format, std::move(raw), std::move(info), source_width, source_height, options);
    }

    // Both allocation failures caught below fall through to the single out-of-memory return at the
    // end.
    try {
        // Both buffers are written in full before they are read: no zero-filling.
        raster::PixelVec<std::uint8_t> samples(*pixels * channels);
        raster::PixelVec<Rgb> out(*pixels);
        // Built once and then only read, so the band tasks can share it by reference.
        const Lut8 lut = lut8(plan->curves);
        std::expected<void, Error> status;
        {
            // Declared after the buffers and the table because its tasks hold references to them.
            tbb::task_group bands;
            for (std::size_t first = 0; first < height;) {
                if (base::is_cancelled(options.cancel)) {
                    status = std::unexpected(Error::cancelled());
                    break;
                }
                // Asks for at most 64 rows, and fewer near the end: with full reads, 150 rows
                // arrive as 64, 64 and 22. The decoder may return less, and the next band then
                // starts where this one stopped.
                auto n = read(samples.data() + first * stride, stride, std::min(BAND_ROWS, height - first));
                if (!n) {
                    status = std::unexpected(n.error());
                    break;
                }
                const std::size_t rows = std::min(*n, height - first);
                // `first` and `rows` are captured by value because the loop changes them while
                // earlier tasks are still running.
                bands.run([&, first, rows] {
                    const std::span<Rgb> band(out.data() + first * width, rows * width);
                    raster::par_rows(
                        band, width,
                        [&](std::size_t y, std::span<Rgb> row) {
                            const std::uint8_t* src = samples.data() + (first + y) * stride;
                            if (grey) {
                                for (std::size_t x = 0; x < row.size(); ++x) row[x] = grey8(lut, src + x);
                            } else {
                                for (std::size_t x = 0; x < row.size(); ++x) row[x] = rgb8(lut, src + 3 * x);
                            }
                        },
                        options.cancel);
                });
                first += rows;
            }
            // Reached after a failed read or a cancellation too: bands already started still write
            // to `out`, so leaving the block has to wait for them.
            bands.wait();
        }
        if (!status) return std::unexpected(status.error());
        // A cancel during the colour pass can leave rows of `out` unwritten, and the buffer is not
        // zero-filled, so it must not go on to assemble.
        if (base::is_cancelled(options.cancel)) return std::unexpected(Error::cancelled());
        return detail::assemble(format, raster::Image<Rgb>(width, height, std::move(out)), std::move(plan->space),
                                std::nullopt, std::move(info), SampleKind{layout, 8, false}, source_width,
                                source_height, options);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return out_of_memory(format, width, height);
}

}  // namespace zorva::codecs::convert
