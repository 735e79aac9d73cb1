/*
 * Builds the display rows of a file's tags: group, number, name and text. A TIFF-based file is
 * parsed directly, any other through the EXIF block its container yields, and both paths meet in
 * tag_rows, which appends TIFF, EXIF, Interop and GPS rows in that order. Later steps overwrite
 * the value of a row already listed or append one more, so they must run after the rows they look
 * up exist. Data that is absent or cannot be parsed gives no rows and no error.
 */
#include "zorva/meta/all_tags.h"

#include <algorithm>
#include <cstring>

#include "all_tags_names.h"
#include "text.h"
#include "zorva/meta/container.h"
#include "zorva/meta/exif.h"
#include "zorva/tiff/makernote.h"

namespace zorva::meta::tags {

namespace {

// Offsets, pointers and embedded blocks: structure, not facts.
constexpr std::uint16_t HIDDEN[] = {273, 279, 324, 325, 330, 513, 514, 700, 33723, 34665, 34675, 34853, 40965};

// The result points into the vector, so it holds only until the next row is appended. An empty
// group matches any group.
TagRow* first_row(std::vector<TagRow>& rows, std::uint16_t tag, std::string_view group = {}) {
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const TagRow& r) { return r.tag == tag && (group.empty() || r.group == group); });
    return it == rows.end() ? nullptr : &*it;
}

// The compression of the first CFA or linear-raw sub-IFD replaces the primary one.
void raw_compression(const tiff::Ifd& ifd0, std::vector<TagRow>& rows) {
    for (const auto& child : ifd0.sub_ifds) {
        const auto photometric = child.u32(262);
        if (photometric != 32803u && photometric != 34892u) continue;
        const tiff::Value* compression = child.value(259);
        TagRow* row = first_row(rows, 259);
        // Code 7 is worded here because the shared table calls it plain "JPEG". Without a primary
        // compression row nothing is added.
        if (compression && row)
            row->value = child.u32(259) == 7u ? "Lossless JPEG" : value_text("TIFF", 259, *compression);
        return;
    }
}

std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The NEF compression of a Nikon maker note names the compression row.
void nikon_compression(std::span<const std::uint8_t> bytes, const tiff::Tiff& t, std::vector<TagRow>& rows) {
    if (t.ifds.empty()) return;
    const tiff::Ifd& ifd0 = t.ifds.front();
    const auto make = ifd0.string(271);
    if (!make || make->size() < 5 || !ascii_upper(*make).starts_with("NIKON")) return;
    if (!ifd0.exif) return;
    const tiff::Entry* note_entry = ifd0.exif->get(37500);
    if (!note_entry) return;
    const auto note = tiff::parse_makernote(bytes, note_entry->offset, note_entry->count(), t.order, *make);
    if (!note) return;
    const auto code = note->ifd.u64(0x0093);
    if (!code) return;
    const auto nef = detail::nef_compression_name(*code);
    // EXIF and other rows exist by now, so the group is needed to pick the primary row. This runs
    // after raw_compression and overrides it; an unlisted code leaves the earlier text.
    TagRow* row = first_row(rows, 259, "TIFF");
    if (nef && row) row->value = std::string(*nef);
}

}  // namespace

void rows_of(std::string_view group, const std::vector<tiff::Entry>& entries, std::vector<TagRow>& rows) {
    const bool gps = group == "GPS";
    for (const auto& e : entries) {
        // GPS tags have their own numbering, so the hidden list is not applied to them.
        if (!gps && std::find(std::begin(HIDDEN), std::end(HIDDEN), e.tag) != std::end(HIDDEN)) continue;
        rows.push_back(TagRow{std::string(group), e.tag, name(group, e.tag), value_text(group, e.tag, e.value)});
    }
}

std::vector<TagRow> tag_rows(const tiff::Tiff& t) {
    std::vector<TagRow> rows;
    if (t.ifds.empty()) return rows;
    const tiff::Ifd& ifd0 = t.ifds.front();
    rows_of("TIFF", ifd0.entries, rows);
    // Must precede the EXIF rows: its lookup gives no group and takes the first row numbered 259.
    raw_compression(ifd0, rows);
    if (ifd0.exif) {
        rows_of("EXIF", ifd0.exif->entries, rows);
        if (ifd0.exif->interop) rows_of("Interop", ifd0.exif->interop->entries, rows);
    }
    if (ifd0.gps) rows_of("GPS", ifd0.gps->entries, rows);
    return rows;
}

void panasonic_lens_row(std::span<const std::uint8_t> bytes, const tiff::Tiff& t, std::vector<TagRow>& rows) {
    const auto lens = exif::panasonic_maker_note_lens(bytes, t);
    if (lens) rows.push_back(TagRow{"Panasonic", 0x0051, "Lens Type", std::string(meta::detail::trim(*lens))});
}

std::vector<TagRow> file_tag_rows(std::span<const std::uint8_t> bytes) {
    if (tiff::Tiff::sniff(bytes)) {
        if (auto t = tiff::Tiff::parse(bytes)) {
            std::vector<TagRow> rows = tag_rows(*t);
            nikon_compression(bytes, *t, rows);
            panasonic_lens_row(bytes, *t, rows);
            return rows;
        }
    }
    // Also reached when the bytes looked like TIFF but did not parse.
    auto blob = container::embedded(bytes).exif;
    if (!blob) return {};
    std::span<const std::uint8_t> stream(*blob);
    // TIFF offsets count from the byte after the six-byte Exif header. The lens lookup below needs
    // this same shortened span, since t was parsed from it.
    if (stream.size() >= 6 && std::memcmp(stream.data(), "Exif\0", 5) == 0) stream = stream.subspan(6);
    auto t = tiff::Tiff::parse(stream);
    if (!t) return {};
    std::vector<TagRow> rows = tag_rows(*t);
    panasonic_lens_row(stream, *t, rows);
    return rows;
}

}  // namespace zorva::meta::tags
