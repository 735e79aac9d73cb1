/*
 * Holds the shared image helpers: the pixel limit check, message builders and throwers for misuse,
 * a bilinear sampler, and conversions between RGBA bytes, linear float pixels and transposed
 * planes. Sizes that do not pass come back as values, an error or nullopt, while broken
 * preconditions throw RasterFailure. The conversions leave their source untouched and build the
 * result in a fresh buffer; to_srgb8 and transpose fill it row by row through par_rows.
 */
#include "zorva/raster/image.h"

#include <cmath>

#include "zorva/color/transfer.h"

namespace zorva::raster {

// The overflow test runs first, so n meets the limit only when the product did not wrap. Exactly
// MAX_PIXELS passes, and so does a zero side, which gives 0.
std::expected<std::size_t, RasterError> checked_pixel_count(std::size_t width, std::size_t height) {
    std::size_t n = 0;
    if (__builtin_mul_overflow(width, height, &n) || n > MAX_PIXELS) {
        return std::unexpected(RasterError{base::ErrorKind::TooLarge, "image: size " + std::to_string(width) + "x" + std::to_string(height) +
                                           " exceeds the limit of " + std::to_string(MAX_PIXELS) + " pixels"});
    }
    return n;
}

namespace detail {

std::string size_mismatch(std::size_t w0, std::size_t h0, std::size_t w1, std::size_t h1) {
    return "zip_map: size mismatch (" + std::to_string(w0) + ", " + std::to_string(h0) + ") vs (" +
           std::to_string(w1) + ", " + std::to_string(h1) + ")";
}

void fail_length(std::size_t w, std::size_t h, std::size_t len) {
    throw RasterFailure("image: " + std::to_string(w) + "x" + std::to_string(h) + " does not match a vector of " +
                        std::to_string(len) + " pixels");
}

void fail_orientation(unsigned ordinal) {
    throw RasterFailure("image: orientation ordinal " + std::to_string(ordinal) + " is not one of 0..7");
}

// Pixel centres sit at half-integers: x = 0.5 returns column 0 unmixed, while x = 2.0 becomes X =
// 1.5, so columns 1 and 2 weigh half each.
Rgb sample_bilinear(const Image<Rgb>& img, float x, float y) {
    const std::size_t w = img.width(), h = img.height();
    if (w == 0 || h == 0) throw RasterFailure("sample_bilinear: the image is empty");
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // NaN counts as -1; clamp to [-1, W + 1] then shift by half a pixel.
    const float cx = std::isnan(x) ? -1.0f : std::min(std::max(x, -1.0f), fw + 1.0f);
    // Clamping has to precede the integer casts below, since converting an infinite or huge float
    // to int64 is undefined.
    const float cy = std::isnan(y) ? -1.0f : std::min(std::max(y, -1.0f), fh + 1.0f);
    const float X = cx - 0.5f;
    const float Y = cy - 0.5f;
    const float fx = std::floor(X), fy = std::floor(Y);
    const auto x0 = static_cast<std::int64_t>(fx);
    const auto y0 = static_cast<std::int64_t>(fy);
    const float tx = X - fx, ty = Y - fy;
    const auto last_c = static_cast<std::int64_t>(w - 1), last_r = static_cast<std::int64_t>(h - 1);
    const auto clampi = [](std::int64_t v, std::int64_t hi) { return static_cast<std::size_t>(v < 0 ? 0 : (v > hi ? hi : v)); };
    // Each neighbour is clamped on its own: at x = 0, X is -0.5 and x0 is -1, so both land on
    // column 0 and the border colour repeats.
    const std::size_t c0 = clampi(x0, last_c), c1 = clampi(x0 + 1, last_c);
    const std::size_t r0 = clampi(y0, last_r), r1 = clampi(y0 + 1, last_r);
    const Rgb* d = img.pixels().data();
    const Rgb p00 = d[r0 * w + c0], p10 = d[r0 * w + c1], p01 = d[r1 * w + c0], p11 = d[r1 * w + c1];
    const auto lerp = [](float a, float b, float t) { return a + t * (b - a); };
    const auto ch = [&](float Rgb::*m) {
        const float top = lerp(p00.*m, p10.*m, tx);
        const float bottom = lerp(p01.*m, p11.*m, tx);
        return lerp(top, bottom, ty);
    };
    return {ch(&Rgb::r), ch(&Rgb::g), ch(&Rgb::b)};
}

// The byte count must be exactly width * height * 4, so 2x3 needs 24 bytes. Both products are
// checked for overflow, because a wrapped length could match a short span.
std::optional<Image<Rgba8>> from_bytes(std::size_t width, std::size_t height, std::span<const std::uint8_t> bytes) {
    std::size_t n = 0, len = 0;
    if (__builtin_mul_overflow(width, height, &n) || __builtin_mul_overflow(n, std::size_t{4}, &len)) return std::nullopt;
    if (len != bytes.size() || n > MAX_PIXELS) return std::nullopt;
    PixelVec<Rgba8> px(n);
    // An empty span may hold a null pointer, which memcpy should not be given even for zero bytes.
    if (len) std::memcpy(px.data(), bytes.data(), len);
    return Image<Rgba8>(width, height, std::move(px));
}

std::vector<std::uint8_t> as_bytes(const Image<Rgba8>& img) {
    std::vector<std::uint8_t> out(img.pixel_count() * 4);
    if (!out.empty()) std::memcpy(out.data(), img.pixels().data(), out.size());
    return out;
}

Image<Rgb> to_linear(const Image<Rgba8>& img) {
    const color::DecLut& t = color::dec_lut();
    return img.map([&t](const Rgba8& p) { return Rgb{t[p.r], t[p.g], t[p.b]}; });
}

Image<Rgba8> to_srgb8(const Image<Rgb>& img) {
    const std::size_t w = img.width(), h = img.height();
    if (img.empty()) return Image<Rgba8>(w, h, {});
    const color::EncLut& table = color::enc_lut();
    PixelVec<Rgba8> out(img.pixel_count());
    // Reading the pixels as one run of floats relies on Rgb being three packed floats, so row y
    // starts at y * w * 3.
    const float* src = reinterpret_cast<const float*>(img.pixels().data());
    par_rows(std::span<Rgba8>(out), w, [&](std::size_t y, std::span<Rgba8> row) {
        // Two steps per block: table indices for every channel (a plain float loop that
        // vectorises: clamp, sqrt, scale, round), then the byte lookups.
        constexpr std::size_t BLOCK = 256;
        // Local to the row callback, so rows running at the same time do not share it. A 600-pixel
        // row goes through in blocks of 256, 256 and 88.
        std::uint32_t idx[BLOCK * 3];
        const float* s = src + y * w * 3;
        for (std::size_t x0 = 0; x0 < row.size(); x0 += BLOCK) {
            const std::size_t n = std::min(BLOCK, row.size() - x0);
            const float* sb = s + x0 * 3;
            for (std::size_t i = 0; i < n * 3; ++i) idx[i] = color::enc_index(sb[i]);
            Rgba8* d = row.data() + x0;
            for (std::size_t i = 0; i < n; ++i) {
                d[i] = Rgba8{table[idx[3 * i]], table[idx[3 * i + 1]], table[idx[3 * i + 2]], 255};
            }
        }
    });
    return Image<Rgba8>(w, h, std::move(out));
}

Image<float> luminance(const Image<Rgb>& img) {
    return img.map([](const Rgb& p) { return color::luminance_2020(p.r, p.g, p.b); });
}

Image<float> transpose(const Image<float>& img) {
    const std::size_t w = img.width(), h = img.height();
    if (img.empty()) return Image<float>(h, w, {});
    PixelVec<float> out(img.pixel_count());
    const float* src = img.pixels().data();
    // Output row y (h pixels) is source column y.
    par_rows(std::span<float>(out), h, [&](std::size_t y, std::span<float> row) {
        // For a 3x2 source, output row 1 reads src[1] and src[4], the middle column from top to
        // bottom.
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = src[x * w + y];
    });
    return Image<float>(h, w, std::move(out));
}

}  // namespace detail

}  // namespace zorva::raster
