// Positions and areas in XMP: GPS coordinates and Metadata Working Group regions.

#include <charconv>
#include <cmath>
#include <numbers>

#include "text.h"
#include "xmp_ascii.h"
#include "zorva/meta/xmp.h"

namespace zorva::meta::xmp {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with an optional fraction, an optional exponent; nothing else.
std::optional<double> decimal(std::string_view s) {
    // The syntax is checked by hand first, because from_chars would also take "inf" and "nan" and
    // would stop quietly before trailing text.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." does not. This also
    // means s is not empty when front() is called below.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // from_chars reads a minus sign but refuses a plus sign.
    std::string_view body = s.front() == '+' ? s.substr(1) : s;
    double v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    if (ec != std::errc{} || end != body.data() + body.size()) return std::nullopt;
    return v;
}

// Joins the cases of a missing field, a value that is not text and text that is not a number into
// one empty result.
std::optional<double> finite_number(const XmpValue* v) {
    if (!v) return std::nullopt;
    auto t = v->text();
    return t ? parse_number(*t) : std::nullopt;
}

bool non_empty_struct(const XmpValue* v) { return v && v->as_struct() && !v->as_struct()->empty(); }

struct Dimensions {
    double w, h;
};

std::optional<Dimensions> dimensions(const XmpValue& regions) {
    const XmpValue* d = regions.field("mwg-rs:AppliedToDimensions");
    if (!non_empty_struct(d)) return std::nullopt;
    auto w = finite_number(d->field("stDim:w"));
    auto h = finite_number(d->field("stDim:h"));
    // Both sides must be above zero because region() divides by them.
    if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
    return Dimensions{*w, *h};
}

// The known types are compared without regard to ASCII case. A missing type gives an empty
// "other", and an unknown one keeps its spelling.
RegionKind kind_of(const XmpValue& item) {
    const XmpValue* type = item.field("mwg-rs:Type");
    auto t = type ? type->text() : std::nullopt;
    if (!t) return RegionKind::other("");
    if (detail::ascii_iequals(*t, "face")) return RegionKind::face();
    if (detail::ascii_iequals(*t, "pet")) return RegionKind::pet();
    if (detail::ascii_iequals(*t, "focus")) return RegionKind::focus();
    if (detail::ascii_iequals(*t, "barcode")) return RegionKind::bar_code();
    return RegionKind::other(std::string(*t));
}

std::optional<std::string> text_field(const XmpValue& item, std::string_view name) {
    const XmpValue* f = item.field(name);
    auto t = f ? f->text() : std::nullopt;
    return t ? std::optional<std::string>(std::string(*t)) : std::nullopt;
}

// Turns one list item into a rectangle within the unit square, with x0 < x1 and y0 < y1. The steps
// depend on their order: pixels are scaled to fractions first, because the turns below use 1 - x
// and 1 - y, and clipping comes last. An item without a usable area gives none.
std::optional<Region> region(const XmpValue& item, const std::optional<Dimensions>& dims) {
    if (!item.as_struct()) return std::nullopt;
    const XmpValue* area = item.field("mwg-rs:Area");
    if (!non_empty_struct(area)) return std::nullopt;
    std::array<double, 4> xywh{};
    const std::array<const char*, 4> names{"stArea:x", "stArea:y", "stArea:w", "stArea:h"};
    for (std::size_t i = 0; i < 4; ++i) {
        auto v = finite_number(area->field(names[i]));
        if (!v || std::abs(*v) > 1'000'000) return std::nullopt;
        xywh[i] = *v;
    }
    auto [x, y, w, h] = xywh;
    if (w <= 0 || h <= 0) return std::nullopt;
    const XmpValue* unit = area->field("stArea:unit");
    if (auto u = unit ? unit->text() : std::nullopt; u && detail::ascii_iequals(*u, "pixel")) {
        // Pixel values mean nothing without the image size. An area with another unit, or none, is
        // taken to be in fractions already.
        if (!dims) return std::nullopt;
        x /= dims->w, w /= dims->w;
        y /= dims->h, h /= dims->h;
    }
    double cx = x, cy = y, sw = w, sh = h;
    if (auto r = finite_number(item.field("mwg-rs:Rotation"))) {
        constexpr double pi = std::numbers::pi;
        // The angle is in radians, and only quarter and half turns are applied, each within 0.05;
        // any other angle leaves the area as it is. A quarter turn swaps width and height: at
        // -pi/2 a centre of (0.2, 0.3) with size 0.1 by 0.4 becomes (0.7, 0.2) with size 0.4 by
        // 0.1.
        if (std::abs(*r + pi / 2) < 0.05) cx = 1 - y, cy = x, sw = h, sh = w;
        else if (std::abs(*r - pi / 2) < 0.05) cx = y, cy = 1 - x, sw = h, sh = w;
        else if (std::abs(std::abs(*r) - pi) < 0.05) cx = 1 - x, cy = 1 - y;
    }
    // x and y name the centre, hence the half sizes. Clipping cuts off what lies outside the
    // image: centre 0.95 and width 0.2 give 0.85 to 1.0.
    geom::Rect rect{std::max(cx - sw / 2, 0.0), std::max(cy - sh / 2, 0.0), std::min(cx + sw / 2, 1.0),
                    std::min(cy + sh / 2, 1.0)};
    // An area wholly outside ends up with its edges reversed: centre 1.5 and width 0.2 give 1.4
    // and 1.0. Written as a negation so that a NaN edge is dropped too.
    if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0)) return std::nullopt;
    return Region{rect, kind_of(item), text_field(item, "mwg-rs:Name"), text_field(item, "mwg-rs:Description")};
}

}  // namespace

// Reads degrees, optional minutes and optional seconds, separated by commas and followed by a
// direction letter. South and west are negative: "51,30,36S" is 51 + 30/60 + 36/3600 = 51.51,
// returned as -51.51.
std::optional<double> parse_gps_coord(std::string_view text) {
    std::string_view t = detail::trim(text);
    if (t.empty()) return std::nullopt;
    const char dir = detail::ascii_lower(t.back());
    std::string_view number = t.substr(0, t.size() - 1);
    // Starts at zero so that parts left out add nothing: "12.5N" is 12.5.
    std::array<double, 3> parts{};
    std::size_t n = 0;
    for (;;) {
        std::size_t comma = number.find(',');
        // Checked before parsing, so a fourth part is refused instead of being written past the
        // array.
        if (n == parts.size()) return std::nullopt;
        // Without a comma, substr takes all that is left. An empty part fails in decimal(), so
        // "51,30,N" is refused.
        auto v = decimal(detail::trim(number.substr(0, comma)));
        if (!v) return std::nullopt;
        parts[n++] = *v;
        if (comma == std::string_view::npos) break;
        number.remove_prefix(comma + 1);
    }
    double value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (dir == 's' || dir == 'w') value = -value;
    else if (dir != 'n' && dir != 'e') return std::nullopt;
    // Each part is finite, but the sum of huge ones can still overflow.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A region that cannot be read is skipped and the others keep their order, so the result may be
// shorter than the list. The dimensions belong to the whole list and are read once for all items.
std::vector<Region> parse_regions(const ValueMap& values) {
    std::vector<Region> out;
    auto it = values.find(REGIONS);
    if (it == values.end() || !it->second.as_struct()) return out;
    const XmpValue& regions = it->second;
    const auto dims = dimensions(regions);
    const XmpValue* list = regions.field("mwg-rs:RegionList");
    if (!list) return out;
    auto add = [&](const XmpValue& item) {
        if (auto r = region(item, dims)) out.push_back(std::move(*r));
    };
    if (const auto* items = list->as_array()) {
        for (const XmpValue& item : *items) add(item);
    } else {
        // A list that is not an array is tried as a single region.
        add(*list);
    }
    return out;
}

}  // namespace zorva::meta::xmp
