/*
 * Builds Sony TIFF streams whose maker note holds the entries a test picks. Offsets inside the
 * note count from the start of the stream, so sony_tiff writes the file twice: a pass with a blank
 * note shows where the writer puts it, and a second pass fills in a note made for that offset. The
 * entry helpers supply values in their stored form.
 */
#include "focus_fixtures.h"

#include <stdexcept>

#include "zorva/tiff/tiff.h"
#include "zorva/tiff/walk.h"

namespace zorva::meta::testing {

namespace {

void put16(tiff::ByteOrder order, Bytes& out, std::uint32_t v) { tiff::put_u16(order, out, static_cast<std::uint16_t>(v)); }

tiff::IfdBuilder ifd0_of(const SonyShot& shot, const Bytes& note) {
    tiff::IfdBuilder exif, ifd0;
    exif.set(37500, undefined(note));
    ifd0.set(271, ascii(shot.make)).set(272, ascii(shot.model));
    if (shot.orientation) ifd0.set(274, shorts({*shot.orientation}));
    if (shot.strip_bytes) ifd0.set_image(tiff::StripData{1, {Bytes(shot.strip_bytes, 0x5A)}});
    ifd0.set_child(34665, exif);
    return ifd0;
}

}  // namespace

Bytes u16s(tiff::ByteOrder order, const std::vector<std::uint16_t>& v) {
    Bytes out;
    for (auto x : v) put16(order, out, x);
    return out;
}

NoteEntry short_entry(tiff::ByteOrder order, std::uint16_t tag, const std::vector<std::uint16_t>& v) {
    return {tag, 3, static_cast<std::uint32_t>(v.size()), u16s(order, v)};
}

NoteEntry byte_entry(std::uint16_t tag, std::uint8_t v) { return {tag, 1, 1, {v}}; }

NoteEntry undefined_entry(std::uint16_t tag, const Bytes& b) {
    return {tag, 7, static_cast<std::uint32_t>(b.size()), b};
}

std::uint8_t sony_encipher(std::uint8_t b) {
    // Cubing modulo 249 maps 0 to 248 one to one onto the same range, so the step can be undone. 3
    // becomes 27, and 15 becomes 138 (3375 - 13 * 249).
    if (b >= 249) return b;
    const unsigned x = b;
    return static_cast<std::uint8_t>(x * x * x % 249);
}

NoteEntry area_used_entry(std::uint8_t mode_byte, std::uint8_t area_used, std::size_t size) {
    Bytes b(size, 0x11);
    // A size of 23 keeps the mode and leaves out the area; 22 or less leaves out both.
    if (size > 22) b[22] = sony_encipher(mode_byte);
    if (size > 23) b[23] = sony_encipher(area_used);
    return undefined_entry(0x9402, b);
}

Bytes maker_note(const std::vector<NoteEntry>& entries, std::uint64_t at, tiff::ByteOrder order, bool sony_header) {
    Bytes out;
    if (sony_header) append(out, std::string_view("SONY DSC \0\0\0", 12));
    const std::uint64_t ifd_size = 2 + 12 * entries.size() + 4;
    // With the 12-byte header and three entries, the values kept outside the entries start 12 + 42
    // = 54 bytes after `at`.
    std::uint64_t data_at = at + out.size() + ifd_size;
    Bytes data;
    put16(order, out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        put16(order, out, e.tag);
        put16(order, out, e.type);
        tiff::put_u32(order, out, e.count);
        if (e.data.size() != std::uint64_t{e.count} * tiff::type_size(e.type).value_or(8)) throw std::logic_error("entry size");
        if (e.data.size() <= 4) {
            // Values of up to four bytes stand in the entry itself, at the front of the field.
            Bytes field = e.data;
            field.resize(4, 0);
            append(out, field);
        } else {
            tiff::put_u32(order, out, static_cast<std::uint32_t>(data_at + data.size()));
            append(data, e.data);
            // Keeps the next value at an even distance from the first.
            if (data.size() % 2) data.push_back(0);
        }
    }
    tiff::put_u32(order, out, 0);
    append(out, data);
    return out;
}

Bytes sony_tiff(const SonyShot& shot) {
    const tiff::TiffWriter writer{shot.order, false};
    // The writer places the note by its size alone: lay it out once to learn where.
    const Bytes sized = maker_note(shot.note, 0, shot.order, shot.sony_header);
    // `at` goes into fixed-width fields, so the note made for 0 already has its final size.
    const Bytes first = *writer.write({ifd0_of(shot, Bytes(sized.size(), 0))});
    const auto parsed = tiff::Tiff::parse(first);
    if (!parsed || !parsed->exif() || !parsed->exif()->get(37500)) throw std::logic_error("no maker note");
    const std::uint64_t at = parsed->exif()->get(37500)->offset;
    Bytes out = *writer.write({ifd0_of(shot, maker_note(shot.note, at, shot.order, shot.sony_header))});
    if (out.size() != first.size()) throw std::logic_error("layout moved");
    return out;
}

}  // namespace zorva::meta::testing
