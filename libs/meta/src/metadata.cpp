/*
 * Merges Metadata records and converts number texts and lens data. The two merges run in opposite
 * directions: fill_missing keeps the values already present, while overlay_user_fields lets the
 * other record win for a chosen set of fields. Both treat an empty optional or an empty list as no
 * value. The number parsing is strict: a text is used whole or refused.
 */
#include "zorva/meta/metadata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text.h"

namespace zorva::meta {

namespace {

template <class T>
void fill(std::optional<T>& mine, const std::optional<T>& theirs) {
    if (!mine) mine = theirs;
}

// Lists are taken whole and never joined: one own keyword is enough to keep out all of theirs.
template <class T>
void fill(std::vector<T>& mine, const std::vector<T>& theirs) {
    if (mine.empty()) mine = theirs;
}

template <class T>
void overlay(std::optional<T>& mine, const std::optional<T>& theirs) {
    if (theirs) mine = theirs;
}

template <class T>
void overlay(std::vector<T>& mine, const std::vector<T>& theirs) {
    if (!theirs.empty()) mine = theirs;
}

// The standard float syntax: sign, digits, fraction, exponent, or the words for infinity
// and not-a-number. The whole text must be used.
std::optional<double> decimal(std::string_view text) {
    std::string_view s = detail::trim(text);
    if (s.empty()) return std::nullopt;
    // strtod needs a terminating NUL, which a view does not promise.
    std::string buf(s);
    // strtod also takes hexadecimal numbers and leading spaces; refuse those first.
    std::size_t i = (buf[0] == '+' || buf[0] == '-') ? 1 : 0;
    if (i < buf.size() && buf[i] == '0' && i + 1 < buf.size() && (buf[i + 1] == 'x' || buf[i + 1] == 'X'))
        return std::nullopt;
    // Letters pass here so that the words "inf" and "nan" reach strtod; other words fail the end
    // check below. The casts matter because the character functions are undefined for negative
    // char values.
    if (i < buf.size() && !(std::isdigit(static_cast<unsigned char>(buf[i])) || buf[i] == '.' ||
                            std::isalpha(static_cast<unsigned char>(buf[i]))))
        return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(buf.c_str(), &end);
    // A rest such as the unit in "50 mm" makes the whole text invalid.
    if (end != buf.c_str() + buf.size()) return std::nullopt;
    return v;
}

std::string one_decimal(double v) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.1f", v);
    return std::string(buf, static_cast<std::size_t>(n));
}

bool positive(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

// When several sources are merged in turn, the first that has a value wins, so call this in
// falling order of priority. A new field in Metadata needs a line here, or it is lost in merges.
void Metadata::fill_missing(const Metadata& o) {
    fill(make, o.make);
    fill(model, o.model);
    fill(serial_number, o.serial_number);
    fill(software, o.software);
    fill(lens_make, o.lens_make);
    fill(lens_model, o.lens_model);
    fill(lens_serial, o.lens_serial);
    fill(lens_spec, o.lens_spec);
    fill(date_taken, o.date_taken);
    fill(exposure_time, o.exposure_time);
    fill(f_number, o.f_number);
    fill(iso, o.iso);
    fill(focal_length, o.focal_length);
    fill(focal_length_35mm, o.focal_length_35mm);
    fill(flash, o.flash);
    fill(exposure_bias, o.exposure_bias);
    fill(exposure_program, o.exposure_program);
    fill(metering_mode, o.metering_mode);
    fill(white_balance, o.white_balance);
    fill(color_temperature, o.color_temperature);
    fill(orientation, o.orientation);
    fill(gps, o.gps);
    fill(width, o.width);
    fill(height, o.height);
    fill(creator, o.creator);
    fill(copyright, o.copyright);
    fill(copyright_status, o.copyright_status);
    fill(usage_terms, o.usage_terms);
    fill(copyright_url, o.copyright_url);
    fill(title, o.title);
    fill(description, o.description);
    fill(alt_text, o.alt_text);
    fill(extended_description, o.extended_description);
    fill(location, o.location);
    fill(city, o.city);
    fill(state, o.state);
    fill(country, o.country);
    fill(keywords, o.keywords);
    fill(hierarchical_keywords, o.hierarchical_keywords);
    fill(rating, o.rating);
    fill(label, o.label);
    fill(regions, o.regions);
    fill(focus, o.focus);
}

// Fields that are not listed, such as exposure or lens data, stay untouched. A value missing in o
// leaves the own value in place, so this cannot be used to clear a field.
void Metadata::overlay_user_fields(const Metadata& o) {
    overlay(rating, o.rating);
    overlay(label, o.label);
    overlay(title, o.title);
    overlay(description, o.description);
    overlay(creator, o.creator);
    overlay(copyright, o.copyright);
    overlay(copyright_status, o.copyright_status);
    overlay(usage_terms, o.usage_terms);
    overlay(copyright_url, o.copyright_url);
    overlay(gps, o.gps);
    overlay(keywords, o.keywords);
    overlay(hierarchical_keywords, o.hierarchical_keywords);
    overlay(regions, o.regions);
}

std::optional<double> parse_number(std::string_view text) {
    std::string_view s = detail::trim(text);
    // A fraction such as "1/200" gives 0.005. Only the first slash splits, so "1/2/3" fails on its
    // second part "2/3".
    if (auto slash = s.find('/'); slash != std::string_view::npos) {
        auto num = decimal(s.substr(0, slash));
        auto den = decimal(s.substr(slash + 1));
        if (!num || !den || *den == 0) return std::nullopt;
        double q = *num / *den;
        // The division can overflow, and decimal lets infinity and not-a-number through, so the
        // quotient is checked as well.
        if (!std::isfinite(q)) return std::nullopt;
        return q;
    }
    auto v = decimal(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<std::string> lens_spec_name(const std::array<double, 4>& spec) {
    const auto [f_min, f_max, a_min, a_max] = spec;
    // All four values must be finite and above zero, so a spec with an unknown entry stored as 0
    // gets no name.
    if (!positive(f_min) || !positive(f_max) || !positive(a_min) || !positive(a_max) || f_max < f_min)
        return std::nullopt;
    // Ends closer than 0.05 are shown as one value. {24, 70, 2.8, 2.8} gives "24.0-70.0 mm f/2.8"
    // and {50, 50, 1.8, 1.8} gives "50.0 mm f/1.8".
    std::string focal = std::abs(f_max - f_min) < 0.05 ? one_decimal(f_min) : one_decimal(f_min) + "-" + one_decimal(f_max);
    std::string aperture =
        std::abs(a_max - a_min) < 0.05 ? one_decimal(a_min) : one_decimal(a_min) + "-" + one_decimal(a_max);
    return focal + " mm f/" + aperture;
}

}  // namespace zorva::meta
