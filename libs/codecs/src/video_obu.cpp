/*
 * Splits an AV1 packet into OBUs and rebuilds it as a container sample. obus records only types
 * and byte ranges; to_sample_data uses them to copy from the packet, leaving out delimiters and
 * padding and setting the first sequence header aside. av1_config places such a header behind four
 * fixed bytes to form the configuration record.
 */
#include "zorva/codecs/video/obu.h"

#include "zorva/codecs/video/boxes.h"

namespace zorva::codecs::video {

std::expected<std::vector<Obu>, Error> obus(std::span<const std::uint8_t> packet) {
    std::vector<Obu> out;
    std::size_t at = 0;
    while (at < packet.size()) {
        const std::uint8_t header = packet[at];
        if (header & 0x80) return std::unexpected(bad("OBU forbidden bit set"));
        // Header 0x0A, for example, is type 1 with the size flag set.
        const auto type = static_cast<std::uint8_t>((header >> 3) & 0x0F);
        // The extension flag adds one more header byte.
        std::size_t pos = at + 1 + ((header & 0x04) ? 1 : 0);
        std::size_t end = 0;
        if (header & 0x02) {
            std::uint64_t size = 0;
            for (int i = 0;; ++i) {
                if (pos >= packet.size()) return std::unexpected(bad("truncated OBU size"));
                const std::uint8_t b = packet[pos++];
                // Seven bits per byte, lowest first: 96 01 gives 22 + 128 = 150.
                size |= std::uint64_t{b & 0x7Fu} << (7 * i);
                if (!(b & 0x80)) break;
                if (i == 7) return std::unexpected(bad("OBU size longer than 8 bytes"));
            }
            // pos is at most packet.size() here, so the subtraction cannot wrap, whereas pos +
            // size could.
            if (size > packet.size() - pos) return std::unexpected(bad("OBU runs past the end of the packet"));
            end = pos + static_cast<std::size_t>(size);
        } else {
            // An OBU without a size field runs to the end of the packet. pos can pass that end
            // only when the extension byte is absent.
            if (pos > packet.size()) return std::unexpected(bad("truncated OBU header"));
            end = packet.size();
        }
        out.push_back({type, at, end});
        // end lies beyond at because the header byte is counted, so the loop always advances.
        at = end;
    }
    return out;
}

std::expected<SampleData, Error> to_sample_data(std::span<const std::uint8_t> packet) {
    auto list = obus(packet);
    if (!list) return std::unexpected(list.error());
    SampleData out;
    out.sample.reserve(packet.size());
    for (const Obu& o : *list) {
        if (o.type == kObuTemporalDelimiter || o.type == kObuPadding) continue;
        const auto whole = packet.subspan(o.start, o.end - o.start);
        out.sample.insert(out.sample.end(), whole.begin(), whole.end());
        // Kept whole, with its header byte and any size field; it also stays in the sample.
        if (o.type == kObuSequenceHeader && !out.sequence_header) out.sequence_header.emplace(whole.begin(), whole.end());
    }
    return out;
}

std::vector<std::uint8_t> av1_config(std::span<const std::uint8_t> sequence_header) {
    // marker and version 1; profile 0, level 31; tier 0, 8-bit, 4:2:0, sample position 0;
    // no initial presentation delay.
    std::vector<std::uint8_t> out{0x81, 0x1F, 0x0C, 0x00};
    out.insert(out.end(), sequence_header.begin(), sequence_header.end());
    return out;
}

}  // namespace zorva::codecs::video
