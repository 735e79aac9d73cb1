#pragma once
// The one record in which a photo's facts travel: camera and lens, exposure, capture
// time, size, position, rights, texts, keywords, rating, label, regions, focus point.
// Every field may be absent; the merges combine records from different sources.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/geom/orientation.h"
#include "zorva/meta/datetime.h"
#include "zorva/meta/focus.h"
#include "zorva/meta/region.h"

namespace zorva::meta {

struct GpsPosition {
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    std::optional<double> altitude;  // metres, negative below sea level
    friend bool operator==(const GpsPosition&, const GpsPosition&) = default;
};

struct Flash {
    std::uint16_t value = 0;  // the EXIF Flash tag as recorded
    bool fired = false;       // bit 0 of value
    friend bool operator==(const Flash&, const Flash&) = default;
};

struct Metadata {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> serial_number;
    std::optional<std::string> software;
    std::optional<std::string> lens_make;
    std::optional<std::string> lens_model;
    std::optional<std::string> lens_serial;
    // Focal lengths min and max (mm), then the smallest f-number at each.
    std::optional<std::array<double, 4>> lens_spec;
    std::optional<datetime::DateTime> date_taken;
    std::optional<double> exposure_time;  // seconds
    std::optional<double> f_number;
    std::optional<std::uint32_t> iso;
    std::optional<double> focal_length;  // mm
    std::optional<double> focal_length_35mm;
    std::optional<Flash> flash;
    std::optional<double> exposure_bias;  // EV
    std::optional<std::uint16_t> exposure_program;
    std::optional<std::uint16_t> metering_mode;
    std::optional<std::uint16_t> white_balance;
    std::optional<double> color_temperature;  // kelvin; set by raw decoders only
    std::optional<geom::Orientation> orientation;
    std::optional<GpsPosition> gps;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<std::string> creator;
    std::optional<std::string> copyright;
    std::optional<bool> copyright_status;  // true: copyrighted, false: public domain
    std::optional<std::string> usage_terms;
    std::optional<std::string> copyright_url;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> alt_text;
    std::optional<std::string> extended_description;
    std::optional<std::string> location;
    std::optional<std::string> city;
    std::optional<std::string> state;
    std::optional<std::string> country;
    std::vector<std::string> keywords;
    std::vector<std::string> hierarchical_keywords;  // levels separated by "|"
    std::optional<std::int8_t> rating;               // -1 (rejected) to 5
    std::optional<std::string> label;
    std::vector<Region> regions;
    std::optional<focus::FocusPoint> focus;

    // Every field this record lacks (absent, or an empty list) is copied from `other`.
    void fill_missing(const Metadata& other);
    // The user fields (rating, label, title, description, creator, copyright, copyright
    // status, usage terms, copyright URL, GPS, keywords, keyword paths, regions) that
    // `other` has (present, or a non-empty list) replace this record's.
    void overlay_user_fields(const Metadata& other);
    Metadata clone() const { return *this; }

    friend bool operator==(const Metadata&, const Metadata&) = default;
};

// A decimal number or a fraction "1/250", white space allowed around; finite or none.
std::optional<double> parse_number(std::string_view text);

// "24.0-70.0 mm f/2.8-4.0" from [f_min, f_max, a_min, a_max]; none for unusable values.
std::optional<std::string> lens_spec_name(const std::array<double, 4>& spec);

}  // namespace zorva::meta
