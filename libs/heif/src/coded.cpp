// An image item's pictures: limits checked over every tile first, then the tiles decoded in
// parallel.
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

#include "zorva/heif/decode.h"
#include "zorva/heif/hevc.h"
#include "zorva/heif/vui.h"
#include "zorva/base/parallel.h"

namespace zorva::heif {

namespace {

// Runs inside the parallel loop, so failures are returned as library errors for the caller to
// collect. The parameter sets come from hvcC and the slices from the item's data.
std::expected<Picture, Error> decode_tile(const Container& c, std::uint32_t tile, const ItemProperties& props,
                                          std::uint64_t limit) {
    if (!props.hvcc) return std::unexpected(Error::unsupported(NOT_HEVC_REASON));
    const auto data = c.data(tile);
    if (!data) return std::unexpected(err(data.error()));
    const auto units = split_nal_units(*props.hvcc, *data);
    if (!units) return std::unexpected(err(units.error()));
    if (props.hvcc->nal_units.empty()) return std::unexpected(Error::malformed("hvcC carries no parameter sets"));
    auto picture = decode_still(props.hvcc->nal_units, *units, limit);
    if (!picture) return std::unexpected(err(picture.error()));
    if (picture->width == 0 || picture->height == 0) return std::unexpected(zero_dimension());
    // Checked again on the real picture, since the earlier pass saw only the sizes declared in
    // hvcC. The product is widened first: 65536 x 65536 would wrap to 0 in 32 bits.
    const std::uint64_t pixels = std::uint64_t{picture->width} * picture->height;
    if (pixels > limit) return std::unexpected(pixel_limit(pixels, limit));
    return std::move(*picture);
}

}  // namespace

// Handles a plain item as a list of one tile, so single images and grids share the same checks and
// decoding. Any failing tile fails the whole item.
std::expected<Coded, Error> Coded::decode(const Container& c, std::uint32_t item, const ItemProperties& props,
                                          std::uint64_t limit) {
    Coded coded;
    const auto grid = c.grid(item);
    if (!grid) return std::unexpected(err(grid.error()));
    std::vector<std::uint32_t> tiles{item};
    if (*grid) {
        // tiles.front() below needs at least one entry.
        if ((*grid)->tiles.empty()) return std::unexpected(Error::malformed("grid lists no tiles"));
        coded.is_grid = true;
        coded.grid = **grid;
        tiles = coded.grid.tiles;
    }
    // The caller's `props` describe `item`, so they are reused only when the first tile is that
    // item; otherwise the tile's own properties are read.
    if (!coded.is_grid || tiles.front() == item) {
        coded.coding = props;
    } else {
        auto first = c.properties(tiles.front());
        if (!first) return std::unexpected(err(first.error()));
        coded.coding = std::move(*first);
    }
    coded.chroma_format = coded.coding.hvcc ? coded.coding.hvcc->chroma_format : 1;

    // Every tile's sizes are checked before any of them is decoded.
    std::vector<ItemProperties> tile_props;
    tile_props.reserve(tiles.size());
    std::uint64_t total = 0;
    for (const std::uint32_t tile : tiles) {
        auto p = c.properties(tile);
        if (!p) return std::unexpected(err(p.error()));
        if (!p->hvcc) return std::unexpected(Error::unsupported(NOT_HEVC_REASON));
        const auto sizes = vui::coded_sizes(p->hvcc->nal_units);
        if (!sizes) return std::unexpected(Error::malformed("unreadable sequence parameter set"));
        // A picture may use any of the listed sets, so the largest one counts: 512x512 beside
        // 1024x512 adds 524288.
        std::uint64_t largest = 0;
        for (const auto& [w, h] : *sizes) {
            if (w == 0 || h == 0) return std::unexpected(zero_dimension());
            const std::uint64_t pixels = std::uint64_t{w} * h;
            if (pixels > limit) return std::unexpected(pixel_limit(pixels, limit));
            largest = std::max(largest, pixels);
        }
        // Saturates instead of wrapping, so an enormous sum can't come out small and pass the
        // check below.
        if (__builtin_add_overflow(total, largest, &total)) total = std::numeric_limits<std::uint64_t>::max();
        tile_props.push_back(std::move(*p));
    }
    // Each picture must fit the limit, but their sum may reach twice that: with a limit of 1000, a
    // total of 2000 passes and 2001 is refused. From 2^63 up, doubling would overflow, so the sum
    // is not checked.
    if (limit < (std::uint64_t{1} << 63) && total > 2 * limit)
        return std::unexpected(Error::too_large("the coded pictures hold " + std::to_string(total) + " pixels, over the " +
                                                std::to_string(limit) + "-pixel limit"));

    // One slot per tile keeps grid order whatever order the workers finish in, and since each
    // worker writes only its own slot, no lock is needed here.
    std::vector<std::optional<Picture>> results(tiles.size());
    std::mutex failure_lock;
    std::optional<Error> failure;
    std::atomic<bool> stop{false};
    base::par_for(tiles.size(), [&](std::size_t k) {
        // Only a shortcut: tiles not yet started are skipped after a failure, while those already
        // running finish. Relaxed order suffices because no data is read on the strength of this
        // flag.
        if (stop.load(std::memory_order_relaxed)) return;
        auto picture = decode_tile(c, tiles[k], tile_props[k], limit);
        if (picture) {
            results[k] = std::move(*picture);
            return;
        }
        std::lock_guard lock(failure_lock);
        // The first worker to take the lock decides the reported error, so with several bad tiles
        // it may differ between runs.
        if (!failure) failure = std::move(picture.error());
        stop = true;
    });
    // Read without the lock, which relies on par_for returning only after its calls have ended.
    if (failure) {
        // With 4:2:2 or 4:4:4 coding a malformed result is reported as the unsupported format
        // instead; other kinds, such as TooLarge, pass through unchanged.
        if (failure->reason() == Error::Kind::Malformed && (coded.chroma_format == 2 || coded.chroma_format == 3))
            return std::unexpected(Error::unsupported(CHROMA_REASON));
        return std::unexpected(std::move(*failure));
    }
    coded.pictures.reserve(results.size());
    // Every slot is filled here: a call leaves its slot empty only after a failure, and that has
    // already returned.
    for (auto& r : results) coded.pictures.push_back(std::move(*r));
    return coded;
}

// Moves the pictures out, hence callable only on an rvalue; the object must not be used for its
// pictures afterwards. A grid of one tile still goes through TileCanvas, because its output size
// may be smaller than the tile.
std::expected<Planes, Error> Coded::planes() && {
    if (is_grid) {
        auto canvas = TileCanvas::make(grid, std::move(pictures));
        if (!canvas) return std::unexpected(err(canvas.error()));
        return Planes(std::move(*canvas));
    }
    if (pictures.size() == 1) return Planes(std::move(pictures.front()));
    return std::unexpected(
        Error::malformed("expected one coded picture (chroma format " + std::to_string(chroma_format) + ")"));
}

}  // namespace zorva::heif
