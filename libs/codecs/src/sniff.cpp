/*
 * Names an image format from its opening bytes, without decoding. sniff() runs its signature tests
 * in order and the first match wins. Data with "ftyp" at byte 4 goes on to sniff_bmff(), which
 * chooses by brand, and a classic TIFF header goes to a probe that parts raw files from plain
 * TIFF. No state is kept, and input that matches nothing gives nullopt.
 */
#include "zorva/codecs/sniff.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace zorva::codecs::sniff {

namespace {

// The offset is tested before the subtraction, which would wrap if it lay past the end.
bool starts(Bytes b, std::size_t at, std::string_view magic) {
    return at <= b.size() && magic.size() <= b.size() - at && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

// Reads four bytes unchecked, as le32() does, so the caller must have tested the length.
std::uint32_t be32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           std::uint32_t{b[at + 3]};
}

std::uint32_t le32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}

using namespace std::string_view_literals;

}  // namespace

std::optional<Format> sniff_bmff(Bytes b) {
    const std::size_t n = b.size();
    if (n < 12) return std::nullopt;
    const std::uint32_t s = be32(b, 0);
    std::size_t e = std::min<std::size_t>({n, std::size_t{s}, 4096});
    // A box size under 12 still leaves the major brand at bytes 8 to 11, and only that is read.
    if (s < 12) e = 12;

    // At most the major brand and 1,020 compatible brands (4,096 bytes).
    std::vector<std::string_view> brands;
    brands.emplace_back(reinterpret_cast<const char*>(b.data() + 8), 4);
    // Bytes 12 to 15 are the minor version, not a brand. A box size of 24 gives two compatible
    // brands, at 16 and 20.
    for (std::size_t at = 16; at + 4 <= e; at += 4) brands.emplace_back(reinterpret_cast<const char*>(b.data() + at), 4);

    const auto has = [&](std::string_view brand) { return std::ranges::find(brands, brand) != brands.end(); };
    struct Group {
        std::array<std::string_view, 8> members;
        Format format;
    };
    // The order of the groups decides, not that of the brands in the file: major brand mif1 with a
    // compatible avif gives Avif. Unfilled member slots are empty views, skipped below.
    static constexpr std::array<Group, 5> groups{{
        {{"crx "}, Format::RawOther},
        {{"jxl "}, Format::Jxl},
        {{"avif", "avis"}, Format::Avif},
        {{"heic", "heix"}, Format::Heif},
        {{"hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"}, Format::Heif},
    }};
    for (const Group& g : groups) {
        for (std::string_view m : g.members) {
            if (!m.empty() && has(m)) return g.format;
        }
    }
    return std::nullopt;
}

std::optional<Format> sniff(Bytes b, RawProbe is_raw) {
    const std::size_t n = b.size();
    if (n < 4) return std::nullopt;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::Jpeg;
    if (starts(b, 0, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
    if (starts(b, 0, "GIF87a"sv) || starts(b, 0, "GIF89a"sv)) return Format::Gif;
    if (n >= 12 && starts(b, 0, "RIFF"sv) && starts(b, 8, "WEBP"sv)) return Format::WebP;
    if (b[0] == 0xFF && b[1] == 0x0A) return Format::Jxl;
    if (starts(b, 0, "\x00\x00\x00\x0CJXL \r\n\x87\n"sv)) return Format::Jxl;
    if (n >= 6 && starts(b, 0, "8BPS"sv)) {
        const unsigned version = (unsigned{b[4]} << 8) | b[5];
        if (version == 1 || version == 2) return Format::Psd;
    }
    if (starts(b, 0, "FUJIFILM"sv) && starts(b, 8, "CCD-RAW"sv)) return Format::RawOther;
    if (starts(b, 0, "\x00MRM"sv)) return Format::RawOther;
    if (starts(b, 0, "FOVb"sv)) return Format::RawOther;
    if (starts(b, 0, "II"sv) && starts(b, 6, "HEAPCCDR"sv)) return Format::RawOther;
    if (n >= 12 && starts(b, 4, "ftyp"sv)) return sniff_bmff(b);
    if (starts(b, 0, "IIRO"sv) || starts(b, 0, "IIRS"sv) || starts(b, 0, "MMOR"sv) || starts(b, 0, "IIU\x00"sv)) {
        return Format::RawTiffLike;
    }
    if (starts(b, 0, "II\x2A\x00"sv) || starts(b, 0, "MM\x00\x2A"sv)) {
        const RawProbe probe = is_raw ? is_raw : tiff_is_raw;
        return probe(b) ? Format::RawTiffLike : Format::Tiff;
    }
    if (starts(b, 0, "II\x2B\x00"sv) || starts(b, 0, "MM\x00\x2B"sv)) return Format::Tiff;
    // Two letters prove little, so the header size must be a listed one too. Reading it touches
    // byte 17, within the 26 required.
    if (n >= 26 && starts(b, 0, "BM"sv)) {
        static constexpr std::array<std::uint32_t, 8> header_sizes{12, 16, 40, 52, 56, 64, 108, 124};
        if (std::ranges::find(header_sizes, le32(b, 14)) != header_sizes.end()) return Format::Bmp;
    }
    return std::nullopt;
}

}  // namespace zorva::codecs::sniff
