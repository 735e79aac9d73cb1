// PNG output through libpng (in the C shim): the sample bytes, the metadata chunks, and the
// PQ samples with their light levels for the HDR PNG.
#include "zorva/codecs/encode_png.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "encode_detail.h"
#include "png_shim.h"
#include "zorva/base/guard.h"
#include "zorva/codecs/pq.h"

namespace zorva::codecs::encode {

namespace {

using Bytes = std::vector<std::uint8_t>;

using detail::failure;

struct WriteFree {
    void operator()(unsigned char* p) const noexcept { zp_write_free(p); }
};

// The header chunks both entries write from the metadata; `xmp` keeps the NUL-terminated
// copy libpng needs alive.
void add_metadata(zp_write_params& p, const EncodeMetadata& m, std::string& xmp) {
    // The EXIF goes in without the "Exif" header that JPEG needs. The pointer is borrowed, so the
    // metadata must stay alive until write() returns.
    if (m.exif) {
        p.exif = m.exif->data();
        p.exif_size = static_cast<std::uint32_t>(m.exif->size());
    }
    // PNG stores density per metre and an inch is 0.0254 m: 300 dpi becomes 11811. A dpi of 0
    // leaves the field at zero, like a missing one.
    if (m.dpi && *m.dpi != 0) p.pixels_per_metre = static_cast<std::uint32_t>(std::lround(*m.dpi / 0.0254));
    if (m.xmp) {
        xmp.assign(m.xmp->begin(), m.xmp->end());
        p.xmp = xmp.c_str();
    }
}

// Everything p points to must still be alive here. The shim's buffer is owned before it is copied,
// so a throwing allocation does not leak it.
std::expected<Bytes, Error> write(const zp_write_params& p) {
    unsigned char* out = nullptr;
    std::size_t size = 0;
    char message[256] = {};
    if (zp_write(&p, &out, &size, message, sizeof message) != 0) return failure(message);
    const std::unique_ptr<unsigned char, WriteFree> owned(out);
    return Bytes(out, out + size);
}

// Samples as two bytes each, high byte first.
Bytes big_endian(std::span<const std::uint16_t> samples) {
    Bytes out(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // 0x1234 becomes 0x12, 0x34 on any machine, the order PNG requires.
        out[2 * i] = static_cast<std::uint8_t>(samples[i] >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(samples[i]);
    }
    return out;
}

// Big-endian, as PNG chunk fields are.
void put32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

// A light level in whole cd/m², 1 to 10,000.
std::uint32_t png_light_level(double nits) { return static_cast<std::uint32_t>(std::clamp(std::ceil(nits), 1.0, 10000.0)); }

std::expected<Bytes, Error> png_unguarded(const EncodeImage& image, const EncodeMetadata& metadata) {
    if (auto ok = image.validate(); !ok) return std::unexpected(ok.error());
    if (std::holds_alternative<F32>(image.samples)) return failure("PNG needs 8- or 16-bit samples", base::ErrorKind::Unsupported);
    // PNG colour type by channel count: grey 0, grey with alpha 4, RGB 2, RGBA 6. Entry 0 is
    // filler, as validate() refuses zero channels.
    static constexpr int COLOUR_TYPE[] = {0, 0, 4, 2, 6};
    const std::size_t count = std::size_t{image.width} * image.height * image.channels;
    zp_write_params p{};
    p.width = image.width;
    p.height = image.height;
    p.color_type = COLOUR_TYPE[image.channels];
    // Declared outside the branch because p.pixels points into it until write() returns.
    Bytes wide;
    if (const auto* u8 = std::get_if<U8>(&image.samples)) {
        p.bit_depth = 8;
        p.pixels = u8->data();
        p.stride = std::size_t{image.width} * image.channels;
    } else {
        // Converts only the samples the picture needs; first() relies on validate() having checked
        // the length.
        wide = big_endian(std::get<U16>(image.samples).first(count));
        p.bit_depth = 16;
        p.pixels = wide.data();
        // The stride is in bytes: a 16-bit RGB row 100 pixels wide takes 600.
        p.stride = std::size_t{image.width} * image.channels * 2;
    }
    if (metadata.icc) {
        p.icc = metadata.icc->data();
        p.icc_size = static_cast<std::uint32_t>(metadata.icc->size());
    }
    std::string xmp;
    add_metadata(p, metadata, xmp);
    return write(p);
}

// Takes three floats per pixel and gathers the light levels in the same pass that encodes them. An
// ICC profile in the metadata is not written; the cICP values describe the colour.
std::expected<Bytes, Error> pq_unguarded(std::uint32_t width, std::uint32_t height, std::span<const float> samples,
                                         const EncodeMetadata& metadata) {
    const std::uint64_t n = std::uint64_t{width} * height;
    std::uint64_t floats = 0;
    // Refusing an empty picture also keeps the average below from dividing by zero. Two 32-bit
    // sides always fit n, but three times n may not fit 64 bits, hence the checked multiplication.
    if (n == 0 || __builtin_mul_overflow(n, std::uint64_t{3}, &floats) || samples.size() < floats) {
        return failure("HDR PNG: sample buffer too short");
    }
    Bytes px(floats * 2);
    float maxc = 0.0f;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const float r = pq_nits(samples[3 * i]), g = pq_nits(samples[3 * i + 1]), b = pq_nits(samples[3 * i + 2]);
        const float rgb[3] = {r, g, b};
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint16_t v = pq_code(rgb[c]);
            // Six bytes per pixel, high byte first: green of pixel 1 lands in bytes 8 and 9.
            px[6 * i + 2 * c] = static_cast<std::uint8_t>(v >> 8);
            px[6 * i + 2 * c + 1] = static_cast<std::uint8_t>(v);
        }
        // The peak is the largest single component, not a luminance, while the average uses
        // luminance with the Rec. 2020 weights. The sum is a double because a float would lose
        // small additions over millions of pixels.
        maxc = std::max(maxc, std::max(r, std::max(g, b)));
        sum += static_cast<double>(0.2627f * r) + static_cast<double>(0.678f * g) + static_cast<double>(0.0593f * b);
    }
    std::uint8_t clli[8];
    // cLLI counts in units of 0.0001 cd/m²: a peak of 1000.2 rounds up to 1001 and is stored as
    // 10,010,000. The 10,000 cap gives at most 100,000,000, well within 32 bits. Peak comes first,
    // then average.
    put32(clli, png_light_level(maxc) * 10000);
    put32(clli + 4, png_light_level(sum / static_cast<double>(n)) * 10000);
    static constexpr std::uint8_t CICP[4] = {9, 16, 0, 1};  // Rec. 2020, PQ, RGB, full range
    zp_write_params p{};
    p.width = width;
    p.height = height;
    p.bit_depth = 16;
    p.color_type = 2;
    p.pixels = px.data();
    p.stride = std::size_t{width} * 6;
    p.cicp = CICP;
    p.clli = clli;
    std::string xmp;
    add_metadata(p, metadata, xmp);
    return write(p);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> encode_png(const EncodeImage& image, const EncodeMetadata& metadata) {
    return base::guarded([&] { return png_unguarded(image, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("PNG", image.width, image.height, kind, what);
                         });
}

// Errors from exceptions say "PNG" here as well, with the width and height as passed in.
std::expected<std::vector<std::uint8_t>, Error> encode_png_pq(std::uint32_t width, std::uint32_t height,
                                                              std::span<const float> samples,
                                                              const EncodeMetadata& metadata) {
    return base::guarded([&] { return pq_unguarded(width, height, samples, metadata); },
                         [&](base::ErrorKind kind, std::string_view what) {
                             return detail::encode_failure("PNG", width, height, kind, what);
                         });
}

}  // namespace zorva::codecs::encode
