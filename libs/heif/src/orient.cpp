/*
 * Applies the crop, rotation and mirror properties of a HEIF item to its decoded pixels, in list
 * order. crop_rect turns the clean-aperture fractions into a whole-pixel rectangle or an error,
 * and both odd_crop and apply go through it. odd_crop follows just the picture size through the
 * list, while apply sends each step through remap, which builds a new buffer from a function
 * giving the source of each output pixel. Order matters: a crop after a quarter turn is measured
 * against the swapped width and height.
 */
#include "zorva/heif/orient.h"

#include <cstring>

#include "zorva/raster/par_rows.h"

namespace zorva::heif::orient {

namespace {

// C++ division truncates toward zero, so a negative inexact quotient comes out one too high: -3 /
// 2 gives -1, where this returns -2. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::unexpected<Error> impossible() { return std::unexpected(Error::malformed(CLAP_TEXT)); }

}  // namespace

std::expected<Rect, Error> crop_rect(std::uint64_t W, std::uint64_t H, const CleanAperture& c) {
    if (c.width_d == 0 || c.height_d == 0) return impossible();
    const std::uint64_t cw = c.width_n / c.width_d;
    const std::uint64_t ch = c.height_n / c.height_d;
    // A numerator at least as large as its denominator makes the size one whole pixel or more: 7/2
    // becomes 3 pixels, 1/2 is refused. Zero offset denominators are refused next, before
    // floor_div divides by them.
    if (!(ch <= H && c.height_d <= c.height_n && c.width_d <= c.width_n && cw <= W)) return impossible();
    if (c.horiz_off_d == 0 || c.vert_off_d == 0) return impossible();
    // Sizes come from 32-bit fields, so every term fits comfortably in 64 bits.
    const auto w = static_cast<std::int64_t>(W), h = static_cast<std::int64_t>(H);
    const std::int64_t hoff = floor_div(2 * std::int64_t{c.horiz_off_n}, std::int64_t{c.horiz_off_d});
    const std::int64_t voff = floor_div(2 * std::int64_t{c.vert_off_n}, std::int64_t{c.vert_off_d});
    const std::int64_t left = floor_div(w - static_cast<std::int64_t>(cw) + hoff, 2);
    const std::int64_t top = floor_div(h - static_cast<std::int64_t>(ch) + voff + 1, 2);
    // The sign tests come first because a negative offset cast to unsigned would turn into a huge
    // number.
    if (left < 0 || top < 0 || static_cast<std::uint64_t>(left) + cw > W || static_cast<std::uint64_t>(top) + ch > H)
        return impossible();
    return Rect{left, top, cw, ch};
}

std::expected<bool, Error> odd_crop(std::uint64_t W, std::uint64_t H, std::span<const ItemTransform> transforms) {
    for (const ItemTransform& t : transforms) {
        if (const auto* c = std::get_if<CleanAperture>(&t)) {
            const auto r = crop_rect(W, H, *c);
            if (!r) return std::unexpected(r.error());
            // The first odd offset settles the answer, so later transforms are not looked at, not
            // even for errors.
            if ((r->left & 1) || (r->top & 1)) return true;
            W = r->width;
            H = r->height;
        } else if (const auto* rot = std::get_if<Rotation>(&t)) {
            if (rot->angle == 1 || rot->angle == 3) std::swap(W, H);
        }
    }
    return false;
}

namespace {

// A new buffer of nw x nh whose pixel (x, y) is the old pixel at from(x, y).
template <class From>
Buffer remap(const Buffer& old, std::uint64_t nw, std::uint64_t nh, From&& from) {
    Buffer out;
    out.width = nw;
    out.height = nh;
    out.channels = old.channels;
    const std::size_t c = old.channels;
    out.samples.resize(static_cast<std::size_t>(nw * nh) * c);
    // Each call fills one output row and only reads old, so no row depends on another.
    raster::par_rows(std::span<std::uint16_t>(out.samples), static_cast<std::size_t>(nw) * c,
                     [&](std::size_t y, std::span<std::uint16_t> row) {
                         for (std::size_t x = 0; x < row.size() / c; ++x) {
                             const auto [sx, sy] = from(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
                             std::memcpy(row.data() + x * c, old.samples.data() + (sy * old.width + sx) * c,
                                         c * sizeof(std::uint16_t));
                         }
                     });
    return out;
}

}  // namespace

std::expected<Buffer, Error> apply(Buffer buf, std::span<const ItemTransform> transforms) {
    for (const ItemTransform& t : transforms) {
        // Taken anew for each transform, since the one before may have changed the size.
        const std::uint64_t W = buf.width, H = buf.height;
        using P = std::pair<std::uint64_t, std::uint64_t>;
        if (const auto* c = std::get_if<CleanAperture>(&t)) {
            const auto r = crop_rect(W, H, *c);
            if (!r) return std::unexpected(r.error());
            const auto left = static_cast<std::uint64_t>(r->left), top = static_cast<std::uint64_t>(r->top);
            buf = remap(buf, r->width, r->height, [&](std::uint64_t x, std::uint64_t y) { return P{left + x, top + y}; });
        } else if (const auto* rot = std::get_if<Rotation>(&t)) {
            switch (rot->angle) {
                // Old pixel (W - 1, 0) lands at (0, 0), so the right edge becomes the top: a
                // quarter turn counter-clockwise. A 4 x 2 buffer becomes 2 x 4.
                case 1: buf = remap(buf, H, W, [&](std::uint64_t x, std::uint64_t y) { return P{W - 1 - y, x}; }); break;
                case 2: buf = remap(buf, W, H, [&](std::uint64_t x, std::uint64_t y) { return P{W - 1 - x, H - 1 - y}; }); break;
                // The old bottom-left pixel lands at the top left, a quarter turn clockwise.
                case 3: buf = remap(buf, H, W, [&](std::uint64_t x, std::uint64_t y) { return P{y, H - 1 - x}; }); break;
                default: break;
            }
        } else if (const auto* m = std::get_if<Mirror>(&t)) {
            // Axis 0 swaps top and bottom; any other value swaps left and right.
            if (m->axis == 0) {
                buf = remap(buf, W, H, [&](std::uint64_t x, std::uint64_t y) { return P{x, H - 1 - y}; });
            } else {
                buf = remap(buf, W, H, [&](std::uint64_t x, std::uint64_t y) { return P{W - 1 - x, y}; });
            }
        }
    }
    return buf;
}

}  // namespace zorva::heif::orient
