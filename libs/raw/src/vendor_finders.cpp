// The raw-IFD finders of the Epson, Mamiya and Kodak formats.
#include <algorithm>
#include <cctype>
#include <string>

#include "zorva/raw/dng.h"
#include "zorva/ljpeg/ljpeg.h"
#include "zorva/raw/vendor.h"
#include "zorva/tiff/reader.h"

namespace zorva::raw::vendor {
namespace {

// Upper-cases the Make tag so that the finders can compare it without regard to case.
std::string upper_make(const tiff::Tiff& t) {
    const tiff::Value* v = t.find(271);
    std::string s = v ? v->as_str().value_or("") : "";
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace erf {
// EPSON may stand anywhere in the make, while the finders below want theirs at the start. The
// first IFD with the CFA photometric value (32803) and a readable image description wins.
const tiff::Ifd* raw_ifd(const tiff::Tiff& t, std::uint64_t) {
    if (upper_make(t).find("EPSON") == std::string::npos) return nullptr;
    for (const tiff::Ifd* ifd : t.all_ifds())
        if (ifd->u16(262) == 32803 && ifd->image()) return ifd;
    return nullptr;
}
}  // namespace erf

namespace mef {
const tiff::Ifd* raw_ifd(const tiff::Tiff& t, std::uint64_t file_length) {
    if (!upper_make(t).starts_with("MAMIYA")) return nullptr;
    for (const tiff::Ifd* ifd : t.all_ifds()) {
        if (ifd->u16(262) != 32803) continue;
        // A missing compression tag is accepted; a present one must say uncompressed (1).
        if (const auto c = ifd->u16(259); c && *c != 1) continue;
        const auto info = ifd->image();
        // Two 12-bit samples share three bytes, so an odd width would make the size check below
        // round down.
        if (!info || info->bits.empty() || info->bits[0] != 12 || info->width == 0 || info->width % 2 != 0) continue;
        const auto chunks = info->chunks(file_length);
        if (chunks.size() != 1) continue;
        // The single chunk must be exactly the packed size: 4000 x 3000 needs 6000 x 3000 =
        // 18,000,000 bytes. The 64-bit start keeps the product from wrapping at 32 bits.
        if (chunks[0].length == std::uint64_t{info->width} * 3 / 2 * info->height) return ifd;
    }
    return nullptr;
}
}  // namespace mef

namespace kodak {
const tiff::Ifd* raw_ifd(const tiff::Tiff& t, Bytes bytes, std::uint64_t file_length) {
    if (!upper_make(t).starts_with("KODAK")) return nullptr;
    for (const tiff::Ifd* ifd : t.all_ifds()) {
        // An absent tag compares unequal to the number, so both tags must be present.
        if (ifd->u16(262) != 32803 || ifd->u16(259) != 7) continue;
        const auto curve = ifd->get(291);
        if (!curve || curve->count() != 4096) continue;
        const auto info = ifd->image();
        if (!info) continue;
        const auto chunks = info->chunks(file_length);
        if (chunks.size() != 1) continue;
        const auto b = tiff::chunk_bytes(bytes, chunks[0]);
        if (!b) continue;
        const auto f = ljpeg::frame_info(*b);
        // The JPEG frame carries each row as two components of half the width: a frame 2000 wide
        // matches an image 4000 wide.
        if (f && f->precision == 12 && f->components == 2 && std::uint64_t{f->width} * 2 == info->width &&
            f->height == info->height)
            return ifd;
    }
    return nullptr;
}

// Follows the offset in tag 33424 to one more IFD, under tight limits. A missing tag and a failed
// parse both come back as nullopt.
std::optional<tiff::Ifd> kodak_ifd(Bytes bytes, std::uint64_t, tiff::ByteOrder order, const tiff::Ifd& ifd0) {
    const auto at = ifd0.u64(33424);
    if (!at) return std::nullopt;
    tiff::Limits limits;
    limits.max_ifds = 4;
    limits.max_depth = 1;
    limits.max_entries = 8192;
    auto r = tiff::reader::parse_ifd_at(bytes, *at, order, 0, false, limits);
    if (!r) return std::nullopt;
    return std::move(r->ifd);
}

// Estimates black for each position of the 2 x 2 pattern from a histogram, as a very low quantile
// rather than the minimum, so that a few stray dark samples do not set it.
BlackLevel measured_black(std::span<const std::uint16_t> samples, std::size_t count, std::size_t row_width) {
    std::vector<std::uint32_t> hist(4 * 4096, 0);
    std::array<std::uint64_t, 4> totals{};
    count = std::min(count, samples.size());
    for (std::size_t i = 0; i < count && row_width > 0; ++i) {
        // Row parity picks the pair and column parity the member: row 3, column 4 is position 2.
        // Values above 4095 share the last bin.
        const std::size_t pos = ((i / row_width) % 2) * 2 + (i % row_width) % 2;
        ++hist[pos * 4096 + std::min<std::uint16_t>(samples[i], 4095)];
        ++totals[pos];
    }
    // A single row or column leaves positions empty. Returning here also means that need is at
    // least 1 below.
    if (std::ranges::any_of(totals, [](std::uint64_t t) { return t == 0; })) return BlackLevel::uniform(0);
    BlackLevel b;
    b.values.assign(4, 0.0f);
    b.repeat_rows = b.repeat_cols = 2;
    for (std::size_t p = 0; p < 4; ++p) {
        // One sample in 10,000, rounded up: 25,000 samples give 3, so black is the third smallest
        // value.
        const std::uint64_t need = (totals[p] + 9999) / 10000;
        std::uint64_t seen = 0;
        for (std::size_t v = 0; v < 4096; ++v) {
            seen += hist[p * 4096 + v];
            if (seen >= need) {
                b.values[p] = static_cast<float>(v);
                break;
            }
        }
    }
    return b;
}
}  // namespace kodak

}  // namespace zorva::raw::vendor
