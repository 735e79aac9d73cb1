// Reading pixels: the strips under the covered rows, eight at a time, inflated in parallel
// and folded in order into block means.

#include <algorithm>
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
// Filled by the read at once: not zeroed first.
using Bytes = std::vector<std::uint8_t, base::DefaultInitAllocator<std::uint8_t>>;

std::unexpected<ProductError> corrupt(std::string text) { return detail::invalid(std::move(text), base::ErrorKind::Corrupt); }

struct Region {
    std::uint64_t left, top, right, bottom;  // pixels [left, right) × [top, bottom)
};

// The six inflated planes of strip `index`, or why they can't be had.
Result<std::vector<std::uint8_t>> inflate_strip(std::size_t index, const Bytes& packed,
                                                std::uint32_t crc, std::size_t raw_size) {
    if (archive::crc32(packed) != crc) return corrupt(fmt::format("strip {} is damaged", index));
    auto raw = allocate<std::vector<std::uint8_t>>(raw_size, 0);
    if (!raw) return raw;
    switch (detail::inflate(packed, *raw).how) {
        case detail::Inflated::Whole: return raw;
        case detail::Inflated::Short: return corrupt(fmt::format("strip {} has the wrong size", index));
        case detail::Inflated::TooLong: return corrupt(fmt::format("strip {}: insufficient space", index));
        case detail::Inflated::NoMemory: return std::unexpected(ProductError::no_memory());
        case detail::Inflated::Damaged: break;
    }
    return corrupt(fmt::format("strip {}: bad data", index));
}

// Folds strips into output rows of block means; sums and the row count carry over strips.
class Folder {
public:
    Folder(const Region& region, std::uint64_t scale, std::uint64_t width, RgbImage& out, std::vector<Rgb>& sums)
        : region_(region), scale_(scale), width_(width), out_(out), sums_(sums), table_(f16_table()) {}

    // Strip rows [first, first + rows) with its planes.
    void fold(std::uint64_t first, std::uint64_t rows, const std::vector<std::uint8_t>& planes) {
        const std::size_t plane = width_ * rows;
        const std::uint64_t from = std::max(first, region_.top), to = std::min(first + rows, region_.bottom);
        for (std::uint64_t y = from; y < to; ++y) {
            const std::size_t at = (y - first) * width_;
            const auto sample = [&](std::size_t k, std::uint64_t x) {
                const std::size_t i = at + x;
                return table_[planes[2 * k * plane + i] | (planes[(2 * k + 1) * plane + i] << 8)];
            };
            if (scale_ == 1) {
                // Each pixel as it was stored.
                auto row = out_.row(out_row_++);
                for (std::uint64_t x = region_.left; x < region_.right; ++x)
                    row[x - region_.left] = Rgb{sample(0, x), sample(1, x), sample(2, x)};
                continue;
            }
            for (std::size_t i = 0; i < sums_.size(); ++i) {
                const std::uint64_t x0 = region_.left + scale_ * i, x1 = std::min(region_.right, x0 + scale_);
                Rgb& s = sums_[i];
                for (std::uint64_t x = x0; x < x1; ++x) {
                    s.r += sample(0, x);
                    s.g += sample(1, x);
                    s.b += sample(2, x);
                }
            }
            ++block_rows_;
            if (block_rows_ == scale_ || y + 1 == region_.bottom) emit();
        }
    }

private:
    void emit() {
        auto row = out_.row(out_row_++);
        for (std::size_t i = 0; i < sums_.size(); ++i) {
            const std::uint64_t x0 = region_.left + scale_ * i;
            const std::uint64_t n = std::max<std::uint64_t>(1, block_rows_ * std::min(scale_, region_.right - x0));
            const float inv = 1.0f / static_cast<float>(n);
            row[i] = sums_[i] * inv;
            sums_[i] = Rgb{0, 0, 0};
        }
        block_rows_ = 0;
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
    auto pixels = allocate<raster::PixelVec<Rgb>>(out_w * out_h, Rgb{0, 0, 0});
    if (!pixels) return std::unexpected(pixels.error());
    RgbImage out(out_w, out_h, std::move(*pixels));
    auto sums = allocate<std::vector<Rgb>>(s == 1 ? 0 : out_w, Rgb{0, 0, 0});
    if (!sums) return std::unexpected(sums.error());
    Folder folder(region, s, h.width, out, *sums);

    const std::size_t first = region.top / STRIP_ROWS, last = (region.bottom - 1) / STRIP_ROWS;
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < first; ++k) before += start->strips[k].length;
    if (auto r = reader->skip(before); !r) return std::unexpected(r.error());
    for (std::size_t batch = first; batch <= last; batch += BATCH) {
        const std::size_t count = std::min(BATCH, last + 1 - batch);
        std::vector<Bytes> packed(count);
        for (std::size_t k = 0; k < count; ++k) {
            auto bytes = reserve_for_overwrite<Bytes>(start->strips[batch + k].length, &ProductError::no_memory);
            if (!bytes) return std::unexpected(bytes.error());
            if (auto r = reader->read_exact(*bytes); !r) return std::unexpected(r.error());
            packed[k] = std::move(*bytes);
        }
        std::vector<std::optional<Result<std::vector<std::uint8_t>>>> planes(count);
        (void)base::par_for(count, [&](std::size_t k) {
            const std::size_t index = batch + k;
            const std::uint64_t rows = std::min<std::uint64_t>(STRIP_ROWS, h.height - STRIP_ROWS * index);
            planes[k] = inflate_strip(index, packed[k], start->strips[index].crc, 6 * h.width * rows);
        });
        for (std::size_t k = 0; k < count; ++k) {
            auto& strip = *planes[k];
            if (!strip) return std::unexpected(std::move(strip.error()));
            const std::size_t index = batch + k;
            folder.fold(STRIP_ROWS * index, std::min<std::uint64_t>(STRIP_ROWS, h.height - STRIP_ROWS * index), *strip);
            strip->clear();
            strip->shrink_to_fit();
            packed[k].clear();
            packed[k].shrink_to_fit();
        }
    }
    return out;
}

Result<RgbImage> read(const std::filesystem::path& path, std::string_view key, std::uint64_t scale) {
    return read_window(path, key, std::nullopt, scale);
}

}  // namespace zorva::denoise_core::product
