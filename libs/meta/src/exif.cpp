/*
 * Turns a TIFF tree, or raw EXIF bytes, into one Metadata record. from_tiff reads fields from IFD0
 * and the EXIF directory, through helpers that can look in the other directory when the usual one
 * lacks a tag, then merges the IPTC block and XMP packet held in IFD0. try_read_exif wraps it for
 * raw bytes and adds what needs those bytes: the Panasonic lens and ISO, and the focus data.
 * read_exif does the same but turns a parse error into an empty record. date_is_date_time shares
 * the date search with from_tiff, so both pick the same EXIF date.
 */
#include "zorva/meta/exif.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "exif_lens.h"
#include "text.h"
#include "zorva/meta/container.h"
#include "zorva/meta/focus_sony.h"
#include "zorva/meta/iptc.h"
#include "zorva/meta/xmp.h"
#include "zorva/tiff/writer.h"

namespace zorva::meta::exif {

namespace {

using tiff::Ifd;


std::optional<double> positive_of(const Ifd* ifd, std::uint16_t tag) {
    if (!ifd) return std::nullopt;
    auto v = ifd->f64(tag);
    if (v && positive(*v)) return v;
    return std::nullopt;
}

// The directory a tag is read from: its usual one, or the other of IFD0 and the EXIF IFD
// when only that one has it (programs put tags in either, and other readers find them
// wherever they are).
const Ifd* holder(const Ifd* usual, const Ifd* other, std::uint16_t tag) {
    // Presence decides, not quality: a tag that exists here but holds an unusable value still
    // hides the other directory's. The result can be null when neither has the tag, so callers
    // check it.
    if (usual && usual->contains(tag)) return usual;
    if (other && other->contains(tag)) return other;
    return usual;
}

std::optional<std::string> text_of(const Ifd* usual, const Ifd* other, std::uint16_t tag) {
    return text(holder(usual, other, tag), tag);
}

// The text in its usual directory, else the other's: a blank one counts as none there.
std::optional<std::string> text_either(const Ifd* usual, const Ifd* other, std::uint16_t tag) {
    if (auto t = text(usual, tag)) return t;
    return text(other, tag);
}

std::optional<double> exposure_time(const Ifd* exif, const Ifd* ifd0) {
    if (auto v = positive_of(holder(exif, ifd0, 33434), 33434)) return v;
    if (const Ifd* h = holder(exif, ifd0, 37377)) {
        // The APEX fallback is a base-2 logarithm: a value of 7 gives 2^-7 = 1/128 s. The bound of
        // 64 rejects absurd values, and NaN too, since its comparison is false.
        if (auto tv = h->f64(37377); tv && std::abs(*tv) < 64) return std::exp2(-*tv);
    }
    return std::nullopt;
}

std::optional<double> f_number(const Ifd* exif, const Ifd* ifd0) {
    if (auto v = positive_of(holder(exif, ifd0, 33437), 33437)) return v;
    if (const Ifd* h = holder(exif, ifd0, 37378)) {
        // The APEX aperture counts in squares of the f-number, hence the halving: 6 gives 2^3 =
        // f/8.
        if (auto av = h->f64(37378); av && std::abs(*av) < 64) return std::exp2(*av / 2);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> iso(const Ifd* exif, const Ifd* ifd0) {
    std::optional<std::uint64_t> sensitivity;
    if (const Ifd* h = holder(exif, ifd0, 34855)) sensitivity = h->u64(34855);
    std::optional<std::uint64_t> alternative;
    // When 34866 exists it is the only alternative, even if its value is zero or unreadable; 34867
    // is tried only in its absence.
    if (const Ifd* h = holder(exif, ifd0, 34866); h && h->contains(34866)) alternative = h->u64(34866);
    else if (const Ifd* h2 = holder(exif, ifd0, 34867)) alternative = h2->u64(34867);
    bool s_counts = sensitivity && *sensitivity != 0;
    bool a_counts = alternative && *alternative != 0;
    std::optional<std::uint64_t> v;
    // 34855 is usually a 16-bit field, and 65535 there means the real value may be elsewhere. With
    // 65535 and an alternative of 102400 the result is 102400; with 400 the alternative is
    // ignored. Zero counts as missing on both sides.
    if (s_counts) v = (*sensitivity == 65535 && a_counts) ? alternative : sensitivity;
    else if (a_counts) v = alternative;
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*v, 0xFFFFFFFFu));
}

struct DateCandidate {
    const Ifd* ifd;
    std::uint16_t date, subsec, offset;
};

// The first candidate whose date reads, with that date.
std::optional<std::pair<DateCandidate, datetime::DateTime>> first_date(const Ifd* exif, const Ifd* ifd0) {
    // Order is preference: when the picture was taken, when it was digitized, then the general
    // date 306. Each date carries its own subsecond and offset tags, so the parts of different
    // dates are not mixed. A missing or unparsable date passes the turn to the next candidate.
    const DateCandidate candidates[] = {{exif, 36867, 37521, 36881}, {exif, 36868, 37522, 36882}, {ifd0, 306, 37520, 36880}};
    for (const auto& c : candidates) {
        auto t = text_of(c.ifd, c.ifd == exif ? ifd0 : exif, c.date);
        if (!t) continue;
        if (auto d = datetime::DateTime::parse_exif(*t)) return std::pair{c, *d};
    }
    return std::nullopt;
}

std::optional<datetime::DateTime> date_taken(const Ifd* exif, const Ifd* ifd0) {
    if (auto found = first_date(exif, ifd0)) {
        auto& [c, date] = *found;
        std::optional<datetime::DateTime> d = date;
        if (auto sub = text_of(exif, ifd0, c.subsec)) *d = d->with_subsec(*sub);
        d->offset_minutes.reset();
        // An offset text that does not parse leaves the offset unset and keeps the date.
        if (auto off = text_of(exif, ifd0, c.offset)) d->offset_minutes = datetime::DateTime::parse_offset(*off);
        return d;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> dimension(const Ifd* exif, const Ifd* ifd0, std::uint16_t exif_tag,
                                       std::uint16_t ifd0_tag) {
    if (const Ifd* h = holder(exif, ifd0, exif_tag)) {
        // A zero in the EXIF tag counts as missing and falls through to the IFD0 tag, whose value
        // is returned as it stands.
        if (auto v = h->u32(exif_tag); v && *v != 0) return v;
    }
    if (ifd0) return ifd0->u32(ifd0_tag);
    return std::nullopt;
}

// Up to three numbers written in a text ("48 51 18.36", "48,51.306"), as some programs
// store a coordinate.
std::optional<std::vector<double>> numbers_in(const std::string& text) {
    std::vector<double> out;
    for (std::size_t i = 0; i < text.size() && out.size() < 3;) {
        const char c = text[i];
        // A number starts at a digit, or at a point followed by one, so each pass moves i forward.
        // Other characters, minus signs included, are skipped as separators; the hemisphere comes
        // from the reference tag instead.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() &&
                                                              std::isdigit(static_cast<unsigned char>(text[i + 1]))))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end < text.size() && text[end] == '.') {
            ++end;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        }
        out.push_back(std::strtod(text.substr(i, end - i).c_str(), nullptr));
        i = end;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// Degrees + minutes / 60 + seconds / 3600 from the first three values (rationals, or
// numbers in a text).
std::optional<double> coordinate(const Ifd& gps, std::uint16_t tag) {
    auto v = gps.f64s(tag);
    if (!v || v->empty()) {
        if (auto t = text(&gps, tag)) v = numbers_in(*t);
    }
    if (!v || v->empty()) return std::nullopt;
    double parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < v->size(); ++i) parts[i] = (*v)[i];
    // Missing parts count as zero, so both notations work: 48, 51, 18.36 gives 48 + 0.85 + 0.0051
    // = 48.8551, and 48, 51.306 gives 48 + 0.8551, the same.
    double sum = parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (!std::isfinite(sum)) return std::nullopt;
    return sum;
}

// The first character of a coordinate's reference (N, S, E or W); none when the reference
// is missing or blank.
std::optional<char> reference(const Ifd& gps, std::uint16_t tag) {
    auto s = text(&gps, tag);
    if (!s) return std::nullopt;
    // Indexing needs no check because text() does not return an empty string.
    return (*s)[0];
}

std::optional<GpsPosition> gps_position(const Ifd& gps) {
    auto lat = coordinate(gps, 2);
    auto lon = coordinate(gps, 4);
    // Blank GPS tags (coordinates of zero or of no values, without references) are no
    // position: read as given they would place the photo at 0° 0'.
    const auto lat_ref = reference(gps, 1), lon_ref = reference(gps, 3);
    if (!lat || !lon || !lat_ref || !lon_ref) return std::nullopt;
    // Only a capital S or W negates; another non-blank reference leaves the value positive.
    if (*lat_ref == 'S') *lat = -*lat;
    if (*lon_ref == 'W') *lon = -*lon;
    if (std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    GpsPosition p{*lat, *lon, std::nullopt};
    if (auto alt = gps.f64(6); alt && std::isfinite(*alt)) {
        // Reference 1 means below sea level, so the stored magnitude is negated; a missing
        // reference counts as above.
        p.altitude = gps.i64(5) == 1 ? -*alt : *alt;
    }
    return p;
}

std::optional<std::vector<std::uint8_t>> iptc_bytes(const Ifd& ifd0, tiff::ByteOrder order) {
    const tiff::Value* v = ifd0.value(33723);
    if (!v) return std::nullopt;
    if (v->type() == tiff::Type::Byte || v->type() == tiff::Type::Undefined) {
        auto raw = v->bytes();
        return std::vector<std::uint8_t>(raw->begin(), raw->end());
    }
    // The block may be declared with a wider type such as LONG. Encoding the value in the file's
    // own byte order gives a byte stream again, as the IPTC parser expects.
    return tiff::encode(order, *v);
}

// The packet of tag 700 (BYTE, ASCII or UNDEFINED) as text.
std::optional<std::string> xmp_packet(const Ifd& ifd0) {
    auto raw = ifd0.bytes(700);
    if (!raw) return std::nullopt;
    return detail::xmp_text(*raw);
}

}  // namespace

// Gives trimmed text, or nothing when the directory or tag is missing or the text is blank, so a
// result is never empty. A null directory is accepted, which lets callers pass optional
// directories directly.
std::optional<std::string> text(const Ifd* ifd, std::uint16_t tag) {
    if (!ifd) return std::nullopt;
    auto s = ifd->string(tag);
    if (!s) return std::nullopt;
    std::string_view t = detail::trim(*s);
    // The explicit length of 2 is needed because the set contains a NUL, which would otherwise end
    // the literal.
    if (t.empty() || t.find_first_not_of(std::string_view("\0 ", 2)) == std::string_view::npos) return std::nullopt;
    return std::string(t);
}

// Tolerates a tree without directories: ifd0 is then null, which the helpers and the checks below
// allow for. The make has to be read before the lens, since lens_specification uses it to choose
// the maker-note fallback.
Metadata from_tiff(const tiff::Tiff& t) {
    Metadata md;
    const Ifd* ifd0 = t.ifds.empty() ? nullptr : &t.ifds.front();
    const Ifd* exif = t.exif();
    const Ifd* gps = t.gps();

    md.make = text_either(ifd0, exif, 271);
    md.model = text_either(ifd0, exif, 272);
    // DNG files can carry the model in a tag of their own, 50708, and likewise the serial number
    // in 50735 further down.
    if (!md.model) md.model = text(ifd0, 50708);
    md.software = text_of(ifd0, exif, 305);
    md.creator = text_of(ifd0, exif, 315);
    md.copyright = text_of(ifd0, exif, 33432);
    md.description = text_of(ifd0, exif, 270);
    md.serial_number = text_of(exif, ifd0, 42033);
    if (!md.serial_number) md.serial_number = text(ifd0, 50735);
    md.lens_make = text_of(exif, ifd0, 42035);
    md.lens_model = text_of(exif, ifd0, 42036);
    md.lens_serial = text_of(exif, ifd0, 42037);
    md.lens_spec = lens_specification(exif, ifd0, md.make, t.order);

    // The orientation stays with IFD0, where the decoders take it from.
    if (ifd0) {
        // TIFF numbers orientations 1 to 8 and the enum is counted from 0, so 6 becomes 5. Values
        // outside that range leave the field as it was.
        if (auto o = ifd0->u16(274); o && *o >= 1 && *o <= 8) md.orientation = static_cast<geom::Orientation>(*o - 1);
    }
    if (const Ifd* h = holder(ifd0, exif, 18246)) {
        // Clamped before narrowing to 8 bits: any negative rating becomes -1 and anything above 5
        // becomes 5.
        if (auto r = h->i64(18246)) md.rating = static_cast<std::int8_t>(*r < 0 ? -1 : (*r > 5 ? 5 : *r));
    }

    md.exposure_time = exposure_time(exif, ifd0);
    md.f_number = f_number(exif, ifd0);
    md.iso = iso(exif, ifd0);
    md.focal_length = positive_of(holder(exif, ifd0, 37386), 37386);
    md.focal_length_35mm = positive_of(holder(exif, ifd0, 41989), 41989);
    const auto exif_u16 = [&](std::uint16_t tag) -> std::optional<std::uint16_t> {
        const Ifd* h = holder(exif, ifd0, tag);
        return h ? h->u16(tag) : std::nullopt;
    };
    if (const Ifd* h = holder(exif, ifd0, 37380)) {
        if (auto b = h->f64(37380); b && std::isfinite(*b) && std::abs(*b) < 100) md.exposure_bias = b;
    }
    md.exposure_program = exif_u16(34850);
    md.metering_mode = exif_u16(37383);
    md.white_balance = exif_u16(41987);
    // Bit 0 of the flash value tells whether it fired; the full value is kept beside it.
    if (auto f = exif_u16(37385)) md.flash = Flash{*f, (*f & 1) != 0};
    md.date_taken = date_taken(exif, ifd0);
    md.width = dimension(exif, ifd0, 40962, 256);
    md.height = dimension(exif, ifd0, 40963, 257);
    if (gps) md.gps = gps_position(*gps);

    if (ifd0) {
        // Runs after the EXIF fields are set, and IPTC goes before XMP, so overlay_user_fields
        // works on a record that already holds both.
        if (auto block = iptc_bytes(*ifd0, t.order)) md.fill_missing(iptc::parse_iptc(*block));
        if (auto packet = xmp_packet(*ifd0)) {
            if (auto x = xmp::parse_xmp_metadata(*packet)) {
                md.overlay_user_fields(x->meta);
                md.fill_missing(x->meta);
            }
        }
    }
    return md;
}

std::expected<Metadata, tiff::TiffError> try_read_exif(std::span<const std::uint8_t> bytes) {
    // The comparison covers "Exif" and its NUL, and one further padding byte is dropped with them.
    // TIFF offsets count from the byte after this prefix, so the shortened span must also be the
    // one given to the lens and focus readers below.
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "Exif", 5) == 0) bytes = bytes.subspan(6);
    auto t = tiff::Tiff::parse(bytes);
    if (!t) return std::unexpected(std::move(t.error()));
    Metadata md = from_tiff(*t);
    if (!md.lens_model) md.lens_model = panasonic_maker_note_lens(bytes, *t);
    // Panasonic's RW2 files keep the ISO in a tag of their own raw IFD (0x0017), often with
    // no ISO in the EXIF of their embedded preview.
    if (!md.iso && bytes.size() >= 4 && std::memcmp(bytes.data(), "IIU\0", 4) == 0 && !t->ifds.empty()) {
        if (auto v = t->ifds.front().u32(0x0017); v && *v != 0) md.iso = v;
    }
    const auto given = [](const std::optional<std::string>& s) { return s && !s->empty() ? s : std::nullopt; };
    // Comes last because it takes the make, model and orientation that from_tiff has settled.
    md.focus = focus::read(bytes, *t, given(md.make), given(md.model), md.orientation);
    return md;
}

// A caller cannot tell unreadable bytes from bytes without metadata here; try_read_exif keeps the
// error.
Metadata read_exif(std::span<const std::uint8_t> bytes) {
    auto md = try_read_exif(bytes);
    return md ? std::move(*md) : Metadata{};
}

bool date_is_date_time(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 6 && std::memcmp(bytes.data(), "Exif", 5) == 0) bytes = bytes.subspan(6);
    auto t = tiff::Tiff::parse(bytes);
    if (!t) return false;
    const auto found = first_date(t->exif(), t->ifds.empty() ? nullptr : &t->ifds.front());
    // True only if neither 36867 nor 36868 gave a readable date and 306 did, in whichever
    // directory it was found.
    return found && found->first.date == 306;
}

}  // namespace zorva::meta::exif
