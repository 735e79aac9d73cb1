// One photo drawn into its cell: resized to its fitted or filled size, turned, framed by its
// border, copied and stroked.
#include <algorithm>
#include <cmath>

#include "zorva/print/cell.h"

namespace zorva::print::compose {

namespace {

// Every pixel of the rectangle, clipped to the page, set to the colour.
void fill_clipped(Image16& page, std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                  const PageRgb16& colour) {
    const auto W = static_cast<std::int64_t>(page.width), H = static_cast<std::int64_t>(page.height);
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min(right, W);
    bottom = std::min(bottom, H);
    for (std::int64_t y = top; y < bottom; ++y)
        for (std::int64_t x = left; x < right; ++x) {
            std::uint16_t* p = page.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
}

// A quarter turn clockwise: the top edge ends at the right.
PrintResult<Image16> turned_clockwise(const Image16& src) {
    auto out = Image16::filled(src.height, src.width, {0, 0, 0});
    if (!out) return out;
    const std::size_t R = src.height;
    for (std::size_t y = 0; y < out->height; ++y)
        for (std::size_t x = 0; x < out->width; ++x) std::copy_n(src.at(y, R - 1 - x), 3, out->at(x, y));
    return out;
}

PrintResult<Image16> cut_block(const Image16& src, std::size_t x0, std::size_t y0, std::size_t w,
                                        std::size_t h) {
    auto out = Image16::filled(w, h, {0, 0, 0});
    if (!out) return out;
    for (std::size_t y = 0; y < h; ++y) std::copy_n(src.at(x0, y0 + y), w * 3, out->at(0, y));
    return out;
}

// The source pixels [first, end) under the output pixels [from, from + length) of an axis
// resized whole to `total`, with a source pixel more on each side where there is one (so that
// interpolation at the edges sees the neighbours it would see in the whole); the size those
// source pixels take at that scale, and where the output pixels begin in it.
struct VisibleSpan {
    std::size_t first = 0, end = 0;
    std::uint64_t size = 0, offset = 0;
};
VisibleSpan visible_span(std::uint64_t from, std::uint64_t length, std::uint64_t total, std::size_t source) {
    const double scale = static_cast<double>(total) / static_cast<double>(source);
    VisibleSpan s;
    const auto first = std::min(static_cast<std::size_t>(std::floor(static_cast<double>(from) / scale)), source - 1);
    const auto end =
        std::clamp(static_cast<std::size_t>(std::ceil(static_cast<double>(from + length) / scale)), first + 1, source);
    s.first = first > 0 ? first - 1 : 0;
    s.end = std::min(end + 1, source);
    const auto start = static_cast<std::uint64_t>(std::llround(static_cast<double>(s.first) * scale));
    s.offset = from > start ? from - start : 0;
    const auto scaled = static_cast<std::uint64_t>(std::llround(static_cast<double>(s.end - s.first) * scale));
    s.size = std::max(scaled, s.offset + length);
    return s;
}

}  // namespace

PrintResult<PixelRect> draw_cell(Image16& page, const Image16& image, std::uint64_t x, std::uint64_t y,
                                                std::uint64_t cw, std::uint64_t ch, const CellStyle& style,
                                                std::optional<std::uint64_t> resize_limit) {
    if (image.width == 0 || image.height == 0 || cw == 0 || ch == 0)
        return invalid("a photo has no size");
    const std::uint64_t inset = std::min(style.border_width, (std::min(cw, ch) - 1) / 2);
    const std::uint64_t iw = cw - 2 * inset, ih = ch - 2 * inset;
    const auto placed = place(iw, ih, style.zoom_to_fill, style.rotate_to_fit, static_cast<double>(image.width),
                              static_cast<double>(image.height));
    if (!placed) return invalid("a photo has no size");
    const std::uint64_t tw = placed->width, th = placed->height;
    const bool turned = placed->turned;

    const std::uint64_t vw = std::min(iw, tw), vh = std::min(ih, th);
    const std::uint64_t dx = x + inset + (iw - vw) / 2, dy = y + inset + (ih - vh) / 2;
    std::uint64_t sx = tw > iw ? (tw - iw) / 2 : 0;
    std::uint64_t sy = th > ih ? (th - ih) / 2 : 0;

    const std::uint64_t limit = resize_limit.value_or(std::uint64_t{page.width} * page.height);
    const bool whole = th == 0 || tw <= limit / th;
    PrintResult<Image16> shown;
    if (whole) {
        shown = turned ? image.resized(th, tw) : image.resized(tw, th);
        if (shown && turned) shown = turned_clockwise(*shown);
    } else {
        // Only the visible part, found in the unturned picture, is cut out of the source and
        // resized at the scale of the whole, then trimmed to the pixels that show.
        const std::uint64_t ux = turned ? sy : sx, uy = turned ? tw - sx - vw : sy;
        const std::uint64_t uw = turned ? vh : vw, uh = turned ? vw : vh;
        const std::uint64_t full_w = turned ? th : tw, full_h = turned ? tw : th;
        const VisibleSpan across = visible_span(ux, uw, full_w, image.width);
        const VisibleSpan down = visible_span(uy, uh, full_h, image.height);
        shown = cut_block(image, across.first, down.first, across.end - across.first, down.end - down.first);
        if (shown) shown = shown->resized(across.size, down.size);
        if (shown) shown = cut_block(*shown, across.offset, down.offset, uw, uh);
        if (shown && turned) shown = turned_clockwise(*shown);
        sx = sy = 0;
    }
    if (!shown) return std::unexpected(std::move(shown.error()));

    const auto sdx = static_cast<std::int64_t>(dx), sdy = static_cast<std::int64_t>(dy);
    const auto svw = static_cast<std::int64_t>(vw), svh = static_cast<std::int64_t>(vh);
    if (inset > 0) {
        const auto in = static_cast<std::int64_t>(inset);
        fill_clipped(page, sdx - in, sdy - in, sdx + svw + in, sdy + svh + in, style.border_colour);
    }
    const std::uint64_t right = std::min<std::uint64_t>(dx + vw, page.width);
    const std::uint64_t bottom = std::min<std::uint64_t>(dy + vh, page.height);
    for (std::uint64_t row = dy; row < bottom; ++row)
        if (dx < right) std::copy_n(shown->at(sx, sy + (row - dy)), (right - dx) * 3, page.at(dx, row));
    const std::uint64_t m = std::min(style.stroke_width, std::min(vw, vh) / 2);
    if (m > 0) {
        const auto sm = static_cast<std::int64_t>(m);
        fill_clipped(page, sdx, sdy, sdx + svw, sdy + sm, style.stroke_colour);
        fill_clipped(page, sdx, sdy + svh - sm, sdx + svw, sdy + svh, style.stroke_colour);
        fill_clipped(page, sdx, sdy + sm, sdx + sm, sdy + svh - sm, style.stroke_colour);
        fill_clipped(page, sdx + svw - sm, sdy + sm, sdx + svw, sdy + svh - sm, style.stroke_colour);
    }
    return PixelRect{dx, dy, vw, vh};
}

}  // namespace zorva::print::compose
