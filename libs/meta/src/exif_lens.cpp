// Lens facts from where cameras put them: LensSpecification or DNGLensInfo, Nikon's lens
// tag 0x0084 and Panasonic's LensType 0x0051 in their maker notes.

#include "exif_lens.h"

#include <cmath>
#include <cstring>

#include "text.h"
#include "zorva/meta/container.h"
#include "zorva/meta/exif.h"
#include "zorva/tiff/makernote.h"

namespace zorva::meta::exif {

namespace {


// Compares only the first five letters and ignores ASCII case, so both "NIKON CORPORATION" and
// "Nikon" match. A shorter make is refused before indexing.
bool is_nikon(const std::optional<std::string>& make) {
    if (!make) return false;
    std::string_view m = detail::trim(*make);
    if (m.size() < 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        char c = m[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != "NIKON"[i]) return false;
    }
    return true;
}

std::optional<std::span<const std::uint8_t>> maker_note_bytes(const tiff::Ifd* exif) {
    if (!exif) return std::nullopt;
    const tiff::Value* v = exif->value(37500);
    if (!v) return std::nullopt;
    // The result is a span that owns nothing, so the directory must outlive its use.
    return v->bytes();  // Byte, Ascii and Undefined only
}

std::optional<std::array<double, 4>> nikon_lens(std::span<const std::uint8_t> note,
                                                const std::optional<std::string>& make, tiff::ByteOrder order) {
    // The note is passed as its own buffer starting at 0, so its offsets are resolved within it.
    // Panasonic's note is handled differently below.
    auto mn = tiff::parse_makernote(note, 0, note.size(), order, make ? std::optional<std::string_view>(*make)
                                                                       : std::nullopt);
    if (!mn) return std::nullopt;
    auto v = mn->ifd.f64s(0x0084);
    if (!v || v->size() != 4) return std::nullopt;
    const auto& s = *v;
    auto focal_ok = [](double f) { return positive(f) && f < 10000; };
    auto aperture_ok = [](double a) { return positive(a) && a < 100; };
    // The values are shortest and longest focal length, then the widest aperture at each. 24, 70,
    // 2.8, 2.8 passes; 70, 24, 2.8, 2.8 is refused because the range runs backwards.
    if (!focal_ok(s[0]) || !focal_ok(s[1]) || s[1] < s[0] || !aperture_ok(s[2]) || !aperture_ok(s[3]))
        return std::nullopt;
    return std::array<double, 4>{s[0], s[1], s[2], s[3]};
}

}  // namespace

std::optional<std::array<double, 4>> lens_specification(const tiff::Ifd* exif, const tiff::Ifd* ifd0,
                                                        const std::optional<std::string>& make,
                                                        tiff::ByteOrder order) {
    std::optional<std::vector<double>> spec;
    // Presence picks the source: an unusable 42034 is not replaced by the DNG tag 50736, but still
    // leads on to the Nikon maker note.
    if (exif && exif->contains(42034)) spec = exif->f64s(42034);
    else if (ifd0 && ifd0->contains(42034)) spec = ifd0->f64s(42034);  // put in IFD0 by some programs
    else if (ifd0) spec = ifd0->f64s(50736);
    // Only the first focal length must be positive; the other three are passed on as read, so an
    // unknown aperture does not discard the lens.
    if (spec && spec->size() == 4 && positive((*spec)[0])) return std::array<double, 4>{(*spec)[0], (*spec)[1], (*spec)[2], (*spec)[3]};
    if (is_nikon(make)) {
        if (auto note = maker_note_bytes(exif)) return nikon_lens(*note, make, order);
    }
    return std::nullopt;
}

std::optional<std::string> panasonic_lens(std::span<const std::uint8_t> bytes, const tiff::Tiff& t) {
    const tiff::Ifd* exif = t.exif();
    if (!exif) return std::nullopt;
    const tiff::Entry* e = exif->get(37500);
    if (!e) return std::nullopt;
    auto raw = e->value.bytes();
    // Comparing 10 bytes includes the NUL after the name, hence the size check first.
    if (!raw || raw->size() < 10 || std::memcmp(raw->data(), "Panasonic", 10) != 0) return std::nullopt;
    std::string make;
    if (!t.ifds.empty()) make = t.ifds.front().string(271).value_or("");
    // Offsets inside this note count from the start of the TIFF data, not of the note, so the
    // whole buffer goes in with the note's position. For that reason bytes must be the very span
    // that t was parsed from.
    auto mn = tiff::parse_makernote(bytes, e->offset, e->count(), t.order, make);
    if (!mn) return std::nullopt;
    return text(&mn->ifd, 0x0051);
}

// Tries the file's own maker note first, then that of the JPEG preview embedded under tag 46. The
// second step calls panasonic_lens, not this function, so the search goes one level deep at most.
std::optional<std::string> panasonic_maker_note_lens(std::span<const std::uint8_t> bytes, const tiff::Tiff& t) {
    if (auto lens = panasonic_lens(bytes, t)) return lens;
    if (t.ifds.empty()) return std::nullopt;
    auto preview = t.ifds.front().bytes(46);
    if (!preview) return std::nullopt;
    auto found = container::jpeg_segments(*preview);
    if (!found.exif) return std::nullopt;
    std::span<const std::uint8_t> payload = *found.exif;
    if (payload.size() >= 6 && std::memcmp(payload.data(), "Exif", 5) == 0) payload = payload.subspan(6);
    auto inner = tiff::Tiff::parse(payload);
    if (!inner) return std::nullopt;
    // The preview's EXIF is a TIFF of its own, so its payload, without the prefix, is paired with
    // its own tree and not with the outer bytes.
    return panasonic_lens(payload, *inner);
}

}  // namespace zorva::meta::exif
