// probe: magic numbers first, then the TIFF structure with the makers' rules.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "probe_limits.h"
#include "zorva/base/trim.h"
#include "zorva/raw/dng.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"

namespace zorva::raw {
namespace {

// True only when the whole text fits in b at pos. strlen stops at a zero byte, so signatures
// containing zeros need the overload that takes a byte list.
bool at(std::span<const std::uint8_t> b, std::size_t pos, const char* text) {
    const std::size_t n = std::strlen(text);
    return b.size() >= pos + n && std::memcmp(b.data() + pos, text, n) == 0;
}
bool at(std::span<const std::uint8_t> b, std::size_t pos, std::initializer_list<std::uint8_t> v) {
    return b.size() >= pos + v.size() && std::equal(v.begin(), v.end(), b.begin() + static_cast<std::ptrdiff_t>(pos));
}

std::optional<RawFormat> by_magic(std::span<const std::uint8_t> b) {
    if (b.size() >= 12 && at(b, 4, "ftypcrx ")) return RawFormat::Cr3;
    // The two texts share the M at offset 7 and together spell FUJIFILMCCD-RAW in 15 bytes.
    if (b.size() >= 15 && at(b, 0, "FUJIFILM") && at(b, 7, "MCCD-RAW")) return RawFormat::Raf;
    if (at(b, 0, "IIRO") || at(b, 0, "IIRS") || at(b, 0, "MMOR")) return RawFormat::Orf;
    if (at(b, 0, {0x49, 0x49, 0x55, 0x00})) return RawFormat::Rw2;
    if (at(b, 0, {0x00, 0x4D, 0x52, 0x4D})) return RawFormat::Mrw;
    if (at(b, 0, "FOVb")) return RawFormat::X3f;
    if (b.size() >= 14 && at(b, 0, "II") && at(b, 6, "HEAPCCDR")) return RawFormat::Crw;
    // The first four bytes open any classic little-endian TIFF; the CR at offset 8 tells this one
    // apart.
    if (b.size() >= 10 && at(b, 0, {0x49, 0x49, 0x2A, 0x00}) && at(b, 8, "CR")) return RawFormat::Cr2;
    return std::nullopt;
}

// Phase One keeps its raw data in a block of its own, the EXIF maker note ("IIII" and a byte
// then "waR", or "MMMMRaw" and a byte), in front of a placeholder first image.
bool has_phase_one_block(const tiff::Tiff& t, std::span<const std::uint8_t> bytes) {
    const tiff::Ifd* exif = t.exif();
    const tiff::Entry* note = exif ? exif->get(37500) : nullptr;
    // An offset equal to the size is allowed: the rest is then empty and both tests fail.
    if (!note || note->offset > bytes.size()) return false;
    const auto rest = bytes.subspan(note->offset);
    return (at(rest, 0, "IIII") && at(rest, 5, "waR")) || at(rest, 0, "MMMMRaw");
}

std::string upper(std::string s) {
    // toupper is undefined for most negative values, which a byte above 127 can become as a plain
    // char.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The order of the rules decides. A DNG is settled before the maker is looked at, since DNG files
// carry makers' names too; the maker rules come next, then the vendor structure tests, and the
// general TIFF tests last. t must have at least one IFD.
std::optional<RawFormat> by_structure(const tiff::Tiff& t, std::span<const std::uint8_t> bytes) {
    const tiff::Ifd& ifd0 = t.ifds.front();
    if (ifd0.contains(50706)) return RawFormat::Dng;

    const tiff::Value* make_v = t.find(271);
    const std::string make = upper(make_v ? make_v->as_str().value_or("") : "");
    const std::string model = upper(std::string(base::trim(ifd0.string(272).value_or(""))));
    const auto all = t.all_ifds();
    const bool raw = has_raw_ifd(t);
    const tiff::Ifd* exif = t.exif();
    // A weaker sign than raw: an EXIF entry 41730 alone suffices for the makers whose rules accept
    // it.
    const bool cfa_hint = raw || (exif && exif->contains(41730));
    const bool maker_compression = raw || std::ranges::any_of(all, [](const tiff::Ifd* i) {
                                       const auto c = i->u16(259);
                                       return c && *c >= 32769 && *c <= 32773;
                                   });
    const auto bits0 = ifd0.u64s(258);
    // Twelve or fourteen bits per sample in the first IFD are enough here. An 8-bit TIFF with a
    // Sony make and no raw IFD normally goes on to the later rules.
    const bool deep = raw ||
                      (bits0 && std::ranges::any_of(*bits0, [](std::uint64_t b) { return b == 12 || b == 14; })) ||
                      (model == "DSLR-A100" && ifd0.u16(259) == 6 && ifd0.contains(330));

    // by_magic has already taken the files with the CR signature; this rule knows others by their
    // fourth IFD.
    if (make.starts_with("CANON") && t.ifds.size() >= 4 && t.ifds[3].u16(259) == 6) return RawFormat::Cr2;
    if (make.starts_with("NIKON") && raw) return all.size() <= 1 ? RawFormat::Nrw : RawFormat::Nef;
    if (make.starts_with("SONY") && deep) return RawFormat::Arw;
    if (make.starts_with("HASSELBLAD") && std::ranges::any_of(all, [](const tiff::Ifd* i) {
            return i->u16(259) == 32767 || i->contains(28688);
        }))
        return RawFormat::Arw;
    if (make.starts_with("PENTAX") && cfa_hint) return RawFormat::Pef;
    if (make.starts_with("RICOH") && cfa_hint) return RawFormat::Pef;
    // Must precede the next rule: with a raw IFD both would match, and the maker note picks Pef.
    if (make.starts_with("SAMSUNG") && cfa_hint && has_pentax_maker_note(t, bytes)) return RawFormat::Pef;
    if (make.starts_with("SAMSUNG") && maker_compression) return RawFormat::Srw;
    if (vendor::erf::raw_ifd(t, bytes.size())) return RawFormat::Erf;
    if (vendor::mef::raw_ifd(t, bytes.size())) return RawFormat::Mef;
    if (vendor::kodak::raw_ifd(t, bytes, bytes.size())) return RawFormat::KodakDcs;
    const bool plain = dng::is_plain_cfa_tiff(t, bytes);
    if (raw || plain) return plain ? RawFormat::CfaTiff : RawFormat::OtherTiff;
    // No raw IFD was found by now. The tests from here on still report OtherTiff for a file whose
    // structure hints at a larger or separately kept image.
    if (thumbnail_shell(t, bytes.size())) return RawFormat::OtherTiff;
    if (is_preview_container(ifd0)) return RawFormat::OtherTiff;
    if (is_leaf_mosaic(ifd0)) return RawFormat::OtherTiff;
    if (has_phase_one_block(t, bytes)) return RawFormat::OtherTiff;
    return std::nullopt;
}

}  // namespace

tiff::Limits probe_limits() {
    tiff::Limits l;
    l.max_bytes = std::nullopt;
    l.max_ifds = 256;
    l.max_depth = 10;
    l.max_entries = 8192;
    l.follow_children = true;
    l.variants = true;
    return l;
}

std::optional<RawFormat> probe(std::span<const std::uint8_t> bytes) {
    // A magic match skips the parse, so a truncated file with the right first bytes still gets its
    // format.
    if (const auto f = by_magic(bytes)) return f;
    if (!tiff::Tiff::sniff(bytes)) return std::nullopt;
    const auto t = tiff::Tiff::parse_with(bytes, probe_limits());
    if (!t || t->ifds.empty()) return std::nullopt;
    return by_structure(*t, bytes);
}

bool has_raw_ifd(const tiff::Tiff& t) {
    for (const tiff::Ifd* ifd : t.all_ifds()) {
        if (ifd->u16(262) == 32803) return true;
        if (const auto c = ifd->u16(259))
            if (*c == 32767 || *c == 32769 || *c == 32770 || *c == 99 || *c == 34713 || *c == 65535) return true;
        if (ifd->contains(28688) || ifd->contains(33422) || ifd->contains(33421)) return true;
    }
    return false;
}

bool has_pentax_maker_note(const tiff::Tiff& t, std::span<const std::uint8_t> bytes) {
    const tiff::Ifd* exif = t.exif();
    const tiff::Entry* note = exif ? exif->get(37500) : nullptr;
    if (!note || note->offset > bytes.size()) return false;
    const auto rest = bytes.subspan(note->offset);
    if (at(rest, 0, {'A', 'O', 'C', 0})) return true;
    return at(rest, 0, {'P', 'E', 'N', 'T', 'A', 'X', ' ', 0});
}

bool is_preview_container(const tiff::Ifd& ifd) {
    // An IFD without width and height is no image itself; 513 or 330 points on to a JPEG or to
    // child IFDs.
    return !ifd.contains(256) && !ifd.contains(257) && (ifd.contains(513) || ifd.contains(330));
}

bool is_leaf_mosaic(const tiff::Ifd& ifd) {
    if (!ifd.contains(34310)) return false;
    // Samples per pixel defaults to 1 in TIFF, so a missing 277 counts as a single channel.
    return !ifd.contains(277) || ifd.u64(277) == 1;
}

// Finds a small first image that stands for one at least four times as wide and as high: 160x120
// needs 640x480. The largest fitting sub-IFD wins; without one, the EXIF size is accepted only if
// the file has room for that many pixels.
std::optional<ThumbnailShell> thumbnail_shell(const tiff::Tiff& t, std::uint64_t file_length) {
    if (t.ifds.empty()) return std::nullopt;
    const tiff::Ifd& ifd0 = t.ifds.front();
    const auto w0 = ifd0.u32(256), h0 = ifd0.u32(257);
    if (!w0 || !h0 || *w0 == 0 || *h0 == 0) return std::nullopt;
    const std::uint64_t w4 = std::uint64_t{*w0} * 4, h4 = std::uint64_t{*h0} * 4;

    std::optional<ThumbnailShell> best;
    std::uint64_t best_area = 0;
    for (const tiff::Ifd& sub : ifd0.sub_ifds) {
        if (!sub.image()) continue;
        const auto w = sub.u32(256), h = sub.u32(257);
        if (!w || !h || *w < w4 || *h < h4) continue;
        const std::uint64_t area = std::uint64_t{*w} * *h;
        if (!best || area > best_area) best = ThumbnailShell{*w0, *h0, *w, *h}, best_area = area;
    }
    if (best) return best;

    const tiff::Ifd* exif = t.exif();
    const auto W = exif ? exif->u32(40962) : std::nullopt;
    const auto H = exif ? exif->u32(40963) : std::nullopt;
    if (!W || !H || *H < h4 || *W < w4) return std::nullopt;

    // Keyed by offset, so a chunk that two IFDs refer to is counted once.
    std::map<std::uint64_t, std::uint64_t> counted;
    for (const tiff::Ifd* ifd : t.all_ifds()) {
        const auto info = ifd->image();
        if (!info) continue;
        for (const auto& c : info->chunks(file_length)) counted[c.offset] = c.length;
    }
    std::uint64_t total = 0;
    // Saturating keeps huge lengths from wrapping to a small total; a total above the file length
    // leaves 0 remaining.
    for (const auto& [off, len] : counted)
        if (__builtin_add_overflow(total, len, &total)) total = UINT64_MAX;
    const std::uint64_t remaining = total > file_length ? 0 : file_length - total;
    std::uint64_t bits = 0;
    const bool overflow = __builtin_mul_overflow(remaining, 8, &bits);
    // At least one bit per pixel must be left: 6000x4000 needs 24,000,000 bits, or 3,000,000 bytes
    // outside the counted chunks. An overflow means far more room than that, so it passes.
    if (!overflow && bits < std::uint64_t{*W} * *H) return std::nullopt;
    return ThumbnailShell{*w0, *h0, *W, *H};
}

}  // namespace zorva::raw
