// Preview candidates of TIFF-based raw files, the choice of a covering size, and the RGB
// thumbnail of CFA TIFFs rewritten as a small TIFF.
#include <algorithm>

#include "bytes_at.h"
#include "preview_detail.h"
#include "zorva/raw/vendor.h"
#include "zorva/tiff/writer.h"

namespace zorva::raw::preview::detail {
namespace {

// The IFD's image when it is one strip or tile lying in the file.
std::optional<Candidate> single_chunk(const tiff::Ifd& ifd, Bytes file) {
    const auto info = ifd.image();
    if (!info) return std::nullopt;
    const auto chunks = info->chunks(file.size());
    // Several strips or tiles do not form one contiguous stream, so such an image gives no
    // candidate.
    if (chunks.size() != 1) return std::nullopt;
    const auto b = tiff::chunk_bytes(file, chunks.front());
    if (!b) return std::nullopt;
    return Candidate{chunks.front().offset, b->size()};
}

}  // namespace

void candidates(const tiff::Ifd& ifd, Bytes file, std::uint64_t base, std::vector<Candidate>& out) {
    for (const tiff::Entry& e : ifd.entries) {
        // The value's type, its size and the FF D8 start decide, not the tag number, so a JPEG
        // under an unknown tag is found too. An entry running past the file is cut to what is
        // there.
        if (e.value.type() != tiff::Type::Undefined || e.count() <= 1024 || e.offset >= file.size()) continue;
        const std::uint64_t n = std::min<std::uint64_t>(e.count(), file.size() - e.offset);
        if (n > 1 && file[e.offset] == 0xFF && file[e.offset + 1] == 0xD8) out.push_back({e.offset, n});
    }
    const auto format = ifd.u64(513), length = ifd.u64(514);
    if (format && length) {
        // A huge offset saturates instead of wrapping round to a small start, and then fails the
        // test against the file size. This range is not tested for a JPEG signature, unlike the
        // entries above.
        const std::uint64_t start = bytes_at::sat_add(base, *format);
        if (start < file.size()) out.push_back({start, std::min(*length, file.size() - start)});
    }
    const auto compression = ifd.u16(259);
    if (compression == 6 || compression == 7 || compression == 34892) {
        if (const auto c = single_chunk(ifd, file)) out.push_back(*c);
    } else if (compression == 52546) {
        const auto photometric = ifd.u16(262);
        // Photometric 1 and 2 are grayscale and RGB, which leaves out mosaic data.
        if (photometric == 1 || photometric == 2)
            if (const auto c = single_chunk(ifd, file); c && is_jpeg_xl(bytes_of(file, *c))) out.push_back(*c);
    }
}

std::size_t smallest_covering(Bytes file, const std::vector<Candidate>& list, std::size_t largest, std::uint32_t size) {
    // largest must be a valid index, so the list cannot be empty. Without a readable frame there,
    // no shape exists to compare the others with.
    const auto big = jpeg_frame(bytes_of(file, list[largest]));
    if (!big) return largest;
    const std::uint64_t W = big->width, H = big->height;
    std::optional<std::size_t> chosen;
    std::uint32_t chosen_side = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto f = jpeg_frame(bytes_of(file, list[i]));
        if (!f || f->components != big->components || f->width == 0 || f->height == 0) continue;
        // Cross products compare the shapes without division. Against 6000x4000, a 1620x1080 gives
        // 6,480,000 twice and passes; a 160x120 gives 640,000 and 720,000, beyond the 1 percent
        // allowed.
        const std::uint64_t wH = f->width * H, hW = f->height * W;
        const std::uint64_t diff = wH > hW ? wH - hW : hW - wH;
        if (diff * 100 > wH) continue;  // another shape: a crop of the picture, not a smaller copy
        const std::uint32_t side = std::max(f->width, f->height);
        if (side < size) continue;
        // Equal sides keep the earlier entry.
        if (!chosen || side < chosen_side) chosen = i, chosen_side = side;
    }
    return chosen.value_or(largest);
}

std::optional<std::vector<std::uint8_t>> rgb_fallback(const tiff::Tiff& t, Bytes file) {
    constexpr std::uint64_t MAX_PIXELS = 67'108'864;
    const auto thumb = vendor::hasselblad::rgb_preview(t);
    if (!thumb) return std::nullopt;
    const std::uint32_t w = thumb->info.width, h = thumb->info.height;
    // The cap bounds the pixel buffer to 201,326,592 bytes. The 64-bit product of two 32-bit
    // values cannot overflow.
    if (std::uint64_t{w} * h > MAX_PIXELS) return std::nullopt;
    const std::uint64_t need = std::uint64_t{w} * h * 3;
    std::vector<std::uint8_t> pixels;
    for (const tiff::Chunk& c : thumb->info.chunks(file.size())) {
        if (pixels.size() >= need) break;
        const auto b = tiff::chunk_bytes(file, c);
        if (!b) return std::nullopt;
        // The last chunk is cut to fit: a 100x30 image takes exactly 9000 bytes, whatever padding
        // follows.
        pixels.insert(pixels.end(), b->begin(), b->begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                                                 b->size(), need - pixels.size())));
    }
    // Too few bytes give no image rather than a partly filled one.
    if (pixels.size() < need) return std::nullopt;
    tiff::IfdBuilder ifd;
    ifd.set(256, tiff::Value::Long{{w}}).set(257, tiff::Value::Long{{h}});
    ifd.set(258, tiff::Value::Short{{8, 8, 8}}).set(277, tiff::Value::Short{{3}});
    ifd.set(262, tiff::Value::Short{{2}}).set(259, tiff::Value::Short{{1}}).set(284, tiff::Value::Short{{1}});
    ifd.set_image(tiff::StripData{h, {std::move(pixels)}});
    auto written = tiff::TiffWriter{tiff::ByteOrder::Little, false}.write({ifd});
    if (!written) return std::nullopt;
    return std::move(*written);
}

}  // namespace zorva::raw::preview::detail
