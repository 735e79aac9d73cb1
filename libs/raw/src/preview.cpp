// Choosing a file's embedded preview, and what the file tells about how it was rendered.
#include <algorithm>
#include <cctype>
#include <string>

#include "bytes_at.h"
#include "preview_detail.h"
#include "zorva/meta/cr3.h"
#include "zorva/raw/probe.h"
#include "zorva/raw/vendor.h"
#include "zorva/tiff/makernote.h"
#include "zorva/tiff/reader.h"

namespace zorva::raw::preview {
namespace {

using detail::Candidate;

// Picks one embedded preview out of a camera file and returns its bytes. preview_covering chooses
// the route by container: the RAF header, the CR3 tracks, a scan for a JPEG, or TIFF directories,
// from which tiff_candidates collects offset and length pairs to choose among. bounded_preview and
// embedded_preview_from_range split the RAF case in two, for callers that first locate the JPEG
// and then supply its bytes. The last two functions read tags that tell how the preview was
// rendered, and return nullopt when the tags do not settle it.
bool is_raf(Bytes b) { return b.size() >= 15 && bytes_at::text(b, 0, "FUJIFILM") && bytes_at::text(b, 7, "MCCD-RAW"); }

std::string upper(std::string s) {
    // The cast matters: std::toupper is undefined for negative values, which a plain char above
    // 0x7F can have.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string make_of(const tiff::Ifd& ifd0) { return ifd0.string(271).value_or(""); }

std::optional<tiff::MakerNote> maker_note(const tiff::Tiff& t, Bytes file, const std::string& make) {
    const tiff::Ifd* exif = t.exif();
    // 37500 is the Exif MakerNote tag. A missing Exif directory and a missing tag end the same
    // way, with nullopt.
    const tiff::Entry* note = exif ? exif->get(37500) : nullptr;
    if (!note) return std::nullopt;
    return tiff::parse_makernote(file, note->offset, note->count(), t.order, make);
}

std::optional<std::vector<std::uint8_t>> raf_preview(Bytes file) {
    const auto h = vendor::raf::header(file);
    if (!h || !h->jpeg || !detail::frame_header_at(*h->jpeg)) return std::nullopt;
    return detail::trimmed(*h->jpeg);
}

std::optional<std::vector<std::uint8_t>> cr3_preview(Bytes file) {
    if (const auto cr3 = meta::cr3::parse_cr3(file)) {
        const auto jpeg = std::ranges::find_if(cr3->tracks, [](const meta::cr3::Cr3Track& t) {
            return t.kind == meta::cr3::TrackKind::Jpeg;
        });
        // Offset and length come from the file, so they are checked first; subspan beyond the end
        // is undefined. A track that fails here is no error: the box scan below still gets its
        // chance.
        if (jpeg != cr3->tracks.end() && jpeg->sample && bytes_at::fits(file, jpeg->sample->offset, jpeg->sample->length)) {
            const Bytes b = file.subspan(jpeg->sample->offset, jpeg->sample->length);
            if (detail::frame_header_at(b)) return detail::trimmed(b);
        }
    }
    const auto best = detail::scan_cr3_boxes(file);
    if (!best) return std::nullopt;
    return detail::trimmed(*best);
}

std::vector<Candidate> tiff_candidates(const tiff::Tiff& t, Bytes file) {
    std::vector<Candidate> list;
    // Offsets in the ordinary directories count from the start of the file, hence base 0. Those in
    // the maker note below count from mn->base.
    for (const tiff::Ifd* ifd : t.all_ifds()) detail::candidates(*ifd, file, 0, list);
    const std::string make = t.ifds.empty() ? "" : make_of(t.ifds.front());
    if (const auto mn = maker_note(t, file, make)) {
        detail::candidates(mn->ifd, file, mn->base, list);
        // Nikon keeps its preview in an IFD of its own, offsets counted from the note's TIFF header.
        if (const auto at = mn->ifd.u64(0x0011)) {
            const auto sub = tiff::reader::parse_ifd_at(file, bytes_at::sat_add(mn->base, *at), mn->order, mn->base,
                                                        false, tiff::Limits{});
            if (sub) detail::candidates(sub->ifd, file, mn->base, list);
        }
    }
    // The preview comes back as a view into `file`, so the pointer difference is its offset, the
    // form a Candidate stores.
    if (const auto orf = vendor::orf::preview(file))
        list.push_back({static_cast<std::uint64_t>(orf->data() - file.data()), orf->size()});
    return list;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> preview_covering(Bytes file, std::optional<std::uint32_t> size) {
    // Tested ahead of probe, so a RAF file never reaches the TIFF path, and a RAF without a valid
    // JPEG gives nullopt with no further search.
    if (is_raf(file)) return raf_preview(file);
    const auto format = probe(file);
    if (format == RawFormat::Cr3) return cr3_preview(file);
    if (format == RawFormat::Crw || format == RawFormat::Mrw || format == RawFormat::X3f)
        return detail::scan_for_jpeg(file);
    const auto t = tiff::Tiff::parse(file);
    if (!t) return std::nullopt;

    const std::vector<Candidate> list = tiff_candidates(*t, file);
    std::optional<std::size_t> largest;
    // Size here means bytes, not pixels, and unusable candidates are skipped. Because of >=, the
    // later of two equals wins: lengths 500, 900, 900 choose index 2.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (detail::usable(detail::bytes_of(file, list[i])) && (!largest || list[i].length >= list[*largest].length))
            largest = i;
    if (largest) {
        // Without a requested size the largest candidate is taken.
        const std::size_t chosen = size ? detail::smallest_covering(file, list, *largest, *size) : *largest;
        const Bytes b = detail::bytes_of(file, list[chosen]);
        // JPEG XL data is returned whole; only the other candidates go through trimmed.
        if (detail::is_jpeg_xl(b)) return std::vector<std::uint8_t>(b.begin(), b.end());
        return detail::trimmed(b);
    }
    // Reached when no candidate was usable. Formats not named here or below end with nullopt.
    if (format == RawFormat::Orf || format == RawFormat::Erf || format == RawFormat::OtherTiff)
        return detail::scan_for_jpeg(file);
    if (format == RawFormat::CfaTiff) return detail::rgb_fallback(*t, file);
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> embedded_preview(Bytes file) { return preview_covering(file, std::nullopt); }

std::optional<std::vector<std::uint8_t>> embedded_preview_covering(Bytes file, std::uint32_t size) {
    return preview_covering(file, size);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> bounded_preview(Bytes leading) {
    if (!is_raf(leading)) return std::nullopt;
    const auto h = vendor::raf::header(leading);
    if (!h || !h->jpeg) return std::nullopt;
    // h->jpeg views `leading`, so this difference is an offset from the start of the file if
    // `leading` begins there.
    const std::uint64_t offset = static_cast<std::uint64_t>(h->jpeg->data() - leading.data());
    if (!bytes_at::fits(leading, offset, h->jpeg->size())) return std::nullopt;
    return std::pair{offset, static_cast<std::uint64_t>(h->jpeg->size())};
}

// The offset parameter is unused: `buffer` is expected to begin at the preview already, and bytes
// past `length` are ignored.
std::optional<std::vector<std::uint8_t>> embedded_preview_from_range(Bytes buffer, std::uint64_t, std::uint64_t length) {
    if (length > buffer.size() || length < 4) return std::nullopt;
    const Bytes jpeg = buffer.first(length);
    if (!detail::frame_header_at(jpeg)) return std::nullopt;
    return detail::trimmed(jpeg);
}

std::optional<ColorSpace> embedded_preview_color_space(Bytes file) {
    const auto t = tiff::Tiff::parse(file);
    if (!t || t->ifds.empty()) return std::nullopt;
    const tiff::Ifd* exif = t->exif();
    if (!exif) return std::nullopt;
    const tiff::Ifd& ifd0 = t->ifds.front();
    const std::string make = make_of(ifd0);
    // For Nikon the maker note is asked first; a missing tag or a value other than 1 or 2 falls
    // through to the Exif tags.
    if (upper(make).starts_with("NIKON"))
        if (const auto mn = maker_note(*t, file, make)) {
            const auto cs = mn->ifd.u16(30);
            if (cs == 1) return ColorSpace::Srgb;
            if (cs == 2) return ColorSpace::AdobeRgb;
        }
    // 50706 is DNGVersion, so for a DNG the Exif colour space is not consulted.
    if (ifd0.contains(50706)) return std::nullopt;
    const auto cs = exif->u32(40961);
    if (cs == 1) return ColorSpace::Srgb;
    // 65535 means uncalibrated in Exif, and only then can the interoperability index R03 identify
    // Adobe RGB. An absent tag also differs from 65535 and returns here.
    if (cs != 65535) return std::nullopt;
    const tiff::Ifd* interop = exif->interop.get();
    const auto index = interop ? interop->bytes(1) : std::nullopt;
    if (index && index->size() >= 3 && bytes_at::text(*index, 0, "R03")) return ColorSpace::AdobeRgb;
    return std::nullopt;
}

std::optional<bool> embedded_preview_dynamic_range_optimized(Bytes file) {
    const auto t = tiff::Tiff::parse(file);
    if (!t || t->ifds.empty()) return std::nullopt;
    std::string make = upper(make_of(t->ifds.front()));
    const auto first = make.find_first_not_of(" \t\r\n\v\f");
    // A blank make is caught before substr, which would throw for npos.
    if (first == std::string::npos || !make.substr(first).starts_with("SONY")) return std::nullopt;
    // The parser gets the make as stored, not the upper-case copy used for the comparison.
    const auto mn = maker_note(*t, file, make_of(t->ifds.front()));
    if (!mn) return std::nullopt;
    const auto v = mn->ifd.u64(0xB025);
    if (!v) return std::nullopt;
    if (*v == 0) return false;
    if ((*v >= 1 && *v <= 3) || (*v >= 8 && *v <= 12) || (*v >= 16 && *v <= 23)) return true;
    // A value outside the listed ranges, such as 4 or 13, means unknown and is not reported as
    // false.
    return std::nullopt;
}

}  // namespace zorva::raw::preview
