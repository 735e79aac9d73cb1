/*
 * Decodes one still HEVC picture with libde265 and copies it into planes the library owns.
 * `decode_still` checks the coded sizes, feeds parameter sets and then picture data to a fresh
 * decoder, and steps it until the first picture appears. `copy_picture` widens that picture to
 * 16-bit samples before the decoder releases it.
 */
#include "zorva/heif/hevc.h"

#include <climits>
#include <cstring>
#include <memory>

#include <libde265/de265.h>

namespace zorva::heif {

namespace {

struct FreeDecoder {
    void operator()(de265_decoder_context* c) const noexcept { de265_free_decoder(c); }
};

FacilityError decoder_error(de265_error e) {
    return FacilityError::malformed(std::string("HEVC decoder: ") + de265_get_error_text(e));
}

// Copies each plane row by row, dropping the decoder's row padding, so the strides in the result
// count samples and equal the plane's width.
Result<Picture> copy_picture(const de265_image* img) {
    Picture p;
    p.width = static_cast<std::uint32_t>(std::max(0, de265_get_image_width(img, 0)));
    p.height = static_cast<std::uint32_t>(std::max(0, de265_get_image_height(img, 0)));
    p.chroma_format = static_cast<std::uint8_t>(de265_get_chroma_format(img));
    const int depth = de265_get_bits_per_pixel(img, 0);
    if (depth < 1 || depth > 16) return std::unexpected(FacilityError::unsupported("HEVC bit depth " + std::to_string(depth)));
    p.bit_depth = static_cast<std::uint8_t>(depth);
    // Chroma format 0 is monochrome and has only the luma plane.
    const unsigned count = p.chroma_format == 0 ? 1 : 3;
    for (unsigned c = 0; c < count; ++c) {
        const int bpp = de265_get_bits_per_pixel(img, static_cast<int>(c));
        if (bpp != depth)
            return std::unexpected(FacilityError::unsupported("luma and chroma of different bit depths"));
        const int w = de265_get_image_width(img, static_cast<int>(c));
        const int h = de265_get_image_height(img, static_cast<int>(c));
        int stride = 0;
        const std::uint8_t* src = de265_get_image_plane(img, static_cast<int>(c), &stride);
        const std::size_t bytes = depth > 8 ? 2 : 1;
        // `stride` counts bytes while `w` counts samples: a 10-bit row of 100 samples needs at
        // least 200. A shorter stride would make the copy read past the row.
        if (w <= 0 || h <= 0 || !src || stride < 0 || static_cast<std::size_t>(stride) < std::size_t(w) * bytes)
            return std::unexpected(FacilityError::malformed("the HEVC decoder returned an empty plane"));
        auto& dst = p.planes[c];
        dst.resize(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = src + std::size_t(y) * std::size_t(stride);
            std::uint16_t* out = dst.data() + std::size_t(y) * std::size_t(w);
            // Samples deeper than 8 bits already take two bytes each and are copied as they are;
            // 8-bit ones are widened one by one without scaling.
            if (bytes == 2) {
                std::memcpy(out, row, std::size_t(w) * 2);
            } else {
                for (int x = 0; x < w; ++x) out[x] = row[x];
            }
        }
        p.stride[c] = std::size_t(w);
    }
    return p;
}

}  // namespace

Result<Picture> decode_still(vui::NalUnits parameter_sets, vui::NalUnits units, std::uint64_t max_pixels) {
    const auto sizes = vui::coded_sizes(units);
    if (!sizes) return std::unexpected(FacilityError::malformed("unreadable sequence parameter set"));
    // Sizes found in `units` are held to the limit before the decoder exists, so an oversized
    // picture costs no decoding. Widening first keeps the product from wrapping at 32 bits.
    for (const auto& [w, h] : *sizes) {
        if (std::uint64_t{w} * h > max_pixels) return std::unexpected(FacilityError::pixel_limit(std::uint64_t{w} * h, max_pixels));
    }

    std::unique_ptr<de265_decoder_context, FreeDecoder> ctx(de265_new_decoder());
    if (!ctx) return std::unexpected(FacilityError::malformed("the HEVC decoder could not start"));
    // The parameter sets go first, because the picture data refers to them.
    for (const vui::NalUnits list : {parameter_sets, units}) {
        for (const auto unit : list) {
            // libde265 takes the length as an int, so a longer unit can't be passed on.
            if (unit.size() > INT_MAX) return std::unexpected(FacilityError::malformed("NAL unit too long"));
            const de265_error e = de265_push_NAL(ctx.get(), unit.data(), static_cast<int>(unit.size()), 0, nullptr);
            if (!de265_isOK(e)) return std::unexpected(decoder_error(e));
        }
    }
    // Marks the end of the input, so the decoder doesn't hold the last picture back for more data.
    de265_error e = de265_flush_data(ctx.get());
    if (!de265_isOK(e)) return std::unexpected(decoder_error(e));
    int more = 1;
    const de265_image* img = nullptr;
    while (more && !img) {
        more = 0;
        e = de265_decode(ctx.get(), &more);
        if (e == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
        if (!de265_isOK(e)) return std::unexpected(decoder_error(e));
        img = de265_get_next_picture(ctx.get());
    }
    // The loop can end by waiting for input before it has asked for a picture, so one last request
    // is made.
    if (!img) img = de265_get_next_picture(ctx.get());
    if (img) {
        // The image belongs to the decoder, so it must be copied before the release.
        auto p = copy_picture(img);
        de265_release_next_picture(ctx.get());
        if (!p) return p;
        if (auto ok = validate(*p); !ok) return std::unexpected(std::move(ok.error()));
        return p;
    }
    return std::unexpected(FacilityError::malformed("the HEVC stream holds no picture"));
}

}  // namespace zorva::heif
