/*
 * Turns JSON parameters into slide settings, writes settings back as JSON and reduces them to a
 * key. merged works on a copy: it finds the field for a key through the three finders, checks the
 * value, stores it and ends in sanitized, which brings the numbers into range. A wrong type or an
 * unknown key refuses the whole change, while a finite number out of range is corrected without an
 * error. is_plain and pixel_key start from sanitized too, so fields filled in by other means are
 * judged by the same ranges.
 */
#include "zorva/slideshow/settings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/siphash.h"
#include "zorva/base/unicode.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace zorva::slideshow::settings {

namespace {

using Json = nlohmann::json;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Shown when merged meets an unknown key. It is separate from the code that accepts keys, so a new
// setting must be added here as well as to a finder or a branch of merged.
constexpr std::string_view SETTING_KEYS =
    "margins, marginLeft, marginRight, marginTop, marginBottom, linkMargins, showGuides, aspect, zoomToFill, "
    "strokeBorder, strokeColor, strokeWidth, castShadow, shadowOpacity, shadowOffset, shadowRadius, shadowAngle, "
    "backdropColor, colorWash, washColor, washOpacity, washAngle, backgroundImage, backgroundOpacity";

// Gives the field in s that the key sets, or null so that merged can try the next finder. The
// pointer leads into the caller's object and is good only while that lives. "margins" is absent
// because it sets four fields.
double* number_field(SlideSettings& s, std::string_view key) {
    if (key == "marginLeft") return &s.margin_left;
    if (key == "marginRight") return &s.margin_right;
    if (key == "marginTop") return &s.margin_top;
    if (key == "marginBottom") return &s.margin_bottom;
    if (key == "strokeWidth") return &s.stroke_width;
    if (key == "shadowOpacity") return &s.shadow_opacity;
    if (key == "shadowOffset") return &s.shadow_offset;
    if (key == "shadowRadius") return &s.shadow_radius;
    if (key == "shadowAngle") return &s.shadow_angle;
    if (key == "washOpacity") return &s.wash_opacity;
    if (key == "washAngle") return &s.wash_angle;
    if (key == "backgroundOpacity") return &s.background_opacity;
    return nullptr;
}

bool* bool_field(SlideSettings& s, std::string_view key) {
    if (key == "linkMargins") return &s.link_margins;
    if (key == "showGuides") return &s.show_guides;
    if (key == "zoomToFill") return &s.zoom_to_fill;
    if (key == "strokeBorder") return &s.stroke_border;
    if (key == "castShadow") return &s.cast_shadow;
    if (key == "colorWash") return &s.color_wash;
    return nullptr;
}

Rgb* color_field(SlideSettings& s, std::string_view key) {
    if (key == "strokeColor") return &s.stroke_color;
    if (key == "backdropColor") return &s.backdrop_color;
    if (key == "washColor") return &s.wash_color;
    return nullptr;
}

bool is_margin(std::string_view key) {
    return key == "marginLeft" || key == "marginRight" || key == "marginTop" || key == "marginBottom";
}

// A non-negative integer as the reader met it: 255.0 and 1e2 are no integers.
std::optional<std::uint64_t> whole_number(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // A Json built in code from a signed int holds a signed number even when it is positive, so
    // that form needs its own test.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

std::optional<double> finite_number(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace

// Compares with the text aspect_name writes, so reading and writing can't drift apart: "SCREEN"
// gives Aspect::Screen, "16/9" gives nullopt.
std::optional<Aspect> parse_aspect(std::string_view text) {
    const std::string_view t = base::trim_white(text);
    for (Aspect a : {Aspect::Screen, Aspect::Wide, Aspect::Standard})
        if (ascii_equal_ignoring_case(t, aspect_name(a))) return a;
    return std::nullopt;
}

std::string_view aspect_name(Aspect aspect) {
    switch (aspect) {
        case Aspect::Wide: return "16:9";
        case Aspect::Standard: return "4:3";
        case Aspect::Screen: break;
    }
    return "screen";
}

// Takes [255, 128, 0], "#ff8000" or "FF8000", all the same colour. The short form "#fff" is
// refused, as is an array with an entry of 128.0 or 256.
std::optional<Rgb> parse_color(const Json& value) {
    if (value.is_array()) {
        if (value.size() != 3) return std::nullopt;
        Rgb out{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto n = whole_number(value[i]);
            if (!n || *n > 255) return std::nullopt;
            out[i] = static_cast<std::uint8_t>(*n);
        }
        return out;
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view t = base::trim_white(value.get_ref<const std::string&>());
    // Seven bytes with the mark, six without: either way six remain, so the loop below can read
    // t[0] to t[5] without a length check.
    if (!t.empty() && t.front() == '#') {
        if (t.size() != 7) return std::nullopt;
        t.remove_prefix(1);
    } else if (t.size() != 6) {
        return std::nullopt;
    }
    Rgb out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hex_value(t[2 * i]), lo = hex_value(t[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::string hex(const Rgb& c) { return fmt::format("#{:02x}{:02x}{:02x}", c[0], c[1], c[2]); }

// Brings a finite angle above -180 and up to 180. fmod keeps the sign of its first operand, hence
// the added 360: -270 gives -90, then 270, then 90. Both 180 and -180 arrive at -180 after the
// shift and are returned as 180, so one direction has one value.
double wrap_angle(double degrees) {
    double r = std::fmod(degrees + 180.0, 360.0);
    if (r < 0) r += 360.0;
    r -= 180.0;
    return r <= -180.0 ? 180.0 : r;
}

// An infinity gives the fallback, not the nearer bound, and so does a NaN, which std::clamp
// couldn't bring into range.
double clamp_or(double v, double low, double high, double otherwise) {
    return std::isfinite(v) ? std::clamp(v, low, high) : otherwise;
}

std::uint64_t text_key(std::string_view text) {
    base::SipHasher<1, 3, 64> h(base::SipKey{});
    h.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Closes the text with a byte that can't occur in UTF-8.
    const std::uint8_t end = 0xFF;
    h.write(std::span(&end, 1));
    return h.finish()[0];
}

Json SlideSettings::to_json() const {
    // Null stands for no image, so the key is present either way; an image with id 0 is written as
    // 0.
    Json background = nullptr;
    if (background_image) background = *background_image;
    return Json{{"marginLeft", margin_left},
                {"marginRight", margin_right},
                {"marginTop", margin_top},
                {"marginBottom", margin_bottom},
                {"linkMargins", link_margins},
                {"showGuides", show_guides},
                {"aspect", aspect_name(aspect)},
                {"zoomToFill", zoom_to_fill},
                {"strokeBorder", stroke_border},
                {"strokeColor", hex(stroke_color)},
                {"strokeWidth", stroke_width},
                {"castShadow", cast_shadow},
                {"shadowOpacity", shadow_opacity},
                {"shadowOffset", shadow_offset},
                {"shadowRadius", shadow_radius},
                {"shadowAngle", shadow_angle},
                {"backdropColor", hex(backdrop_color)},
                {"colorWash", color_wash},
                {"washColor", hex(wash_color)},
                {"washOpacity", wash_opacity},
                {"washAngle", wash_angle},
                {"backgroundImage", std::move(background)},
                {"backgroundOpacity", background_opacity}};
}

// Keys that aren't given keep their present values. Since the changes go to a copy, an error
// halfway through leaves no partly changed settings behind.
std::expected<SlideSettings, std::string> SlideSettings::merged(const Json& params) const {
    if (!params.is_object()) return std::unexpected(std::string("parameters must be an object"));
    SlideSettings s = *this;
    std::optional<double> last_margin;
    // The object's keys come in ascending byte order.
    for (const auto& [key, value] : params.items()) {
        // Capital letters sort before small ones, so "margins" comes after the four sides and
        // overwrites them. With linked margins the remembered side still wins: {"marginLeft": 0.1,
        // "margins": 0.2} ends as 0.1 all round when linked and 0.2 when not.
        if (key == "margins") {
            const auto v = finite_number(value);
            if (!v) return std::unexpected(fmt::format("`{}` must be a finite number, not {}", key, zorva::json::dump_text(value)));
            s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = *v;
        } else if (double* number = number_field(s, key)) {
            const auto v = finite_number(value);
            if (!v) return std::unexpected(fmt::format("`{}` must be a finite number, not {}", key, zorva::json::dump_text(value)));
            *number = *v;
            // Last in key order, not as typed: of the four sides marginTop comes last. The link is
            // tested after the loop, so a linkMargins in the same object already counts.
            if (is_margin(key)) last_margin = *v;
        } else if (bool* flag = bool_field(s, key)) {
            if (!value.is_boolean())
                return std::unexpected(fmt::format("`{}` must be true or false, not {}", key, zorva::json::dump_text(value)));
            *flag = value.get<bool>();
        } else if (Rgb* color = color_field(s, key)) {
            const auto c = parse_color(value);
            if (!c)
                return std::unexpected(
                    fmt::format("`{}` must be \"#rrggbb\" or [r, g, b] (0\u2013255), not {}", key, zorva::json::dump_text(value)));
            *color = *c;
        } else if (key == "aspect") {
            const auto a = value.is_string() ? parse_aspect(value.get_ref<const std::string&>()) : std::nullopt;
            if (!a)
                return std::unexpected(
                    fmt::format("`aspect` must be \"screen\", \"16:9\" or \"4:3\", not {}", zorva::json::dump_text(value)));
            s.aspect = *a;
        } else if (key == "backgroundImage") {
            if (value.is_null()) {
                s.background_image.reset();
            } else if (const auto id = whole_number(value)) {
                s.background_image = *id;
            } else {
                return std::unexpected(
                    fmt::format("`backgroundImage` must be a photo id or null, not {}", zorva::json::dump_text(value)));
            }
        } else {
            return std::unexpected(fmt::format("unknown setting `{}` ({})", key, SETTING_KEYS));
        }
    }
    // The last margin given wins over "margins" when the margins are linked.
    if (last_margin && s.link_margins) s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = *last_margin;
    // A number out of range is corrected here, not refused: a marginLeft of 0.6 comes back as
    // 0.45.
    return s.sanitized();
}

SlideSettings SlideSettings::sanitized() const {
    SlideSettings s = *this;
    for (double* m : {&s.margin_left, &s.margin_right, &s.margin_top, &s.margin_bottom}) *m = clamp_or(*m, 0, 0.45, 0);
    s.stroke_width = clamp_or(s.stroke_width, 0, 0.05, 0.004);
    s.shadow_opacity = clamp_or(s.shadow_opacity, 0, 1, 0.4);
    s.shadow_offset = clamp_or(s.shadow_offset, 0, 0.1, 0.012);
    s.shadow_radius = clamp_or(s.shadow_radius, 0, 0.1, 0.02);
    s.shadow_angle = std::isfinite(s.shadow_angle) ? wrap_angle(s.shadow_angle) : -45.0;
    s.wash_opacity = clamp_or(s.wash_opacity, 0, 1, 0.6);
    s.wash_angle = std::isfinite(s.wash_angle) ? wrap_angle(s.wash_angle) : 90.0;
    s.background_opacity = clamp_or(s.background_opacity, 0, 1, 0.5);
    return s;
}

// An effect counts only when it is switched on and its strength is above 0, so a shadow at opacity
// 0 is still plain. Guides, the margin link and the aspect play no part. A margin of -0.1 is 0 by
// the time it is tested.
bool SlideSettings::is_plain() const {
    const SlideSettings s = sanitized();
    return s.margin_left == 0 && s.margin_right == 0 && s.margin_top == 0 && s.margin_bottom == 0 &&
           !s.zoom_to_fill && !(s.stroke_border && s.stroke_width > 0) && !(s.cast_shadow && s.shadow_opacity > 0) &&
           s.backdrop_color == Rgb{0, 0, 0} && !(s.color_wash && s.wash_opacity > 0) &&
           !(s.background_image && s.background_opacity > 0);
}

// Hashes the sanitized settings, so margins of 0.45 and 0.6 come to the same text. Effects that
// are off still take part: another strokeColor changes the text even with strokeBorder false. The
// background image counts by its id alone.
std::uint64_t SlideSettings::pixel_key() const {
    SlideSettings s = sanitized();
    // None of these changes a pixel of the slide.
    s.link_margins = false;
    s.show_guides = false;
    s.aspect = Aspect::Screen;
    return text_key(json::value_text(s.to_json()));
}

}  // namespace zorva::slideshow::settings
