// The gain map's metadata as ISO 21496-1 binary and as XMP, and the primary image's XMP.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "gainmap_xmp.h"
#include "zorva/codecs/gainmap.h"

namespace zorva::codecs::gainmap {

namespace {

// Serializes gain map parameters in two forms, ISO binary and XMP text, and builds the XMP that
// lets the primary image announce its map. The binary side writes big-endian integers and turns
// each float into a fixed-denominator fraction. The text side assembles XML from small attribute
// and element helpers, with num formatting the floats. A shared head and tail wrap both a new map
// packet and a primary packet made from scratch, while an existing primary packet is extended in
// place. The functions hold no state between calls.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The shift is a signed int so that the loop can end by going from 0 to -8.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A fraction over 10^6: the numerator rounded half away from zero and saturated.
void put_fraction(std::vector<std::uint8_t>& out, float value, bool is_signed) {
    // Scaling is done in double, which holds every 32-bit integer exactly. An offset of 0.015625
    // becomes 15625 over 1000000.
    const double x = std::round(1e6 * static_cast<double>(value));
    const double lo = is_signed ? -2147483648.0 : 0.0, hi = is_signed ? 2147483647.0 : 4294967295.0;
    // Converting NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
    // the rest is clamped first. An unsigned 5000 would need 5000000000 and is stored as
    // 4294967295, about 4294.97.
    const double v = std::isnan(x) ? 0.0 : std::clamp(x, lo, hi);
    // Negative values go through int32_t to get their two's complement bits: -2 gives -2000000,
    // stored as 0xFFE17B80.
    put_u32(out, is_signed ? static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) : static_cast<std::uint32_t>(v));
    put_u32(out, 1000000);
}

// name="value"
std::string attr(std::string_view name, std::string_view value) { return fmt::format(" {}=\"{}\"", name, value); }
// The text is inserted as it stands, without escaping, which is what lets callers nest one
// element's result inside another.
std::string element(std::string_view name, std::string_view text) { return fmt::format("<{0}>{1}</{0}>", name, text); }

}  // namespace

// All three channels are checked even when multi_channel is false. A channel's minimum may equal
// its maximum, giving a flat gain, but the two capacities must differ, and each gamma must be
// above zero.
bool GainMapMeta::is_valid() const {
    const auto finite = [](const std::array<float, 3>& a) { return std::all_of(a.begin(), a.end(), [](float v) { return std::isfinite(v); }); };
    if (!std::isfinite(hdr_capacity_min) || !std::isfinite(hdr_capacity_max) || !finite(gain_map_min) || !finite(gain_map_max) ||
        !finite(gamma) || !finite(offset_sdr) || !finite(offset_hdr)) {
        return false;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        if (!(gamma[c] > 0.0f) || gain_map_min[c] > gain_map_max[c]) return false;
    }
    return hdr_capacity_min < hdr_capacity_max;
}

// After the URN come 22 bytes of terminator, versions, flags and two capacities, then 40 bytes per
// channel, five fractions of 8 bytes. That makes 62 bytes for a single-channel map and 142 for
// three channels. The order of the writes is the format, so it can't be rearranged.
std::vector<std::uint8_t> GainMapMeta::to_iso() const {
    std::vector<std::uint8_t> out(detail::ISO_URN.begin(), detail::ISO_URN.end());
    out.push_back(0);
    put_u16(out, 0);  // minimum version
    put_u16(out, 0);  // writer version
    out.push_back(static_cast<std::uint8_t>((multi_channel ? 0x80 : 0) | (use_base_color_space ? 0x40 : 0)));
    // Capacities are stored unsigned, so a negative one is written as 0.
    put_fraction(out, std::max(hdr_capacity_min, 0.0f), false);
    put_fraction(out, std::max(hdr_capacity_max, 0.0f), false);
    // With multi_channel off only index 0 is written, and the other two array slots are ignored.
    for (std::size_t c = 0; c < (multi_channel ? 3u : 1u); ++c) {
        put_fraction(out, gain_map_min[c], true);
        put_fraction(out, gain_map_max[c], true);
        put_fraction(out, gamma[c], false);
        put_fraction(out, offset_sdr[c], true);
        put_fraction(out, offset_hdr[c], true);
    }
    return out;
}

// Gives the shortest form with at most six decimals: 1.5 is formatted as "1.500000" and cut to
// "1.5", and 2 loses its point as well. Non-finite values become "0".
std::string num(float value) {
    if (!std::isfinite(value)) return "0";
    std::string s = fmt::format("{:.6f}", static_cast<double>(value));
    if (s.find('.') != std::string::npos) {
        while (s.ends_with('0')) s.pop_back();
        if (s.ends_with('.')) s.pop_back();
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0", which is
    // written as plain "0".
    if (s.empty() || s == "-0") return "0";
    return s;
}

std::string GainMapMeta::to_gain_map_xmp() const {
    struct Field {
        const char* name;
        const std::array<float, 3>* values;
    };
    const Field fields[] = {{"GainMapMin", &gain_map_min}, {"GainMapMax", &gain_map_max}, {"Gamma", &gamma},
                            {"OffsetSDR", &offset_sdr},    {"OffsetHDR", &offset_hdr}};
    const auto as_attribute = [&](const Field& f) {
        const auto& v = *f.values;
        // One attribute is enough when the map has a single channel or all three values are equal.
        // Otherwise the field needs a list of three, which an attribute can't hold.
        return !multi_channel || (v[0] == v[1] && v[1] == v[2]);
    };
    std::string x = detail::packet_head();
    x += "<rdf:Description" + attr("rdf:about", "") + attr("xmlns:hdrgm", detail::NS_HDRGM) + attr("hdrgm:Version", "1.0") +
         attr("hdrgm:HDRCapacityMin", num(hdr_capacity_min)) + attr("hdrgm:HDRCapacityMax", num(hdr_capacity_max)) +
         attr("hdrgm:BaseRenditionIsHDR", "False");
    // The fields are walked twice because attributes must be complete before the ">" closes the
    // start tag, while lists go inside the element.
    for (const Field& f : fields) {
        if (as_attribute(f)) x += attr(std::string("hdrgm:") + f.name, num((*f.values)[0]));
    }
    x += ">";
    for (const Field& f : fields) {
        if (as_attribute(f)) continue;
        std::string seq;
        for (const float v : *f.values) seq += element("rdf:li", num(v));
        x += element(std::string("hdrgm:") + f.name, element("rdf:Seq", seq));
    }
    x += "</rdf:Description>";

    const std::size_t channels = multi_channel ? 3 : 1;
    const std::string format = multi_channel ? "875836518" : "1278226488";  // '444f', 'L008'
    x += "<rdf:Description" + attr("rdf:about", "") + attr("xmlns:apdi", detail::NS_APDI) +
         attr("xmlns:HDRGainMap", detail::NS_HDRGAINMAP) + attr("xmlns:HDRToneMap", detail::NS_HDRTONEMAP) + ">";
    x += element("apdi:AuxiliaryImageType", "urn:com:apple:photo:2020:aux:hdrgainmap");
    x += element("apdi:NativeFormat", format) + element("apdi:StoredFormat", format);
    x += element("HDRGainMap:HDRGainMapVersion", "131072");
    // Capacities are base-2 logarithms, and this property takes the linear ratio: a capacity of 2
    // is written here as 4, while AlternateHeadroom below keeps 2.
    x += element("HDRGainMap:HDRGainMapHeadroom", num(std::exp2(hdr_capacity_max)));
    x += element("HDRToneMap:AlternateHeadroom", num(hdr_capacity_max));
    std::string items;
    // Unlike the hdrgm fields above, equal channels aren't merged here: a three-channel map gets
    // three items.
    for (std::size_t c = 0; c < channels; ++c) {
        items += "<rdf:li" + attr("rdf:parseType", "Resource") + ">" + element("HDRToneMap:GainMapMin", num(gain_map_min[c])) +
                 element("HDRToneMap:GainMapMax", num(gain_map_max[c])) + element("HDRToneMap:Gamma", num(gamma[c])) +
                 element("HDRToneMap:BaseOffset", num(offset_sdr[c])) +
                 element("HDRToneMap:AlternateOffset", num(offset_hdr[c])) + "</rdf:li>";
    }
    x += element("HDRToneMap:ChannelMetadata", element("rdf:Seq", items));
    x += element("HDRToneMap:BaseHeadroom", num(hdr_capacity_min));
    x += element("HDRToneMap:BaseColorIsWorkingColor", "True");
    x += element("HDRToneMap:Version", "1");
    x += "</rdf:Description>";
    return x + detail::packet_tail();
}

std::string merge_xmp(std::optional<std::span<const std::uint8_t>> xmp, std::string_view description) {
    constexpr std::string_view END = "</rdf:RDF>";
    if (xmp) {
        const std::string_view packet(reinterpret_cast<const char*>(xmp->data()), xmp->size());
        // Searching from the end finds the last closing tag, and the description goes right before
        // it, so the caller's own content stays untouched on both sides. The result relies on the
        // packet using the rdf prefix, as the description does.
        const std::size_t at = packet.rfind(END);
        if (at != std::string_view::npos) {
            std::string out;
            out.reserve(packet.size() + description.size());
            out.append(packet.substr(0, at)).append(description).append(packet.substr(at));
            return out;
        }
    }
    // Reached with no packet or with one that lacks the closing tag; in the second case the new
    // packet replaces the caller's bytes entirely.
    return detail::packet_head() + std::string(description) + detail::packet_tail();
}

// Lists the primary first and the map second, and only the map's item carries a length. The
// element declares the Container, Item and hdrgm namespaces itself, so it can be inserted into a
// packet that doesn't know them.
std::string detail::container_description(std::size_t gain_map_length) {
    const auto item = [](std::string_view semantic, std::string extra) {
        return "<rdf:li" + attr("rdf:parseType", "Resource") + "><Container:Item" + attr("Item:Semantic", semantic) +
               attr("Item:Mime", "image/jpeg") + extra + "/></rdf:li>";
    };
    return "<rdf:Description" + attr("rdf:about", "") + attr("xmlns:Container", NS_CONTAINER) + attr("xmlns:Item", NS_ITEM) +
           attr("xmlns:hdrgm", NS_HDRGM) + attr("hdrgm:Version", "1.0") + "><Container:Directory><rdf:Seq>" +
           item("Primary", "") + item("GainMap", attr("Item:Length", std::to_string(gain_map_length))) +
           "</rdf:Seq></Container:Directory></rdf:Description>";
}

// Opens xmpmeta and rdf:RDF and leaves both open; packet_tail closes them in reverse order, so the
// two must be changed together. The three escaped bytes are the UTF-8 byte order mark that the XMP
// packet header uses to show its encoding.
std::string detail::packet_head() {
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>" "<x:xmpmeta" + attr("xmlns:x", "adobe:ns:meta/") +
           "><rdf:RDF" + attr("xmlns:rdf", NS_RDF) + ">";
}

std::string detail::packet_tail() { return "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"; }

}  // namespace zorva::codecs::gainmap
