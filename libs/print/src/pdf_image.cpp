/*
 * Builds, checks and compresses the images that go into a PDF. An image holds raw samples, a JPEG
 * stream or deflated samples, and its kind says which of these data is. from_u16 makes raw samples
 * without checking them; check tests that the fields agree, and deflated runs it before
 * compressing.
 */
#include <fmt/format.h>

#include "zorva/print/flate.h"
#include "zorva/print/print_pdf.h"

namespace zorva::print::print_pdf {

using print::PrintError;
using print::PrintResult;
using print::failure;
using print::invalid;
using print::too_large;

// Stores each value with the high byte first, as PDF expects: 0x1234 becomes 0x12, 0x34. The
// number of values isn't compared with the dimensions here; check does that.
PdfImage PdfImage::from_u16(std::uint32_t width, std::uint32_t height, std::uint8_t components,
                            std::span<const std::uint16_t> values, ProfileBytes profile) {
    PdfImage image;
    image.kind = Kind::Samples;
    image.bits = 16;
    image.width = width;
    image.height = height;
    image.components = components;
    image.profile = std::move(profile);
    image.data.resize(values.size() * 2);
    std::uint8_t* out = image.data.data();
    for (std::uint16_t v : values) {
        *out++ = static_cast<std::uint8_t>(v >> 8);
        *out++ = static_cast<std::uint8_t>(v);
    }
    return image;
}

PrintResult<void> PdfImage::check() const {
    if (width < 1 || width > 65535 || height < 1 || height > 65535)
        return invalid(fmt::format("an image of {} \u00d7 {} pixels can't be written", width, height));
    if (components != 1 && components != 3 && components != 4)
        return invalid(fmt::format("images have 1, 3 or 4 components, not {}", components));
    switch (kind) {
    case Kind::Samples: {
        if (bits != 8 && bits != 16)
            return invalid(fmt::format("images have 8 or 16 bits per component, not {}", bits));
        // At most 65535² × 4 × 2 bytes: no overflow in 64 bits.
        const std::uint64_t expected = std::uint64_t{components} * width * height * bits / 8;
        // The size must match exactly. A 2 x 2 image with 3 components of 16 bits needs 24 bytes.
        if (data.size() != expected)
            return invalid(fmt::format("the image needs {} bytes of samples, not {}", expected, data.size()));
        break;
    }
    case Kind::Jpeg:
        // A JPEG stream starts with the marker FF D8. Nothing beyond that is looked at, nor is
        // bits tested for this kind.
        if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8)
            return invalid("the image isn't a JPEG stream");
        break;
    case Kind::Deflated:
        // The compressed length can't be worked out from the dimensions, so the data only has to
        // be there.
        if ((bits != 8 && bits != 16) || data.empty())
            return invalid("a compressed image has 8 or 16 bits per component and some data");
        break;
    }
    return {};
}

PrintResult<PdfImage> PdfImage::deflated() && {
    if (auto ok = check(); !ok) return std::unexpected(std::move(ok.error()));
    // JPEG and deflated data are passed on unchanged, so a second call doesn't compress twice.
    if (kind != Kind::Samples) return std::move(*this);
    auto packed = flate(data);
    if (!packed) return std::unexpected(std::move(packed.error()));
    // data and kind change together, and only after flate succeeded.
    data = std::move(*packed);
    kind = Kind::Deflated;
    return std::move(*this);
}

}  // namespace zorva::print::print_pdf
