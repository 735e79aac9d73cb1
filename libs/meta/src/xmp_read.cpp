// The properties of an XMP packet that this program understands, into a metadata record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "text.h"
#include "xmp_ascii.h"
#include "zorva/meta/xmp.h"

namespace zorva::meta::xmp {

namespace {

using detail::ascii_iequals;

// Truncated toward zero and saturated to 0..max.
template <class T>
T saturate(double v, double max) {
    // Both bounds are tested before the cast, because converting a double outside the range of T
    // is undefined. For 16 bits, -3 gives 0, 2.9 gives 2 and 70000 gives 65535.
    if (v <= 0) return 0;
    if (v >= max) return static_cast<T>(max);
    return static_cast<T>(v);
}

// The properties the metadata record, its settings and a file's zone are read from, in
// byte order. Every property metadata() looks up must be here.
constexpr auto METADATA_PROPERTIES = std::to_array<std::string_view>({
    "Iptc4xmpCore:AltTextAccessibility", "Iptc4xmpCore:ExtDescrAccessibility", "Iptc4xmpCore:Location", "aux:Lens",
    "aux:LensInfo", "aux:LensSerialNumber", "aux:SerialNumber", "bn:settings", "dc:creator", "dc:description",
    "dc:rights", "dc:subject", "dc:title", "exif:DateTimeOriginal", "exif:ExposureBiasValue", "exif:ExposureProgram",
    "exif:ExposureTime", "exif:FNumber", "exif:Flash", "exif:FocalLength", "exif:FocalLengthIn35mmFilm",
    "exif:GPSAltitude", "exif:GPSAltitudeRef", "exif:GPSLatitude", "exif:GPSLongitude", "exif:ISOSpeedRatings",
    "exif:MeteringMode", "exif:PixelXDimension", "exif:PixelYDimension", "exif:WhiteBalance",
    "exifEX:BodySerialNumber", "exifEX:LensMake", "exifEX:LensModel", "exifEX:LensSerialNumber",
    "exifEX:LensSpecification", "exifEX:PhotographicSensitivity", "lr:hierarchicalSubject", "mwg-rs:Regions",
    "photoshop:City", "photoshop:Country", "photoshop:DateCreated", "photoshop:State", "tiff:ImageLength",
    "tiff:ImageWidth", "tiff:Make", "tiff:Model", "tiff:Orientation", "xmp:CreateDate", "xmp:CreatorTool",
    "xmp:Label", "xmp:Rating", "xmpRights:Marked", "xmpRights:UsageTerms", "xmpRights:WebStatement",
});
// The order is by byte, so capitals come before small letters ("Iptc4xmpCore:" ahead of "aux:")
// and "exif:" before "exifEX:", as ':' is less than 'E'. A new name in the wrong place stops the
// build.
static_assert(std::is_sorted(METADATA_PROPERTIES.begin(), METADATA_PROPERTIES.end()));

// Typed lookups by full path, such as "exif:Flash/exif:Fired". It holds a reference, so the map
// must outlive it. A value that is absent, blank or unreadable comes back as nullopt, and the
// record's field then stays unset.
class Props {
public:
    explicit Props(const PropertyMap& map) : map_(map) {}

    // Null means the path is absent. A path that is present may still have an empty list, so
    // callers test for that before they use front().
    const std::vector<std::string>* all(std::string_view path) const {
        auto it = map_.find(path);
        return it == map_.end() ? nullptr : &it->second;
    }
    // Looks at the first value only: when that is blank the result is nullopt, even if later
    // values have text.
    std::optional<std::string> text(std::string_view path) const {
        const auto* values = all(path);
        if (!values || values->empty()) return std::nullopt;
        std::string_view t = detail::trim(values->front());
        if (t.empty()) return std::nullopt;
        return std::string(t);
    }
    std::optional<std::string> text(std::string_view first, std::string_view second) const {
        auto t = text(first);
        return t ? t : text(second);
    }
    std::optional<double> number(std::string_view path) const {
        auto t = text(path);
        return t ? parse_number(*t) : std::nullopt;
    }
    // Zero and negative numbers count as absent, for quantities such as an exposure time where
    // they mean nothing.
    std::optional<double> positive(std::string_view path) const {
        auto v = number(path);
        return v && *v > 0 ? v : std::nullopt;
    }
    // A number out of range is brought to the nearest bound, not refused; only an absent or
    // unreadable one gives nullopt.
    std::optional<std::uint16_t> code(std::string_view path) const {
        auto v = number(path);
        if (!v) return std::nullopt;
        return saturate<std::uint16_t>(*v, 65535.0);
    }
    std::optional<std::uint32_t> count(std::string_view path) const {
        auto v = number(path);
        if (!v) return std::nullopt;
        return saturate<std::uint32_t>(*v, 4294967295.0);
    }
    bool truth(std::string_view path) const {
        auto t = text(path);
        return t && ascii_iequals(*t, "true");
    }

private:
    const PropertyMap& map_;
};

std::optional<std::uint32_t> count_of(std::optional<double> v) {
    if (!v) return std::nullopt;
    return saturate<std::uint32_t>(*v, 4294967295.0);
}

// Four numbers, each a decimal or a fraction.
std::optional<std::array<double, 4>> four_numbers(const std::vector<std::string>& values) {
    // All or nothing: a count other than four, or one unreadable number, leaves the whole
    // specification unset.
    if (values.size() != 4) return std::nullopt;
    std::array<double, 4> spec{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = parse_number(values[i]);
        if (!v) return std::nullopt;
        spec[i] = *v;
    }
    return spec;
}

// exifEX:LensSpecification, else aux:LensInfo: the same four numbers in one text, apart by
// spaces ("24/1 70/1 28/10 28/10"), as Camera Raw and Lightroom write them.
std::optional<std::array<double, 4>> lens_spec(const Props& p) {
    // When this property is present it decides the result, even if its values can't be read;
    // aux:LensInfo is tried only when it is absent.
    if (const auto* values = p.all("exifEX:LensSpecification")) return four_numbers(*values);
    const auto info = p.text("aux:LensInfo");
    if (!info) return std::nullopt;
    std::vector<std::string> parts;
    std::size_t at = 0;
    // With "24/1 70/1" the first pass finds a start at 0 and a space at 4 and takes "24/1"; the
    // next starts at 5. No space follows the last part, so find gives npos and min() turns that
    // into the end of the text. Runs of spaces make no empty parts.
    while ((at = info->find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = std::min(info->find(' ', at), info->size());
        parts.emplace_back(info->substr(at, end - at));
        at = end;
    }
    return four_numbers(parts);
}

// Several creators become one text in list order: "A" and "B" give "A; B". The values are joined
// as stored, without the trimming that text() does.
std::optional<std::string> creator(const Props& p) {
    const auto* values = p.all("dc:creator");
    if (!values || values->empty()) return std::nullopt;
    std::string out = values->front();
    for (std::size_t i = 1; i < values->size(); ++i) out.append("; ").append((*values)[i]);
    return out;
}

// A date that is present but does not parse does not end the search; the next property is tried.
std::optional<datetime::DateTime> date_taken(const Props& p) {
    for (auto path : {"exif:DateTimeOriginal", "photoshop:DateCreated", "xmp:CreateDate"})
        if (auto t = p.text(path))
            if (auto d = datetime::DateTime::parse_iso(*t)) return d;
    return std::nullopt;
}

// Packs the structure's fields into the bit layout of the EXIF Flash tag: fired in bit 0, return
// in bits 1 and 2, mode in bits 3 and 4, function in bit 5, red-eye in bit 6. Fired true, Return 3
// and Mode 1 give 1 + 6 + 8 = 15. Without a Fired field there is no flash value at all.
std::optional<Flash> flash(const Props& p) {
    if (!p.text("exif:Flash/exif:Fired")) return std::nullopt;
    unsigned value = p.truth("exif:Flash/exif:Fired") ? 1u : 0u;
    // The mask keeps a code above 3 from spilling into the bits of the next field.
    value |= (p.code("exif:Flash/exif:Return").value_or(0) & 3u) << 1;
    value |= (p.code("exif:Flash/exif:Mode").value_or(0) & 3u) << 3;
    if (p.truth("exif:Flash/exif:Function")) value |= 32;
    if (p.truth("exif:Flash/exif:RedEyeMode")) value |= 64;
    return Flash{static_cast<std::uint16_t>(value), (value & 1) != 0};
}

// A position needs both coordinates, each parsed and within its limit; one alone gives nothing.
// The altitude is optional and doesn't affect the others.
std::optional<GpsPosition> gps(const Props& p) {
    auto coord = [&](std::string_view path, double limit) -> std::optional<double> {
        auto t = p.text(path);
        auto v = t ? parse_gps_coord(*t) : std::nullopt;
        if (v && std::abs(*v) <= limit) return v;
        return std::nullopt;
    };
    const auto lat = coord("exif:GPSLatitude", 90);
    if (!lat) return std::nullopt;
    const auto lon = coord("exif:GPSLongitude", 180);
    if (!lon) return std::nullopt;
    GpsPosition pos{*lat, *lon, p.number("exif:GPSAltitude")};
    // A reference of "1" means below sea level, so the sign is turned. When the reference is
    // absent the comparison is false and the altitude stays as written.
    if (pos.altitude && p.text("exif:GPSAltitudeRef") == "1") *pos.altitude = -*pos.altitude;
    return pos;
}

Metadata metadata(const Props& p, const ValueMap& values) {
    Metadata m;
    m.make = p.text("tiff:Make");
    m.model = p.text("tiff:Model");
    m.serial_number = p.text("exifEX:BodySerialNumber", "aux:SerialNumber");
    m.software = p.text("xmp:CreatorTool");
    m.lens_make = p.text("exifEX:LensMake");
    m.lens_model = p.text("exifEX:LensModel", "aux:Lens");
    m.lens_serial = p.text("exifEX:LensSerialNumber", "aux:LensSerialNumber");
    m.exposure_time = p.positive("exif:ExposureTime");
    m.f_number = p.positive("exif:FNumber");
    m.focal_length = p.positive("exif:FocalLength");
    m.focal_length_35mm = p.positive("exif:FocalLengthIn35mmFilm");
    m.exposure_bias = p.number("exif:ExposureBiasValue");
    m.exposure_program = p.code("exif:ExposureProgram");
    m.metering_mode = p.code("exif:MeteringMode");
    m.white_balance = p.code("exif:WhiteBalance");
    // The values 1 to 8 become 0 to 7, so the enumerators of geom::Orientation have to follow the
    // order of the TIFF values. The range is tested first, as 0 minus 1 would give no valid
    // enumerator.
    if (auto o = p.code("tiff:Orientation"); o && *o >= 1 && *o <= 8) m.orientation = static_cast<geom::Orientation>(*o - 1);
    // Width and height fall back separately, so one may come from the tiff property and the other
    // from the exif one.
    m.width = p.count("tiff:ImageWidth");
    if (!m.width) m.width = p.count("exif:PixelXDimension");
    m.height = p.count("tiff:ImageLength");
    if (!m.height) m.height = p.count("exif:PixelYDimension");
    m.title = p.text("dc:title");
    m.description = p.text("dc:description");
    m.alt_text = p.text("Iptc4xmpCore:AltTextAccessibility");
    m.extended_description = p.text("Iptc4xmpCore:ExtDescrAccessibility");
    m.location = p.text("Iptc4xmpCore:Location");
    m.city = p.text("photoshop:City");
    m.state = p.text("photoshop:State");
    m.country = p.text("photoshop:Country");
    m.copyright = p.text("dc:rights");
    // There are three outcomes: true, false, or unset when the text is absent or is neither word.
    if (auto marked = p.text("xmpRights:Marked")) {
        if (ascii_iequals(*marked, "true")) m.copyright_status = true;
        else if (ascii_iequals(*marked, "false")) m.copyright_status = false;
    }
    m.usage_terms = p.text("xmpRights:UsageTerms");
    m.copyright_url = p.text("xmpRights:WebStatement");
    // Rounded first, then held to -1..5: 3.4 gives 3, 7 gives 5 and -3 gives -1. The clamp also
    // keeps the value within the range of int8_t.
    if (auto r = p.number("xmp:Rating")) m.rating = static_cast<std::int8_t>(std::clamp(std::round(*r), -1.0, 5.0));
    m.label = p.text("xmp:Label");
    // Since positive() drops a zero, a speed stated as 0 lets the second property be tried.
    m.iso = count_of(p.positive("exif:ISOSpeedRatings"));
    if (!m.iso) m.iso = count_of(p.positive("exifEX:PhotographicSensitivity"));
    m.lens_spec = lens_spec(p);
    m.creator = creator(p);
    m.date_taken = date_taken(p);
    m.flash = flash(p);
    m.gps = gps(p);
    m.regions = parse_regions(values);
    return m;
}

// A keyword bag stated more than once in a packet (twice in a description, or in two of
// them): the union of the statements in document order, without the keywords an earlier
// statement holds; each statement keeps its own items as stored, empty ones left out.
std::vector<std::string> keyword_union(const std::vector<const Node*>& descriptions, std::string_view name) {
    std::vector<std::string> out;
    // The search covers only what was there when the statement began, so repeats within one
    // statement stay. After a, b, a, the statement b, c, c adds c, c and the result is a, b, a, c,
    // c. The iterators are taken anew for each value because push_back may move the storage.
    const auto add = [&](const std::vector<std::string>& statement) {
        const auto earlier = static_cast<std::ptrdiff_t>(out.size());
        for (const auto& v : statement)
            if (!v.empty() && std::find(out.begin(), out.begin() + earlier, v) == out.begin() + earlier) out.push_back(v);
    };
    for (const Node* desc : descriptions) {
        for (const auto& [attr, value] : desc->attrs)
            if (attr == name) add({value});
        for (const Node& c : desc->children) {
            if (c.name != name) continue;
            // A fresh map for each element keeps its items apart from those of other statements,
            // which a shared property map would run together.
            PropertyMap one;
            collect_property(c, "", one);
            add(one[std::string(name)]);
        }
    }
    return out;
}

// The packet read; with `all_values` false, `props` holds only the properties the record,
// the settings and the caller's zone are read from, and `values` only the regions.
std::expected<XmpData, XmpError> read(std::string_view text, bool all_values) {
    auto root = all_values ? parse_tree(text) : parse_tree(text, &read_for_metadata);
    if (!root) return std::unexpected(std::move(root.error()));
    // This must come before find_descriptions: it adds and erases nodes, which would leave
    // pointers into the tree dangling, and it takes out referenced nodes that would otherwise be
    // listed as descriptions.
    resolve_node_ids(*root);
    std::vector<const Node*> descriptions;
    find_descriptions(*root, descriptions);
    XmpData out;
    const auto wanted = [&](std::string_view name) { return all_values || name == REGIONS; };
    for (const Node* desc : descriptions) {
        if (all_values) {
            collect_description(*desc, "", out.props);
        } else {
            // A packet with blank nodes comes whole: its other properties are left out here.
            const auto kept = [](std::string_view name) { return read_for_metadata(name.substr(0, name.find('/'))); };
            // Does what collect_description does with an empty prefix, attributes before children,
            // but for the kept names only.
            for (const auto& [name, value] : desc->attrs)
                if (!is_rdf_meta_attr(name) && kept(name)) out.props[name].push_back(value);
            for (const Node& c : desc->children)
                if (kept(c.name)) collect_property(c, "", out.props);
        }
        // The description's fields as node_struct makes them, straight into the map: a later
        // field of the same name wins, within a description and across them.
        for (const auto& [name, value] : desc->attrs)
            if (!is_rdf_meta_attr(name) && wanted(name)) out.values.insert_or_assign(name, XmpValue(value));
        for (const Node& c : desc->children)
            if (wanted(c.name)) out.values.insert_or_assign(c.name, node_value(c));
    }
    // Both maps have to be complete by now: the record takes its regions from out.values and its
    // other properties from out.props.
    Props props(out.props);
    out.meta = metadata(props, out.values);
    // Keywords are read from the nodes, because out.props no longer shows where one statement ends
    // and the next begins.
    out.meta.keywords = keyword_union(descriptions, "dc:subject");
    out.meta.hierarchical_keywords = keyword_union(descriptions, "lr:hierarchicalSubject");
    // The first value is taken as stored, without going through text(), so a blank one still
    // counts as settings.
    if (const auto* settings = props.all("bn:settings"); settings && !settings->empty()) out.settings = settings->front();
    return out;
}

}  // namespace

bool read_for_metadata(std::string_view name) {
    // Asked of every property of a packet: the first letter turns most others away (a
    // camera's "crs:" settings), a table answers the rest.
    static constexpr auto FIRST = [] {
        std::array<bool, 256> first{};
        for (const std::string_view n : METADATA_PROPERTIES) first[static_cast<unsigned char>(n.front())] = true;
        return first;
    }();
    // The empty test comes first, as front() needs a character. The cast keeps bytes from 0x80 up
    // from becoming negative indexes where char is signed.
    if (name.empty() || !FIRST[static_cast<unsigned char>(name.front())]) return false;
    // Built once, on the first call that gets this far. The views refer to string literals, so
    // they stay valid for the whole run.
    static const std::unordered_set<std::string_view> names(METADATA_PROPERTIES.begin(), METADATA_PROPERTIES.end());
    return names.contains(name);
}

std::expected<XmpData, XmpError> parse_xmp(std::string_view text) { return read(text, true); }

std::expected<XmpData, XmpError> parse_xmp_metadata(std::string_view text) { return read(text, false); }

}  // namespace zorva::meta::xmp
