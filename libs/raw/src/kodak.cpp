// Kodak TIFF-based raw: one 12-bit lossless JPEG of two components, a response curve and a
// black level measured from the samples.
#include <algorithm>

#include "zorva/meta/exif.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/tiffraw.h"
#include "zorva/raw/vendor.h"

namespace zorva::raw::vendor::kodak {

// A metadata-only read passes the same tag and curve checks as a full one, but never touches the
// strip: its samples stay empty and its black level 0.
Decoded decode(Bytes bytes, bool metadata_only, std::uint64_t max_bytes) {
    auto parsed = tiff::Tiff::parse(bytes);
    if (!parsed) return std::unexpected(RawError::from(parsed.error()));
    const tiff::Tiff& t = *parsed;
    if (t.ifds.empty()) return std::unexpected(RawError::corrupt("Kodak TIFF without IFDs"));
    const tiff::Ifd* raw = raw_ifd(t, bytes, bytes.size());
    if (!raw) return std::unexpected(RawError::unsupported("Kodak raw image not found"));
    const auto info = raw->image();
    if (!info) return std::unexpected(RawError::from(info.error()));
    const std::size_t w = info->width, h = info->height;
    if (w * h == 0 || w * h > (std::size_t{1} << 30)) return std::unexpected(RawError::limit("image too large"));

    const auto dims = raw->u64s(33421);
    const auto pattern = raw->bytes(33422);
    if (!dims || *dims != std::vector<std::uint64_t>{2, 2} || !pattern || pattern->size() != 4 ||
        std::ranges::any_of(*pattern, [](std::uint8_t c) { return c > 2; }))
        return std::unexpected(RawError::unsupported("Kodak raw without a 2x2 CFAPattern"));
    Cfa cfa{{pattern->begin(), pattern->end()}, 2, 2};

    const auto curve_values = raw->u64s(291);
    // The curve needs one entry for each 12-bit code, none above 4095 and none below its
    // predecessor: 0, 0, 1 passes and 5, 4 does not. Testing `usable` first in the loop keeps a
    // missing tag from being dereferenced.
    bool usable = curve_values && curve_values->size() == 4096;
    for (std::size_t i = 0; usable && i < curve_values->size(); ++i)
        usable = (*curve_values)[i] <= 4095 && (i == 0 || (*curve_values)[i] >= (*curve_values)[i - 1]);
    if (!usable) return std::unexpected(RawError::unsupported("Kodak raw without a usable response curve"));

    RawImage img;
    img.black = BlackLevel::uniform(0);
    if (metadata_only) {
        img.data = std::vector<std::uint16_t>{};
    } else {
        // Refused before the decoder allocates anything: 4500x3000 pixels need 27000000 bytes.
        if (w * h * sizeof(std::uint16_t) > max_bytes)
            return std::unexpected(RawError::limit("the decoded image needs more memory than allowed"));
        const auto chunks = info->chunks(bytes.size());
        const auto b = chunks.empty() ? std::nullopt : tiff::chunk_bytes(bytes, chunks.front());
        if (!b) return std::unexpected(RawError::corrupt("Kodak strip outside file"));
        if (auto whole = tiffraw::ensure_chunk_in_file(bytes.size(), chunks.front()); !whole)
            return std::unexpected(whole.error());
        auto frame = ljpeg::decode(*b, w * h);
        if (!frame) return std::unexpected(RawError::from(frame.error()));
        // Each JPEG column carries two components, which are two neighbouring pixels of a row, so
        // an image 4500 wide needs a frame 2250 wide. Only the first chunk is decoded, so this
        // frame has to fill the whole image.
        if (frame->components != 2 || std::size_t{frame->width} * 2 != w || frame->height != h ||
            frame->samples.size() != w * h)
            return std::unexpected(RawError::corrupt("Kodak lossless JPEG does not match the image size"));
        // Codes from 4096 up would index past the end of the curve, so they become 4095 directly.
        for (auto& v : frame->samples) v = v >= 4096 ? 4095 : static_cast<std::uint16_t>((*curve_values)[v]);
        // Measured after the curve, so that black is on the same scale as the stored samples, and
        // before they are moved away.
        img.black = measured_black(frame->samples, w * h, w);
        img.data = std::move(frame->samples);
    }

    if (const auto maker = kodak_ifd(bytes, bytes.size(), t.order, t.ifds.front())) {
        // The stored values are divided into green, so they act as inverse gains: {0.5, 1, 0.8}
        // gives multipliers {2, 1, 1.25}. A zero or negative value leaves the multipliers unset,
        // which also avoids a division by zero.
        if (const auto wb = maker->f64s(2120); wb && wb->size() == 3 && (*wb)[0] > 0 && (*wb)[1] > 0 && (*wb)[2] > 0)
            img.wb_multipliers = std::array<float, 3>{static_cast<float>((*wb)[1] / (*wb)[0]), 1.0f,
                                                      static_cast<float>((*wb)[1] / (*wb)[2])};
    }
    img.metadata = meta::exif::from_tiff(t);
    // Set after the assignment above, which replaces the whole metadata.
    img.metadata.width = static_cast<std::uint32_t>(w);
    img.metadata.height = static_cast<std::uint32_t>(h);
    // The curve check and the clamp both cap samples at 4095.
    img.white = {4095.0f};
    img.cfa = std::move(cfa);
    img.width = w;
    img.height = h;
    img.samples_per_pixel = 1;
    img.active_area = img.default_crop = {0, 0, w, h};
    img.bits_per_sample = 12;
    // A missing tag keeps the image's initial orientation, while an unknown value becomes Normal.
    if (const auto o = t.ifds.front().u16(274)) img.orientation = base::from_exif_value(*o).value_or(base::Orientation::Normal);
    img.format = RawFormat::KodakDcs;
    // The flag is false for metadata-only reads, whose sample vector is empty.
    if (auto ok = img.check(!metadata_only); !ok) return std::unexpected(ok.error());
    return img;
}

}  // namespace zorva::raw::vendor::kodak
