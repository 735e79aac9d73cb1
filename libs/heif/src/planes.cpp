/*
 * Gives row-by-row access to decoded sample planes, whether the image is a single picture or a
 * grid of equal tiles. Planes forwards each call to the alternative it holds: a Picture returns a
 * view straight into its own samples, while a TileCanvas joins pieces of neighbouring tiles in the
 * caller's scratch buffer. TileCanvas::make checks the grid once, and TileCanvas::row builds on
 * those checks. A row that is missing or too short comes back as nullopt.
 */
#include "zorva/heif/planes.h"

#include <algorithm>
#include <cstring>

namespace zorva::heif {

std::uint32_t chroma_width(std::uint32_t w, std::uint8_t cf) noexcept {
    if (cf == 0) return 0;
    // Rounds up, so width 5 gives 3 chroma samples. Unlike (w + 1) / 2, this form cannot overflow
    // at the largest 32-bit width.
    return chroma_hs(cf) ? w / 2 + (w & 1) : w;
}

std::uint32_t chroma_height(std::uint32_t h, std::uint8_t cf) noexcept {
    if (cf == 0) return 0;
    return chroma_vs(cf) ? h / 2 + (h & 1) : h;
}

std::optional<std::span<const std::uint16_t>> Picture::row(unsigned plane, std::uint32_t r,
                                                           std::uint32_t n) const noexcept {
    if (plane > 2) return std::nullopt;
    const auto& p = planes[plane];
    const std::size_t s = stride[plane];
    if (n > s) return std::nullopt;
    const std::uint64_t start = std::uint64_t{r} * s;
    // start is compared first so that the subtraction cannot wrap. The last row may stop short of
    // a full stride as long as it holds n samples.
    if (start > p.size() || n > p.size() - start) return std::nullopt;
    return std::span<const std::uint16_t>(p.data() + start, n);
}

Result<void> validate(const Picture& p) {
    const unsigned count = p.chroma_format == 0 ? 1 : 3;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint32_t w = k == 0 ? p.width : chroma_width(p.width, p.chroma_format);
        const std::uint32_t h = k == 0 ? p.height : chroma_height(p.height, p.chroma_format);
        // Skipping empty planes also keeps h - 1 below from wrapping around.
        if (h == 0 || w == 0) continue;
        // Testing the last row is enough: earlier rows have the same length and start sooner.
        if (p.stride[k] < w || !p.row(k, h - 1, w))
            return std::unexpected(FacilityError::malformed("decoded plane " + std::to_string(k) +
                                                            " is smaller than the picture"));
    }
    return {};
}

Result<TileCanvas> TileCanvas::make(const HeifGrid& grid, std::vector<Picture> tiles) {
    const auto refuse = [](const char* why) { return std::unexpected(FacilityError::malformed(why)); };
    // The empty test also protects front() below and in TileCanvas::row.
    if (tiles.empty() || std::uint64_t{grid.rows} * grid.columns != tiles.size())
        return refuse("grid tile count differs from rows x columns");
    const Picture& t0 = tiles.front();
    for (const Picture& t : tiles) {
        if (t.width != t0.width || t.height != t0.height || t.bit_depth != t0.bit_depth ||
            t.chroma_format != t0.chroma_format)
            return refuse("grid tiles differ in size or pixel format");
    }
    if (std::uint64_t{t0.width} * grid.columns < grid.output_width ||
        std::uint64_t{t0.height} * grid.rows < grid.output_height)
        return refuse("grid tiles do not cover the image");
    // With halved chroma, a tile 5 wide would put its right neighbour at chroma position 2.5, so
    // odd tile sizes are refused in a subsampled direction.
    if ((chroma_hs(t0.chroma_format) && (t0.width & 1)) || (chroma_vs(t0.chroma_format) && (t0.height & 1)))
        return refuse("grid tile origins fall between chroma samples");
    TileCanvas c;
    c.grid_ = grid;
    c.tiles_ = std::move(tiles);
    return c;
}

std::optional<std::span<const std::uint16_t>> TileCanvas::row(unsigned plane, std::uint32_t r, std::uint32_t n,
                                                              std::span<std::uint16_t> scratch) const noexcept {
    if (scratch.size() < n) return std::nullopt;
    const Picture& t0 = tiles_.front();
    const std::uint8_t cf = t0.chroma_format;
    const std::uint32_t tw = plane == 0 ? t0.width : chroma_width(t0.width, cf);
    const std::uint32_t th = plane == 0 ? t0.height : chroma_height(t0.height, cf);
    if (tw == 0 || th == 0) return std::nullopt;
    // Tiles lie in row-major order; with tiles 64 rows high, row 70 is row 6 of the second tile
    // row.
    const std::uint32_t ty = r / th;
    if (ty >= grid_.rows) return std::nullopt;
    std::uint32_t x = 0;
    for (std::uint32_t col = 0; col < grid_.columns && x < n; ++col) {
        // With tiles 4 wide and n = 10, the pieces are 4, 4 and 2 samples.
        const std::uint32_t take = std::min(tw, n - x);
        const auto src = tiles_[std::size_t{ty} * grid_.columns + col].row(plane, r - ty * th, take);
        if (!src) return std::nullopt;
        std::memcpy(scratch.data() + x, src->data(), take * sizeof(std::uint16_t));
        x += take;
    }
    if (x < n) return std::nullopt;
    return std::span<const std::uint16_t>(scratch.data(), n);
}

std::uint32_t Planes::width() const noexcept {
    if (const auto* p = std::get_if<Picture>(&v_)) return p->width;
    return std::get<TileCanvas>(v_).width();
}

std::uint32_t Planes::height() const noexcept {
    if (const auto* p = std::get_if<Picture>(&v_)) return p->height;
    return std::get<TileCanvas>(v_).height();
}

std::uint8_t Planes::bit_depth() const noexcept {
    if (const auto* p = std::get_if<Picture>(&v_)) return p->bit_depth;
    return std::get<TileCanvas>(v_).bit_depth();
}

std::uint8_t Planes::chroma_format() const noexcept {
    if (const auto* p = std::get_if<Picture>(&v_)) return p->chroma_format;
    return std::get<TileCanvas>(v_).chroma_format();
}

// Callers must read the returned span and not scratch, which a single picture leaves untouched.
// For a tiled image the span points into scratch and holds until that buffer is reused.
std::optional<std::span<const std::uint16_t>> Planes::row(unsigned plane, std::uint32_t r, std::uint32_t n,
                                                          std::span<std::uint16_t> scratch) const noexcept {
    if (const auto* p = std::get_if<Picture>(&v_)) return p->row(plane, r, n);
    return std::get<TileCanvas>(v_).row(plane, r, n, scratch);
}

}  // namespace zorva::heif
