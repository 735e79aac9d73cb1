/*
 * Recognises a maker note by its leading signature and parses the IFD inside it. choose() turns
 * the signature into a Choice: where the IFD starts, its byte order and what its offsets count
 * from. read() then hands that to the general IFD parser over the whole buffer, because offsets
 * may count from the start of the file. The result is absent if the IFD fails to parse or yields
 * no entries.
 */
#include "zorva/tiff/makernote.h"

#include <cstring>
#include <limits>

#include "cursor.h"
#include "zorva/tiff/reader.h"

namespace zorva::tiff {

namespace {

Limits makernote_limits() {
    Limits l;
    l.max_ifds = 64;
    l.max_depth = 3;
    return l;
}

// base is the absolute position that offsets inside the note are added to: 0 means they count from
// the start of the buffer, start that they count from the note.
struct Choice {
    MakerNoteKind kind;
    std::uint64_t ifd_at;  // relative to start
    ByteOrder order;
    std::uint64_t base;
};

class Window {
public:
    Window(std::span<const std::uint8_t> w) : w_(w) {}
    std::size_t size() const { return w_.size(); }
    // The signature `s` (its size counts the trailing NUL when written with one) at `at`.
    bool starts(std::string_view s, std::size_t at = 0) const {
        // Compares at with the size before subtracting, so the subtraction cannot wrap.
        return at <= w_.size() && s.size() <= w_.size() - at && std::memcmp(w_.data() + at, s.data(), s.size()) == 0;
    }
    std::optional<ByteOrder> mark(std::size_t at) const {
        if (starts("II", at)) return ByteOrder::Little;
        if (starts("MM", at)) return ByteOrder::Big;
        return std::nullopt;
    }
    std::uint8_t at(std::size_t i) const { return i < w_.size() ? w_[i] : 0; }

private:
    std::span<const std::uint8_t> w_;
};

using namespace std::string_view_literals;

std::optional<MakerNote> read(std::span<const std::uint8_t> bytes, std::uint64_t start, const Choice& c) {
    // ifd_at may come from the note itself, so the sum is checked before it is formed.
    if (c.ifd_at > std::numeric_limits<std::uint64_t>::max() - start) return std::nullopt;
    const auto r = reader::parse_ifd_at(bytes, start + c.ifd_at, c.order, c.base, false, makernote_limits());
    // A wrong guess at the layout often leaves no usable entry, so an empty IFD counts as a
    // failure.
    if (!r || r->ifd.entries.empty()) return std::nullopt;
    return MakerNote{std::move(r->ifd), c.base, c.order, c.kind};
}

// The header of the maker note, or absent when a header is recognised but cut short.
std::optional<Choice> choose(const Window& w, std::span<const std::uint8_t> bytes, std::uint64_t start, ByteOrder order) {
    const std::size_t n = w.size();
    // No header: the IFD begins at the first byte of the note, in the byte order of the enclosing
    // file.
    const Choice plain{MakerNoteKind::Plain, 0, order, 0};
    // Takes the byte order from a II or MM mark in the note, or the file's order if there is none.
    const auto marked = [&](std::size_t at, bool examine) { return examine ? w.mark(at).value_or(order) : order; };
    if (n < 4) return plain;
    if (n < 6) {
        if (w.starts("AOC\0"sv)) return Choice{MakerNoteKind::PentaxAoc, 6, order, 0};
        if (w.starts("SONY"sv)) return Choice{MakerNoteKind::Sony, 12, order, 0};
        return plain;
    }
    if (w.starts("Nikon\0"sv)) {
        if (n == 6) return std::nullopt;
        if (w.at(6) == 1) return Choice{MakerNoteKind::NikonShort, 8, order, 0};
        // 18 bytes are needed because the 32-bit offset read below occupies bytes 14 to 17 of the
        // note.
        if (n < 12 || !w.mark(10) || n < 18) return std::nullopt;
        const ByteOrder inner = *w.mark(10);
        const std::uint64_t rel = detail::load<std::uint32_t>(bytes.data() + start + 14, inner);
        // An embedded TIFF header starts at byte 10, and offsets count from there. With start 1000
        // and rel 8, base is 1010 and the IFD is at 1018.
        return Choice{MakerNoteKind::NikonTiff, 10 + rel, inner, start + 10};
    }
    if (n >= 8) {
        if (w.starts("FUJIFILM"sv) || w.starts("GENERALE"sv)) {
            if (n < 12) return std::nullopt;
            // Little whatever the order of the file; the IFD offset counts from the start of the
            // note.
            const std::uint64_t rel = detail::load<std::uint32_t>(bytes.data() + start + 8, ByteOrder::Little);
            return Choice{MakerNoteKind::Fujifilm, rel, ByteOrder::Little, start};
        }
        if (w.starts("OLYMPUS\0"sv)) return Choice{MakerNoteKind::OlympusNew, 12, marked(8, n >= 10), start};
        if (n >= 10 && w.starts("OM SYSTEM\0"sv)) return Choice{MakerNoteKind::OlympusNew, 16, marked(12, n >= 14), start};
    }
    for (const auto sig : {"OLYMP\0"sv, "EPSON\0"sv, "MINOL\0"sv, "CAMER\0"sv, "SANYO\0"sv})
        if (w.starts(sig)) return Choice{MakerNoteKind::MakerShort, 8, order, 0};
    if (n >= 10 && w.starts("Panasonic\0"sv)) return Choice{MakerNoteKind::Panasonic, 12, order, 0};
    if (w.starts("AOC\0"sv)) return Choice{MakerNoteKind::PentaxAoc, 6, marked(4, true), 0};
    if (n >= 8 && w.starts("PENTAX \0"sv)) return Choice{MakerNoteKind::PentaxLong, 10, marked(8, n >= 10), start};
    if (w.starts("SONY"sv) || (n >= 10 && w.starts("VHAB     \0"sv))) return Choice{MakerNoteKind::Sony, 12, order, 0};
    return plain;
}

}  // namespace

std::optional<MakerNote> parse_makernote(std::span<const std::uint8_t> bytes, std::uint64_t start, std::uint64_t length,
                                         ByteOrder order, std::optional<std::string_view> /*make*/) {
    // Rules out overflow in start + length and a start outside the buffer; a length that merely
    // runs past the end is cut below.
    if (length > std::numeric_limits<std::uint64_t>::max() - start || start > bytes.size()) return std::nullopt;
    const std::uint64_t end = std::min<std::uint64_t>(start + length, bytes.size());
    const Window w(bytes.subspan(start, end - start));
    const auto choice = choose(w, bytes, start, order);
    if (!choice) return std::nullopt;
    auto note = read(bytes, start, *choice);
    // SONY-style notes are tried with the 12-byte header first. If that gives nothing, the IFD is
    // looked for at the very start of the note.
    if (!note && choice->kind == MakerNoteKind::Sony) return read(bytes, start, Choice{MakerNoteKind::Plain, 0, order, 0});
    return note;
}

}  // namespace zorva::tiff
