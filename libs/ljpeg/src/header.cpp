/*
 * Walks the marker segments from SOI to the first scan and gathers frame geometry, Huffman tables,
 * restart interval and scan settings in a Header. Segments are handled in stream order, so a scan
 * is accepted only once its frame and tables have been read. Parsing ends at SOS, with data_start
 * at the first entropy byte. The remaining checks take a finished Header and decide whether it
 * suits a particular layout, the size limit and the amount of input.
 */
#include "header.h"

#include <fmt/format.h>

namespace zorva::ljpeg::detail {

std::expected<std::uint16_t, Error> be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Testing at against the size first keeps the subtraction from wrapping.
    if (at > bytes.size() || bytes.size() - at < 2) return corrupt("truncated header");
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

namespace {

// The payload starts after the length field: precision, height, width and component count, then
// three bytes per component. A later frame header replaces the ids and sampling of an earlier one.
std::expected<void, Error> read_sof3(std::span<const std::uint8_t> p, Header& h) {
    if (p.size() < 6) return corrupt("short SOF3");
    h.precision = p[0];
    h.height = static_cast<std::uint32_t>(p[1] << 8 | p[2]);
    h.width = static_cast<std::uint32_t>(p[3] << 8 | p[4]);
    const std::size_t nf = p[5];
    if (nf < 1 || nf > 4 || p.size() < 6 + 3 * nf) return corrupt("bad component count");
    h.ids.clear();
    h.sampling.clear();
    for (std::size_t i = 0; i < nf; ++i) {
        const std::uint8_t s = p[6 + 3 * i + 1];
        const int hf = s >> 4, vf = s & 15;
        if (hf < 1 || hf > 4 || vf < 1 || vf > 4) return corrupt("invalid sampling factors");
        h.ids.push_back(p[6 + 3 * i]);
        h.sampling.push_back(s);
    }
    if (h.precision < 2 || h.precision > 16) return corrupt("bad precision");
    return {};
}

// One segment may carry several tables, each made of a class and id byte, 16 counts and the
// symbols. A later table with the same id replaces the earlier one.
std::expected<void, Error> read_dht(std::span<const std::uint8_t> p, Header& h) {
    if (p.size() <= 16) return {};
    std::size_t at = 0;
    while (p.size() - at >= 17) {
        const std::uint8_t cls_id = p[at];
        const auto counts = p.subspan(at + 1).first<16>();
        std::size_t total = 0;
        for (const std::uint8_t c : counts) total += c;
        at += 17;
        if (total > p.size() - at) return corrupt("truncated DHT");
        const auto symbols = p.subspan(at, total);
        at += total;
        // Only class 0 (DC) tables are kept. Others are passed over, which works because at has
        // already moved beyond their symbols.
        if ((cls_id >> 4) == 0 && (cls_id & 15) <= 3) {
            auto table = Huffman::make(counts, symbols);
            if (!table) return std::unexpected(table.error());
            h.tables[cls_id & 15] = std::move(*table);
        }
    }
    return {};
}

std::expected<void, Error> read_sos(std::span<const std::uint8_t> p, Header& h, bool have_frame) {
    if (!have_frame) return corrupt("SOS before SOF3");
    if (p.empty()) return corrupt("short SOS");
    const std::size_t ns = p[0];
    // The scan must cover all frame components. The size is the count byte, two bytes per
    // component and three closing bytes: 6 for one component.
    if (ns != h.components() || p.size() < 2 * ns + 4)
        return std::unexpected(Error::unsupported("lossless JPEG with multiple scans"));
    h.scan_tables.clear();
    for (std::size_t i = 0; i < ns; ++i) {
        const std::uint8_t id = p[1 + 2 * i];
        // Scan components must follow frame order, so one index serves ids, sampling and
        // scan_tables alike. The search only chooses the error text.
        if (id != h.ids[i]) {
            bool known = false;
            for (const std::uint8_t f : h.ids) known |= f == id;
            return corrupt(known ? "scan component order" : "unknown scan component");
        }
        const std::uint8_t table = p[2 + 2 * i] >> 4;
        if (table > 3 || !h.tables[table]) return corrupt("missing Huffman table");
        h.scan_tables.push_back(table);
    }
    // The closing bytes follow the component pairs: with one component, selection is p[3] and the
    // point transform is the low nibble of p[5].
    h.selection = p[1 + 2 * ns];
    h.point_transform = p[3 + 2 * ns] & 15;
    if (h.selection >= 9)
        return std::unexpected(Error::unsupported(fmt::format(
            "lossless JPEG scan with predictor selection value {} (T.81 defines 0 to 7, Hasselblad uses 8)", h.selection)));
    if (h.point_transform >= h.precision) return corrupt("bad point transform");
    return {};
}

}  // namespace

std::expected<Header, Error> parse_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return corrupt("missing SOI");
    Header h;
    bool have_frame = false;
    std::size_t at = 2;
    // Each round skips to the next 0xFF and over any run of them, so FF FF C4 yields C4. It either
    // returns or moves forward, so the loop ends.
    while (true) {
        while (at < bytes.size() && bytes[at] != 0xFF) ++at;
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;
        if (at >= bytes.size()) return corrupt("no scan");
        const std::uint8_t code = bytes[at++];
        // These markers have no length field; reading one would misplace every later segment.
        if (code >= 0xD0 && code <= 0xD8) continue;
        if (code == 0xD9) return corrupt("EOI before scan");
        const auto len = be16(bytes, at);
        if (!len) return std::unexpected(len.error());
        // The length includes its own two bytes, so a value below 2 would make the payload size
        // wrap.
        if (*len < 2 || bytes.size() - at < *len) return corrupt("truncated segment");
        const auto payload = bytes.subspan(at + 2, *len - 2u);
        // Advancing before the segment is handled leaves at on the first entropy byte when that
        // segment is SOS.
        at += *len;
        std::expected<void, Error> r;
        switch (code) {
            case 0xC3:
                r = read_sof3(payload, h);
                have_frame = true;
                break;
            case 0xC4: r = read_dht(payload, h); break;
            case 0xDD: {
                const auto ri = be16(payload, 0);
                if (!ri) return std::unexpected(ri.error());
                h.restart_interval = *ri;
                break;
            }
            case 0xDA:
                r = read_sos(payload, h, have_frame);
                if (!r) return std::unexpected(r.error());
                h.data_start = at;
                return h;
            // C4, C8 and CC are absent from this list because they are not frame headers.
            case 0xC0: case 0xC1: case 0xC2: case 0xC5: case 0xC6: case 0xC7:
            case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
                return std::unexpected(Error::unsupported(
                    fmt::format("JPEG process SOF{:X} (not lossless Huffman)", code - 0xC0)));
            default: break;
        }
        if (!r) return std::unexpected(r.error());
    }
}

std::expected<std::uint32_t, Error> check_subsampled(const Header& h) {
    if (h.components() != 3 || (h.sampling[0] != 0x21 && h.sampling[0] != 0x22) || h.sampling[1] != 0x11 ||
        h.sampling[2] != 0x11)
        return std::unexpected(Error::unsupported("lossless JPEG subsampling layout"));
    const std::uint32_t v = h.sampling[0] & 15;
    if (h.selection != 1 || h.restart_interval != 0)
        return std::unexpected(Error::unsupported("lossless JPEG subsampled predictor / restarts"));
    // The frame must consist of whole units 2 pixels wide and v high: with v = 2, a height of 5 is
    // rejected.
    if (h.width == 0 || h.width % 2 != 0 || h.height == 0 || h.height % v != 0)
        return corrupt("subsampled frame dimensions do not match MCU size");
    return v;
}

std::expected<void, Error> hasselblad_frame(const Header& h) {
    if (h.components() != 1 || h.precision != 16 || h.point_transform != 0 || h.restart_interval != 0 ||
        h.width == 0 || h.width % 2 != 0)
        return std::unexpected(Error::unsupported(fmt::format(
            "lossless JPEG with selection value 8 and {} components, {} bits, point transform {}, restart interval {}, "
            "width {}",
            h.components(), h.precision, h.point_transform, h.restart_interval, h.width)));
    return {};
}

std::expected<void, Error> check_size(const Header& h, std::size_t input_size, std::uint64_t total,
                                         std::uint64_t max_samples) {
    if (total > max_samples) return std::unexpected(Error::limit("lossless JPEG frame larger than expected"));
    // h must come from the same input, so that data_start does not exceed input_size.
    const std::uint64_t len = input_size - h.data_start;
    // A Huffman code takes at least one bit, so the bit count plus 512 of slack bounds the
    // samples: 100 bytes allow 1312. The first test keeps len * 8 from overflowing.
    if (len < (std::uint64_t{1} << 60) && len * 8 + 512 < total) return corrupt("entropy data too short for frame");
    return {};
}

}  // namespace zorva::ljpeg::detail
