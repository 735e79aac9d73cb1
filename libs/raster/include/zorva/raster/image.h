// Image: the system's one in-memory raster.
//
// Image<P> holds width, height and an owned, packed, row-major vector of exactly
// width*height pixels (pixel (x, y) is element y*width + x). The invariant is enforced at
// construction (a vector of the wrong length is refused) and cannot be broken afterwards:
// the vector is reachable only as spans, or taken out whole by into_vec(). Moving an image
// leaves a valid 0x0 image behind.
//
// map / map_in_place / zip_map / transpose / to_linear / to_srgb8 / luminance run rows in
// parallel through par_rows; everything else runs on the calling thread.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorva/base/large_pages.h"
#include "zorva/base/orientation.h"
#include "zorva/raster/error.h"
#include "zorva/raster/par_rows.h"
#include "zorva/raster/pixel.h"

namespace zorva::raster {

// Pixel buffers are not zero-filled on sizing, so the row kernels that write every pixel of a
// result also touch its pages first, in parallel; large ones come with huge pages.
using base::DefaultInitAllocator;
using base::LARGE_BUFFER_BYTES;
using base::Orientation;

// The pixel vector of an Image.
template <class P>
using PixelVec = std::vector<P, DefaultInitAllocator<P>>;

template <class P> class Image;

using Plane = Image<float>;
using Matte8 = Image<std::uint8_t>;
using RgbImage = Image<Rgb>;
using RgbaImage = Image<Rgba>;
using Rgba8Image = Image<Rgba8>;
using Rgb16Image = Image<Rgb16>;

// Out-of-line operations of single pixel types (src/image.cpp).
namespace detail {
Rgb sample_bilinear(const Image<Rgb>& img, float x, float y);
std::optional<Image<Rgba8>> from_bytes(std::size_t width, std::size_t height, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> as_bytes(const Image<Rgba8>& img);
Image<Rgb> to_linear(const Image<Rgba8>& img);
Image<Rgba8> to_srgb8(const Image<Rgb>& img);
Image<float> luminance(const Image<Rgb>& img);
Image<float> transpose(const Image<float>& img);
std::string size_mismatch(std::size_t w0, std::size_t h0, std::size_t w1, std::size_t h1);
[[noreturn]] void fail_length(std::size_t w, std::size_t h, std::size_t len);
[[noreturn]] void fail_orientation(unsigned ordinal);
}  // namespace detail

template <class P>
class Image {
    static_assert(std::is_trivially_copyable_v<P>, "pixels are plain copyable values");

public:
    using pixel_type = P;

    // An empty 0x0 image.
    Image() noexcept = default;

    // From parts: `data` must hold exactly width*height pixels, else RasterFailure.
    Image(std::size_t width, std::size_t height, PixelVec<P> data) : width_(width), height_(height), data_(std::move(data)) {
        std::size_t n = 0;
        if (__builtin_mul_overflow(width, height, &n) || n != data_.size()) detail::fail_length(width, height, data_.size());
    }
    // The same from a vector with another allocator (a copy of the pixels).
    template <class A>
        requires(!std::same_as<A, DefaultInitAllocator<P>>)
    Image(std::size_t width, std::size_t height, const std::vector<P, A>& data)
        : Image(width, height, PixelVec<P>(data.begin(), data.end())) {}

    Image(const Image&) = default;
    Image& operator=(const Image&) = default;
    Image(Image&& o) noexcept
        : width_(std::exchange(o.width_, 0)), height_(std::exchange(o.height_, 0)), data_(std::move(o.data_)) {
        o.data_.clear();
    }
    Image& operator=(Image&& o) noexcept {
        if (this != &o) {
            width_ = std::exchange(o.width_, 0);
            height_ = std::exchange(o.height_, 0);
            data_ = std::move(o.data_);
            o.data_.clear();
        }
        return *this;
    }

    // From parts, with a wrong length given back as an error value.
    static std::expected<Image, RasterError> from_parts(std::size_t width, std::size_t height, PixelVec<P> data) {
        std::size_t n = 0;
        if (__builtin_mul_overflow(width, height, &n) || n != data.size()) {
            return std::unexpected(RasterError{base::ErrorKind::Invalid, "image: " + std::to_string(width) + "x" + std::to_string(height) +
                                               " needs a pixel count that the " + std::to_string(data.size()) +
                                               "-pixel vector does not have"});
        }
        return Image(width, height, std::move(data));
    }

    template <class A>
        requires(!std::same_as<A, DefaultInitAllocator<P>>)
    static std::expected<Image, RasterError> from_parts(std::size_t width, std::size_t height,
                                                        const std::vector<P, A>& data) {
        return from_parts(width, height, PixelVec<P>(data.begin(), data.end()));
    }

    // A zero-filled image, for sizes from outside: the size is checked against MAX_PIXELS
    // (and for overflow) before allocating; a failed allocation is an error too.
    static std::expected<Image, RasterError> try_zeroed(std::size_t width, std::size_t height) {
        auto n = checked_pixel_count(width, height);
        if (!n) return std::unexpected(n.error());
        try {
            return Image(width, height, PixelVec<P>(*n, P{}));
        } catch (const std::bad_alloc&) {
            return std::unexpected(RasterError{base::ErrorKind::TooLarge, "image: cannot allocate " + std::to_string(width) + "x" +
                                               std::to_string(height) + " pixels (" +
                                               std::to_string(*n * sizeof(P)) + " bytes)"});
        }
    }

    // A zero-filled image; RasterFailure when the size is out of bounds.
    static Image zeroed(std::size_t width, std::size_t height) {
        auto r = try_zeroed(width, height);
        if (!r) throw RasterFailure(r.error());
        return std::move(*r);
    }

    // An image with every pixel equal to v; RasterFailure when the size is out of bounds.
    static Image filled(std::size_t width, std::size_t height, const P& v) {
        auto n = checked_pixel_count(width, height);
        if (!n) throw RasterFailure(n.error());
        return Image(width, height, PixelVec<P>(*n, v));
    }

    // f(x, y) once per pixel, row 0 first, each row from x = 0 up, on the calling thread.
    template <class F>
    static Image from_fn(std::size_t width, std::size_t height, F&& f) {
        auto n = checked_pixel_count(width, height);
        if (!n) throw RasterFailure(n.error());
        PixelVec<P> data;
        data.reserve(*n);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) data.push_back(static_cast<P>(f(x, y)));
        }
        return Image(width, height, std::move(data));
    }

    std::size_t width() const noexcept { return width_; }
    std::size_t height() const noexcept { return height_; }
    std::size_t pixel_count() const noexcept { return data_.size(); }
    bool empty() const noexcept { return data_.empty(); }

    std::span<const P> pixels() const noexcept { return data_; }
    std::span<P> pixels() noexcept { return data_; }
    const PixelVec<P>& vec() const noexcept { return data_; }
    // Takes the pixel vector out; the image is left 0x0.
    PixelVec<P> into_vec() && noexcept {
        width_ = height_ = 0;
        PixelVec<P> v = std::move(data_);
        data_.clear();
        return v;
    }

    std::span<const P> row(std::size_t y) const noexcept {
        assert(y < height_);
        return std::span<const P>(data_.data() + y * width_, width_);
    }
    std::span<P> row(std::size_t y) noexcept {
        assert(y < height_);
        return std::span<P>(data_.data() + y * width_, width_);
    }

    // Unchecked pixel access (asserted in debug builds).
    const P& operator()(std::size_t x, std::size_t y) const noexcept {
        assert(x < width_ && y < height_);
        return data_[y * width_ + x];
    }
    P& operator()(std::size_t x, std::size_t y) noexcept {
        assert(x < width_ && y < height_);
        return data_[y * width_ + x];
    }
    // Checked pixel access: std::out_of_range outside the image.
    const P& at(std::size_t x, std::size_t y) const {
        if (x >= width_ || y >= height_) throw std::out_of_range("image: pixel outside the image");
        return data_[y * width_ + x];
    }
    P& at(std::size_t x, std::size_t y) {
        if (x >= width_ || y >= height_) throw std::out_of_range("image: pixel outside the image");
        return data_[y * width_ + x];
    }

    friend bool operator==(const Image& a, const Image& b) {
        if (a.width_ != b.width_ || a.height_ != b.height_ || a.data_.size() != b.data_.size()) return false;
        return std::equal(a.data_.begin(), a.data_.end(), b.data_.begin());
    }

    // New image of f(pixel), rows in parallel. f is called from several threads at once.
    template <class F>
    auto map(F&& f) const -> Image<std::remove_cvref_t<std::invoke_result_t<F&, const P&>>> {
        using R = std::remove_cvref_t<std::invoke_result_t<F&, const P&>>;
        if (data_.empty()) return Image<R>(width_, height_, {});
        PixelVec<R> out(data_.size());  // every pixel is written by its row kernel
        const P* src = data_.data();
        const std::size_t w = width_;
        par_rows(std::span<R>(out), w, [&](std::size_t y, std::span<R> row) {
            const P* s = src + y * w;
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = f(s[x]);
        });
        return Image<R>(width_, height_, std::move(out));
    }

    // Every pixel p replaced by f(p), rows in parallel.
    template <class F>
    void map_in_place(F&& f) {
        par_rows(std::span<P>(data_), width_, [&](std::size_t, std::span<P> row) {
            for (auto& p : row) p = f(std::as_const(p));
        });
    }

    // New image of f(this pixel, other pixel); an error "zip_map: size mismatch ..." before any
    // work when the sizes differ.
    template <class Q, class F>
    auto zip_map(const Image<Q>& other, F&& f) const
        -> std::expected<Image<std::remove_cvref_t<std::invoke_result_t<F&, const P&, const Q&>>>, RasterError> {
        using R = std::remove_cvref_t<std::invoke_result_t<F&, const P&, const Q&>>;
        if (width_ != other.width() || height_ != other.height()) {
            return std::unexpected(RasterError{base::ErrorKind::Invalid, detail::size_mismatch(width_, height_, other.width(), other.height())});
        }
        if (data_.empty()) return Image<R>(width_, height_, {});
        PixelVec<R> out(data_.size());  // every pixel is written by its row kernel
        const P* a = data_.data();
        const Q* b = other.pixels().data();
        const std::size_t w = width_;
        par_rows(std::span<R>(out), w, [&](std::size_t y, std::span<R> row) {
            const P* sa = a + y * w;
            const Q* sb = b + y * w;
            for (std::size_t x = 0; x < row.size(); ++x) row[x] = f(sa[x], sb[x]);
        });
        return Image<R>(width_, height_, std::move(out));
    }

    // A quarter turn clockwise: result (x, y) = source (y, H-1-x); W x H becomes H x W.
    Image rotate_cw() const {
        const std::size_t w = width_, h = height_;
        PixelVec<P> out(data_.size());
        // Tiled so that both the reads and the writes stay within cache.
        constexpr std::size_t T = 64;
        const P* src = data_.data();
        for (std::size_t oy0 = 0; oy0 < w; oy0 += T) {
            const std::size_t oy1 = std::min(oy0 + T, w);
            for (std::size_t ox0 = 0; ox0 < h; ox0 += T) {
                const std::size_t ox1 = std::min(ox0 + T, h);
                for (std::size_t oy = oy0; oy < oy1; ++oy) {
                    P* dst = out.data() + oy * h;
                    for (std::size_t ox = ox0; ox < ox1; ++ox) dst[ox] = src[(h - 1 - ox) * w + oy];
                }
            }
        }
        return Image(h, w, std::move(out));
    }

    // Turned and/or mirrored by an orientation. A value outside the eight: RasterFailure.
    Image oriented(Orientation o) const {
        Image copy = *this;
        return std::move(copy).oriented_in_place(static_cast<unsigned>(o));
    }

    // Consumes the image; Normal gives back the very same vector without a copy.
    Image into_oriented(Orientation o) && { return std::move(*this).oriented_in_place(static_cast<unsigned>(o)); }

    // The sub-rectangle (x, y, w, h) clamped to the image (never fails; may be empty).
    Image crop(std::size_t x, std::size_t y, std::size_t w, std::size_t h) const {
        const auto [x0, y0, cw, ch] = clamp_rect(x, y, w, h);
        PixelVec<P> out;
        out.reserve(cw * ch);
        for (std::size_t j = 0; j < ch; ++j) {
            const P* s = data_.data() + (y0 + j) * width_ + x0;
            out.insert(out.end(), s, s + cw);
        }
        return Image(cw, ch, std::move(out));
    }

    // The same clamped sub-rectangle, built inside the consumed source vector.
    Image into_crop(std::size_t x, std::size_t y, std::size_t w, std::size_t h) && {
        const auto [x0, y0, cw, ch] = clamp_rect(x, y, w, h);
        PixelVec<P> v = std::move(data_);
        data_.clear();
        const std::size_t sw = width_;
        width_ = height_ = 0;
        for (std::size_t j = 0; j < ch; ++j) {
            // Rows move down or stay (j*cw <= (y0+j)*W + x0); memmove allows the overlap.
            std::memmove(static_cast<void*>(v.data() + j * cw), v.data() + (y0 + j) * sw + x0, cw * sizeof(P));
        }
        v.resize(cw * ch);
        return Image(cw, ch, std::move(v));
    }

    // ---- single pixel types

    // Bilinear sample at (x, y) in pixel units (pixel centres at i + 0.5), clamped to edge.
    // An empty image has no pixel to sample: RasterFailure.
    Rgb sample_bilinear(float x, float y) const
        requires std::same_as<P, Rgb>
    {
        return detail::sample_bilinear(*this, x, y);
    }

    // Present only when bytes holds exactly width*height*4 bytes (overflow-checked).
    static std::optional<Image> from_bytes(std::size_t width, std::size_t height, std::span<const std::uint8_t> bytes)
        requires std::same_as<P, Rgba8>
    {
        return detail::from_bytes(width, height, bytes);
    }

    // R, G, B, A of each pixel, row-major.
    std::vector<std::uint8_t> as_bytes() const
        requires std::same_as<P, Rgba8>
    {
        return detail::as_bytes(*this);
    }

    // Decoding table per channel; alpha ignored.
    Image<Rgb> to_linear() const
        requires std::same_as<P, Rgba8>
    {
        return detail::to_linear(*this);
    }

    // 8-bit sRGB encoding per channel (clamped, square-root-indexed table); alpha 255.
    Image<Rgba8> to_srgb8() const
        requires std::same_as<P, Rgb>
    {
        return detail::to_srgb8(*this);
    }

    // Rec. 2020 luminance per pixel.
    Image<float> luminance() const
        requires std::same_as<P, Rgb>
    {
        return detail::luminance(*this);
    }

    // Width and height exchanged; result (x, y) = source (y, x); rows in parallel.
    Image<float> transpose() const
        requires std::same_as<P, float>
    {
        return detail::transpose(*this);
    }

private:
    struct Rect {
        std::size_t x0, y0, cw, ch;
    };
    Rect clamp_rect(std::size_t x, std::size_t y, std::size_t w, std::size_t h) const noexcept {
        const std::size_t x0 = std::min(x, width_);
        const std::size_t y0 = std::min(y, height_);
        return {x0, y0, std::min(w, width_ - x0), std::min(h, height_ - y0)};
    }

    void reverse_each_row() noexcept {
        if (width_ == 0) return;
        for (std::size_t y = 0; y < height_; ++y) {
            P* r = data_.data() + y * width_;
            std::reverse(r, r + width_);
        }
    }

    Image oriented_in_place(unsigned ordinal) && {
        if (ordinal > 7) detail::fail_orientation(ordinal);
        // Normal 0, FlipH 1, Rotate180 2, FlipV 3, Transpose 4, Rotate90 5, Transverse 6, Rotate270 7.
        const bool reverse_rows = ordinal == 1 || ordinal == 3 || ordinal == 4 || ordinal == 6;
        const bool reverse_all = ordinal == 2 || ordinal == 3 || ordinal == 4 || ordinal == 7;
        const bool turn = ordinal >= 4;
        if (reverse_rows) reverse_each_row();
        if (reverse_all) std::reverse(data_.begin(), data_.end());
        if (turn) return rotate_cw();
        return std::move(*this);
    }

    std::size_t width_ = 0;
    std::size_t height_ = 0;
    PixelVec<P> data_;
};

// The maximum of two floats that ignores a NaN operand (the other one wins); NaN only when
// both are NaN. The zip_map combiner of mask rendering.
inline float max_ignore_nan(float a, float b) noexcept {
    if (a != a) return b;
    if (b != b) return a;
    return a < b ? b : a;
}

}  // namespace zorva::raster
