/*
 * Turns a metadata record into the text of one XMP packet, appended from top to bottom to a single
 * string. write_xmp wraps the optional settings as one extra property and hands over to
 * write_xmp_bn, which runs header, simple properties, extras, lists and flash in that order.
 * header leaves three elements open and the last append closes them, so whatever is written in
 * between lands inside rdf:Description. An optional field without a value produces no element.
 * Free text passes through escaped, which cleans it with xml_safe before adding entities.
 */
#include "zorva/meta/xmp_write.h"

#include <cmath>

#include <fmt/format.h>

#include "text.h"
#include "zorva/base/unicode.h"
#include "zorva/meta/xmp_tree.h"
#include "zorva/tiff/writer.h"

namespace zorva::meta::xmp {

namespace {

// Full also replaces both kinds of quote; Partial keeps them, which element content allows.
enum class Escape { Full, Partial };

// Input is read once and output is built apart from it, so the ampersand of an entity added here
// is not escaped again: "a<b" becomes "a&lt;b".
std::string escaped(std::string_view text, Escape mode) {
    std::string safe = xml_safe(text);
    std::string out;
    out.reserve(safe.size());
    for (char c : safe) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += mode == Escape::Full ? "&apos;" : "'"; break;
        case '"': out += mode == Escape::Full ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
    return out;
}

// "1/250" for the reciprocal of a whole number, else the TIFF writer's decimal fraction.
std::string rational_text(double v) {
    // Zero, negative values, values from 1 upwards and NaN fail this test and go to
    // tiff::rational.
    if (v > 0 && v < 1) {
        const double inverse = 1 / v;
        const double n = std::round(inverse);
        // The tolerance absorbs floating-point error: 0.004 inverts to 250 and gives "1/250",
        // while 0.3 inverts to 3.333, too far from 3, and falls through. An inverse that overflows
        // to infinity fails too, because infinity minus infinity is NaN.
        if (std::abs(inverse - n) < 1e-6) return fmt::format("1/{:.0f}", n);
    }
    const auto [n, d] = tiff::rational(v);
    return fmt::format("{}/{}", n, d);
}

std::string signed_rational_text(double v) {
    const auto [n, d] = tiff::srational(v);
    return fmt::format("{}/{}", n, d);
}

// "52,30.000000N": whole degrees, a comma, minutes with six decimals, the direction.
std::string gps_text(double v, char positive, char negative) {
    // The sign survives only in the letter: -33.75 with 'N' and 'S' gives 33 degrees and 0.75 * 60
    // minutes, "33,45.000000S". Zero takes the positive letter.
    const double a = std::abs(v);
    const double degrees = std::trunc(a);
    return fmt::format("{:.0f},{:.6f}{}", degrees, (a - degrees) * 60, v < 0 ? negative : positive);
}

// Names go into the tags unescaped, so this check alone keeps the markup well formed. "crop_2"
// passes; "2crop", "a:b" and an empty name do not. The empty test has to come before name[0] is
// read.
bool usable_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Splits on a semicolon followed by a space and drops empty parts: "Ann; ; Bob" gives two names,
// "Ann;Bob" stays one.
std::vector<std::string> creators(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        std::size_t sep = text.find("; ");
        // With no separator left, sep is npos and substr takes the whole remainder; the loop then
        // ends before sep + 2 could overflow.
        std::string_view part = detail::trim(text.substr(0, sep));
        if (!part.empty()) out.emplace_back(part);
        if (sep == std::string_view::npos) break;
        text.remove_prefix(sep + 2);
    }
    return out;
}

class Packet {
public:
    std::string out;

    // Nothing is escaped here: the caller passes a value that is already escaped or consists of
    // characters that need none.
    void simple(std::string_view name, std::string_view value_escaped) {
        out.append("   <").append(name).append(">").append(value_escaped).append("</").append(name).append(">\n");
    }
    void text(std::string_view name, const std::optional<std::string>& value) {
        if (value) simple(name, escaped(*value, Escape::Full));
    }
    // An empty list writes nothing, not an empty container. A present but empty item still gets
    // its own rdf:li.
    void list(std::string_view name, std::string_view container, const std::vector<std::string>& items,
              bool language = false) {
        if (items.empty()) return;
        out.append("   <").append(name).append(">\n    <rdf:").append(container).append(">\n");
        for (const auto& item : items) {
            out.append(language ? "     <rdf:li xml:lang=\"x-default\">" : "     <rdf:li>");
            out.append(escaped(item, Escape::Full)).append("</rdf:li>\n");
        }
        out.append("    </rdf:").append(container).append(">\n   </").append(name).append(">\n");
    }
    void alt(std::string_view name, const std::optional<std::string>& value) {
        if (value) list(name, "Alt", {*value}, true);
    }
};

// Relies on the order of NAMESPACES: entry 0 must be the URI for x, entry 1 the one for rdf, and
// the rest are declared from index 2 with their own prefixes.
void header(std::string& out) {
    out.append("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
    out.append("<x:xmpmeta xmlns:x=\"").append(NAMESPACES[0].uri).append("\" x:xmptk=\"Kelvara Zorva\">\n");
    out.append(" <rdf:RDF xmlns:rdf=\"").append(NAMESPACES[1].uri).append("\">\n");
    out.append("  <rdf:Description rdf:about=\"\"");
    for (std::size_t i = 2; i < NAMESPACES.size(); ++i) {
        // No property written here uses the crs prefix, so it is not declared.
        if (NAMESPACES[i].prefix == "crs") continue;
        out.append("\n    xmlns:").append(NAMESPACES[i].prefix).append("=\"").append(NAMESPACES[i].uri).append("\"");
    }
    out.append(">\n");
}

void simple_properties(Packet& p, const Metadata& m) {
    p.text("tiff:Make", m.make);
    p.text("tiff:Model", m.model);
    // The enumeration counts from 0 and the property from 1, so enumerator 5 is written as "6".
    if (m.orientation) p.simple("tiff:Orientation", std::to_string(static_cast<int>(*m.orientation) + 1));
    if (m.width) p.simple("tiff:ImageWidth", std::to_string(*m.width));
    if (m.height) p.simple("tiff:ImageLength", std::to_string(*m.height));
    p.text("xmp:CreatorTool", m.software);
    if (m.rating) p.simple("xmp:Rating", std::to_string(static_cast<int>(*m.rating)));
    p.text("xmp:Label", m.label);
    if (m.date_taken) {
        // One string serves both date properties, so they cannot disagree.
        const std::string iso = escaped(m.date_taken->to_iso(), Escape::Full);
        p.simple("exif:DateTimeOriginal", iso);
        p.simple("photoshop:DateCreated", iso);
    }
    if (m.exposure_time) p.simple("exif:ExposureTime", rational_text(*m.exposure_time));
    if (m.f_number) p.simple("exif:FNumber", rational_text(*m.f_number));
    if (m.focal_length) p.simple("exif:FocalLength", rational_text(*m.focal_length));
    // A non-finite value has no decimal text; the property is left out rather than written as "nan".
    if (m.focal_length_35mm && std::isfinite(*m.focal_length_35mm))
        p.simple("exif:FocalLengthIn35mmFilm", fmt::format("{:.0f}", std::round(*m.focal_length_35mm)));
    if (m.exposure_bias) p.simple("exif:ExposureBiasValue", signed_rational_text(*m.exposure_bias));
    if (m.exposure_program) p.simple("exif:ExposureProgram", std::to_string(*m.exposure_program));
    if (m.metering_mode) p.simple("exif:MeteringMode", std::to_string(*m.metering_mode));
    if (m.white_balance) p.simple("exif:WhiteBalance", std::to_string(*m.white_balance));
    p.text("exifEX:BodySerialNumber", m.serial_number);
    p.text("exifEX:LensMake", m.lens_make);
    p.text("exifEX:LensModel", m.lens_model);
    p.text("exifEX:LensSerialNumber", m.lens_serial);
    p.text("Iptc4xmpCore:Location", m.location);
    p.text("photoshop:City", m.city);
    p.text("photoshop:State", m.state);
    p.text("photoshop:Country", m.country);
    if (m.copyright_status) p.simple("xmpRights:Marked", *m.copyright_status ? "True" : "False");
    p.text("xmpRights:WebStatement", m.copyright_url);
    // Coordinates that are not numbers would write text no reader takes as a position.
    if (m.gps && std::isfinite(m.gps->latitude) && std::isfinite(m.gps->longitude)) {
        p.simple("exif:GPSLatitude", gps_text(m.gps->latitude, 'N', 'S'));
        p.simple("exif:GPSLongitude", gps_text(m.gps->longitude, 'E', 'W'));
        if (const auto& alt = m.gps->altitude) {
            // The altitude is split into magnitude and reference: -12.5 is written as 12.5 with
            // reference "1", and zero counts as "0".
            p.simple("exif:GPSAltitude", rational_text(std::abs(*alt)));
            p.simple("exif:GPSAltitudeRef", *alt < 0 ? "1" : "0");
        }
    }
}

void list_properties(Packet& p, const Metadata& m) {
    p.alt("dc:title", m.title);
    p.alt("dc:description", m.description);
    p.alt("Iptc4xmpCore:AltTextAccessibility", m.alt_text);
    p.alt("Iptc4xmpCore:ExtDescrAccessibility", m.extended_description);
    p.alt("dc:rights", m.copyright);
    p.alt("xmpRights:UsageTerms", m.usage_terms);
    if (m.creator) p.list("dc:creator", "Seq", creators(*m.creator));
    p.list("dc:subject", "Bag", m.keywords);
    p.list("lr:hierarchicalSubject", "Bag", m.hierarchical_keywords);
    // ISO is a single number but still goes out as a one-item sequence.
    if (m.iso) p.list("exif:ISOSpeedRatings", "Seq", {std::to_string(*m.iso)});
    if (m.lens_spec) {
        std::vector<std::string> items;
        for (double v : *m.lens_spec) items.push_back(rational_text(v));
        p.list("exifEX:LensSpecification", "Seq", items);
    }
}

// Fired comes from its own field, the other members from bits of the word. For 0x19 the return
// bits are 0, the mode bits 3, and both Function and RedEyeMode are "False".
void flash(Packet& p, const Metadata& m) {
    if (!m.flash) return;
    const unsigned w = m.flash->value;
    auto word = [](bool b) { return b ? "True" : "False"; };
    p.out.append("   <exif:Flash rdf:parseType=\"Resource\">\n");
    p.out.append(fmt::format("    <exif:Fired>{}</exif:Fired>\n", word(m.flash->fired)));
    p.out.append(fmt::format("    <exif:Return>{}</exif:Return>\n", (w >> 1) & 3));
    p.out.append(fmt::format("    <exif:Mode>{}</exif:Mode>\n", (w >> 3) & 3));
    p.out.append(fmt::format("    <exif:Function>{}</exif:Function>\n", word((w & 0x20) != 0)));
    p.out.append(fmt::format("    <exif:RedEyeMode>{}</exif:RedEyeMode>\n", word((w & 0x40) != 0)));
    p.out.append("   </exif:Flash>\n");
}

}  // namespace

std::string xml_safe(std::string_view text) {
    // Declared outside the block because text may point into it for the rest of the function.
    std::string valid;
    if (!base::is_valid_utf8(text)) {
        valid = base::to_valid_utf8(text);
        text = valid;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // XML 1.0 forbids these control characters even as character references, so they are
        // dropped rather than escaped.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
        // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string write_xmp_bn(const Metadata& meta, ExtraProperties extra) {
    Packet p;
    header(p.out);
    simple_properties(p, meta);
    for (const auto& [name, text] : extra) {
        // An unusable name drops only its own property; the others are still written.
        if (!usable_name(name)) continue;
        p.out.append("   <bn:").append(name).append(">").append(escaped(text, Escape::Partial));
        p.out.append("</bn:").append(name).append(">\n");
    }
    list_properties(p, meta);
    flash(p, meta);
    p.out.append("  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
    // p.out is a member, not a local variable, so without std::move the packet would be copied.
    return std::move(p.out);
}

std::string write_xmp(const Metadata& meta, std::optional<std::string_view> settings) {
    if (!settings) return write_xmp_bn(meta, {});
    // The pair lives on this stack frame, which lasts until write_xmp_bn has returned its own
    // string. Settings that are present but empty still write an empty bn:settings element.
    const std::pair<std::string_view, std::string_view> pair{"settings", *settings};
    return write_xmp_bn(meta, ExtraProperties(&pair, 1));
}

}  // namespace zorva::meta::xmp
