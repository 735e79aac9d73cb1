// The full read: layout check, the decoded size against the caller's allowance, then every
// chunk decoded on the worker pool and placed by its own worker as soon as it is done. Chunk
// rectangles never overlap, so workers write disjoint parts of the output and no chunk
// outlives its placement.
#include <fmt/format.h>
#include <new>
#include <optional>

#include "tiffraw_support.h"
#include "zorva/base/guard.h"
#include "zorva/base/parallel.h"
#include "zorva/raw/jxl.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/tiffraw.h"

namespace zorva::raw::tiffraw {
namespace {

template <class T>
void place(std::span<T> out, const std::vector<T>& px, const tiff::ImageInfo& info, const tiff::Chunk& c) {
    const std::size_t width = info.width, height = info.height, samples = info.samples;
    if (c.x >= width || c.y >= height) return;
    const std::size_t rows = std::min<std::size_t>(height - c.y, c.height);
    const std::size_t cols = std::min<std::size_t>(width - c.x, c.width);
    const std::size_t total = out.size();
    if (info.planar == 2 && samples > 1) {
        if (c.plane >= samples) return;
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t j = 0; j < cols; ++j) {
                const std::size_t o = samples * (width * (c.y + i) + c.x + j) + c.plane;
                const std::size_t s = i * c.width + j;
                if (o < total && s < px.size()) out[o] = px[s];
            }
        return;
    }
    const std::size_t per = detail::chunk_samples(info);
    const std::size_t ks = std::min(per, samples);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j)
            for (std::size_t k = 0; k < ks; ++k) {
                const std::size_t o = samples * (width * (c.y + i) + c.x + j) + k;
                const std::size_t s = (i * c.width + j) * per + k;
                if (o < total && s < px.size()) out[o] = px[s];
            }
}

RawData empty_of(const tiff::ImageInfo& info) {
    if (detail::is_float(info)) return std::vector<float>{};
    return std::vector<std::uint16_t>{};
}

std::expected<void, RawError> check_first_chunk(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info) {
    const auto chunks = info.chunks(bytes.size());
    if (chunks.empty()) return {};
    const auto& c = chunks.front();
    const auto b = tiff::chunk_bytes(bytes, c);
    if (!b) return {};
    if (info.compression == 7) {
        if (auto f = ljpeg::frame_info(*b); !f) return std::unexpected(RawError::from(f.error()));
    } else if (info.compression == 52546) {
        const std::size_t vr = c.y < info.height ? std::min<std::size_t>(info.height - c.y, c.height) : 0;
        const std::size_t vc = c.x < info.width ? std::min<std::size_t>(info.width - c.x, c.width) : 0;
        const unsigned bits = info.bits.empty() ? 1 : info.bits[0];
        return jxl::check(*b, {c.width, c.height, vc, vr, detail::chunk_samples(info), bits, detail::is_float(info)});
    }
    return {};
}

}  // namespace

std::expected<RawData, RawError> read_image(std::span<const std::uint8_t> bytes, const tiff::ImageInfo& info,
                                            tiff::ByteOrder order, Packing packing, std::uint64_t max_bytes) {
    const auto total = check_image(bytes, info);
    if (!total) return std::unexpected(total.error());
    const bool flt = detail::is_float(info);
    const std::uint64_t need = *total * (flt ? sizeof(float) : sizeof(std::uint16_t));
    if (need > max_bytes)
        return std::unexpected(RawError::limit(
            fmt::format("the decoded image needs {} bytes, more than the {} allowed", need, max_bytes)));
    const auto chunks = info.chunks(bytes.size());
    const std::uint64_t per = detail::chunk_samples(info);
    for (const auto& c : chunks) {
        const std::uint64_t samples = detail::sat_mul(detail::sat_mul(c.width, c.height), per);
        if (detail::sat_mul(samples, flt ? 4 : 2) > max_bytes)
            return std::unexpected(RawError::limit(
                fmt::format("a chunk of {} samples needs more than the {} bytes allowed", samples, max_bytes)));
    }

    RawData out;
    try {
        if (flt)
            out = std::vector<float>(*total, 0.0f);
        else
            out = std::vector<std::uint16_t>(*total, 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RawError::limit(fmt::format("cannot allocate {} bytes for the decoded image", need)));
    }

    const Source src{bytes, info, order, packing};
    std::vector<std::optional<RawError>> failures(chunks.size());
    const auto decode_one = [&](std::size_t i) {
        auto px = decode_chunk(src, chunks[i]);
        if (!px) {
            failures[i] = std::move(px.error());
            return;
        }
        const bool ok = std::visit(
            [&](auto& dst) {
                using V = std::decay_t<decltype(dst)>;
                const auto* mine = std::get_if<V>(&*px);
                if (!mine) return false;
                place(std::span(dst), *mine, info, chunks[i]);
                return true;
            },
            out);
        if (!ok)
            failures[i] = RawError::corrupt(fmt::format("chunk {} holds {} samples in {} image", i,
                                                        flt ? "integer" : "floating-point",
                                                        flt ? "a floating-point" : "an integer"));
    };
    auto result = base::guarded(
        [&]() -> std::expected<void, RawError> {
            base::par_for(chunks.size(), decode_one);
            return {};
        },
        [](base::ErrorKind, std::string_view what) {
            return RawError::limit("chunk decoding failed: " + std::string(what));
        });
    if (!result) return std::unexpected(result.error());
    for (auto& f : failures)
        if (f) return std::unexpected(std::move(*f));
    return out;
}

std::expected<RawData, RawError> read_image_in(bool check_only, std::span<const std::uint8_t> bytes,
                                               const tiff::ImageInfo& info, tiff::ByteOrder order, Packing packing,
                                               std::uint64_t max_bytes) {
    if (!check_only) return read_image(bytes, info, order, packing, max_bytes);
    if (auto t = check_image(bytes, info); !t) return std::unexpected(t.error());
    if (auto f = check_first_chunk(bytes, info); !f) return std::unexpected(f.error());
    return empty_of(info);
}

}  // namespace zorva::raw::tiffraw
