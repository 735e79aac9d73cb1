// Reading pixels: the strips under the covered rows, eight at a time, inflated in parallel
// and folded in order into block means.

#include <algorithm>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "deflate.h"
#include "file_reader.h"
#include "front.h"
#include "zorva/base/parallel.h"
#include "zorva/denoise_core/archive/crc32.h"
#include "zorva/denoise_core/product/f16.h"
#include "zorva/denoise_core/product/product.h"

namespace zorva::denoise_core::product {

namespace {

constexpr std::size_t BATCH = 8;

using raster::Rgb;
using raster::RgbImage;
using detail::Bytes;
// Compressed strips, whose length a file states: from the heap, given back to the system when
// freed, never kept for reuse as large pixel buffers are.
using Compressed = std::vector<std::uint8_t, base::DefaultInitAllocator<std::uint8_t, SIZE_MAX>>;

std::unexpected<ProductError> corrupt(std::string text) { return detail::invalid(std::move(text), base::ErrorKind::Corrupt); }

struct Region {
    std::uint64_t left, top, right, bottom;  // pixels [left, right) × [top, bottom)
};

// Inflates strip `index` into `raw` (its exact size), or says why it can't be had.
Result<void> inflate_strip(std::size_t index, const Compressed& packed, std::uint32_t crc, Bytes& raw) {
    if (archive::crc32(packed) != crc) return corrupt(fmt::format("strip {} is damaged", index));
    switch (detail::inflate(packed, raw).how) {
        case detail::Inflated::Whole: return {};
        case detail::Inflated::Short: return corrupt(fmt::format("strip {} has the wrong size", index));
        case detail::Inflated::TooLong: return corrupt(fmt::format("strip {}: insufficient space", index));
        case detail::Inflated::NoMemory: return std::unexpected(ProductError::no_memory());
        case detail::Inflated::Damaged: break;
    }
    return corrupt(fmt::format("strip {}: bad data", index));
}

// Sizes `buffer` to `size` without zeroing it, keeping its memory when it is large enough.
template <class Buffer>
Result<void> size_to(Buffer& buffer, std::size_t size) {
    auto sized = reserve_with([&] {
        buffer.resize(size);
        return true;
    }, &ProductError::no_memory);
    if (!sized) return std::unexpected(sized.error());
    return {};
}

// Folds strips into output rows of block means; sums and the row count carry over strips.
// Within a strip the work is split by rows (scale 1) or by output columns, whose sums are
// their own: each sum takes its values in the same order as on one thread.
class Folder {
public:
    Folder(const Region& region, std::uint64_t scale, std::uint64_t width, RgbImage& out, std::vector<Rgb>& sums)
        : region_(region), scale_(scale), width_(width), out_(out), sums_(sums), table_(f16_table()) {}

    // Strip rows [first, first + rows) with its planes.
    void fold(std::uint64_t first, std::uint64_t rows, const Bytes& planes) {
        const std::uint64_t from = std::max(first, region_.top), to = std::min(first + rows, region_.bottom);
        if (from >= to) return;
        const Strip strip{planes.data(), width_ * rows, first};
        if (scale_ == 1) {
            // Each pixel as it was stored.
            (void)base::par_for(to - from, [&](std::size_t k) {
                const std::uint64_t y = from + k;
                const Row in = row_of(strip, y);
                Rgb* out = out_.row(y - region_.top).data() - region_.left;
                const float* table = table_.data();
                for (std::uint64_t x = region_.left; x < region_.right; ++x)
                    out[x] = Rgb{table[in.low[0][x] | in.high[0][x] << 8], table[in.low[1][x] | in.high[1][x] << 8],
                                 table[in.low[2][x] | in.high[2][x] << 8]};
            });
            return;
        }
        (void)base::par_chunks(sums_.size(), COLUMNS, [&](std::size_t begin, std::size_t end) {
            std::uint64_t block_rows = block_rows_;
            std::size_t out_row = out_row_;
            const float* table = table_.data();
            for (std::uint64_t y = from; y < to; ++y) {
                const Row row = row_of(strip, y);
                for (std::size_t i = begin; i < end; ++i) {
                    const std::uint64_t x0 = region_.left + scale_ * i, x1 = std::min(region_.right, x0 + scale_);
                    Rgb s = sums_[i];
                    for (std::uint64_t x = x0; x < x1; ++x) {
                        s.r += table[row.low[0][x] | row.high[0][x] << 8];
                        s.g += table[row.low[1][x] | row.high[1][x] << 8];
                        s.b += table[row.low[2][x] | row.high[2][x] << 8];
                    }
                    sums_[i] = s;
                }
                ++block_rows;
                if (block_rows == scale_ || y + 1 == region_.bottom) {
                    emit(out_row++, block_rows, begin, end);
                    block_rows = 0;
                }
            }
        });
        for (std::uint64_t y = from; y < to; ++y)
            if (++block_rows_ == scale_ || y + 1 == region_.bottom) {
                ++out_row_;
                block_rows_ = 0;
            }
    }

private:
    static constexpr std::size_t COLUMNS = 64;

    struct Strip {
        const std::uint8_t* planes;
        std::size_t plane;  // width × rows
        std::uint64_t first;
    };

    // One row's low and high byte planes of red, green and blue, indexed by picture column.
    struct Row {
        const std::uint8_t* low[3];
        const std::uint8_t* high[3];
    };
    Row row_of(const Strip& s, std::uint64_t y) const {
        const std::uint8_t* at = s.planes + (y - s.first) * width_;
        return Row{{at, at + 2 * s.plane, at + 4 * s.plane}, {at + s.plane, at + 3 * s.plane, at + 5 * s.plane}};
    }

    void emit(std::size_t out_row, std::uint64_t block_rows, std::size_t begin, std::size_t end) {
        auto row = out_.row(out_row);
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint64_t x0 = region_.left + scale_ * i;
            const std::uint64_t n = std::max<std::uint64_t>(1, block_rows * std::min(scale_, region_.right - x0));
            const float inv = 1.0f / static_cast<float>(n);
            row[i] = sums_[i] * inv;
            sums_[i] = Rgb{0, 0, 0};
        }
    }

    const Region& region_;
    std::uint64_t scale_, width_;
    RgbImage& out_;
    std::vector<Rgb>& sums_;
    std::span<const float, 65536> table_;
    std::size_t out_row_ = 0;
    std::uint64_t block_rows_ = 0;
};

}  // namespace

Result<RgbImage> read_window(const std::filesystem::path& path, std::string_view key, std::optional<Window> window,
                             std::uint64_t scale) {
    const std::uint64_t s = scale == 0 ? 1 : std::min<std::uint64_t>(scale, MAX_SCALE);
    auto reader = detail::FileReader::open(path);
    if (!reader) return std::unexpected(reader.error());
    auto start = read_start(*reader);
    if (!start) return std::unexpected(start.error());
    const Header& h = start->header;
    if (h.key != key) return std::unexpected(ProductError::out_of_date());
    // The length of the file opened: a writer may have renamed a new one over the path since.
    const auto length = reader->length();
    if (!length) return std::unexpected(length.error());
    if (*length != start->total_len) return corrupt("the file is not the length its header says");

    const Window w = window.value_or(Window{0, 0, h.width, h.height});
    if (w.width == 0 || w.height == 0 || w.left > h.width || w.width > h.width - w.left || w.top > h.height ||
        w.height > h.height - w.top)
        return detail::invalid("the window does not lie inside the picture", base::ErrorKind::Invalid);
    Region region{w.left, w.top, w.left + w.width, w.top + w.height};
    std::uint64_t out_w = 0, out_h = 0;
    if (!window) {
        out_w = (w.width + s - 1) / s;
        out_h = (w.height + s - 1) / s;
    } else {
        if (w.width < s || w.height < s) return detail::invalid("the window is smaller than one block", base::ErrorKind::Invalid);
        out_w = w.width / s;
        out_h = w.height / s;
        region.right = region.left + out_w * s;
        region.bottom = region.top + out_h * s;
    }
    // Every pixel is written by the folding, on the threads that fold it.
    auto pixels = reserve_for_overwrite<raster::PixelVec<Rgb>>(out_w * out_h, &ProductError::no_memory);
    if (!pixels) return std::unexpected(pixels.error());
    RgbImage out(out_w, out_h, std::move(*pixels));
    auto sums = allocate<std::vector<Rgb>>(s == 1 ? 0 : out_w, Rgb{0, 0, 0});
    if (!sums) return std::unexpected(sums.error());
    Folder folder(region, s, h.width, out, *sums);

    const std::size_t first = region.top / STRIP_ROWS, last = (region.bottom - 1) / STRIP_ROWS;
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < first; ++k) before += start->strips[k].length;
    if (auto r = reader->skip(before); !r) return std::unexpected(r.error());
    // The batch's buffers serve every batch in turn.
    std::vector<Compressed> packed(std::min(BATCH, last + 1 - first));
    std::vector<Bytes> raw(packed.size());
    for (std::size_t batch = first; batch <= last; batch += BATCH) {
        const std::size_t count = std::min(BATCH, last + 1 - batch);
        for (std::size_t k = 0; k < count; ++k) {
            if (auto r = size_to(packed[k], start->strips[batch + k].length); !r) return std::unexpected(r.error());
            if (auto r = reader->read_exact(packed[k]); !r) return std::unexpected(r.error());
        }
        std::vector<std::optional<Result<void>>> inflated(count);
        (void)base::par_for(count, [&](std::size_t k) {
            const std::size_t index = batch + k;
            const std::uint64_t rows = std::min<std::uint64_t>(STRIP_ROWS, h.height - STRIP_ROWS * index);
            if (auto r = size_to(raw[k], 6 * h.width * rows); !r) inflated[k] = std::move(r);
            else inflated[k] = inflate_strip(index, packed[k], start->strips[index].crc, raw[k]);
        });
        for (std::size_t k = 0; k < count; ++k) {
            if (!*inflated[k]) return std::unexpected(std::move(inflated[k]->error()));
            const std::size_t index = batch + k;
            folder.fold(STRIP_ROWS * index, std::min<std::uint64_t>(STRIP_ROWS, h.height - STRIP_ROWS * index), raw[k]);
        }
    }
    return out;
}

Result<RgbImage> read(const std::filesystem::path& path, std::string_view key, std::uint64_t scale) {
    return read_window(path, key, std::nullopt, scale);
}

}  // namespace zorva::denoise_core::product
