#pragma once
// A photo's descriptive metadata: camera and exposure, place and GPS position, titles,
// rights, keywords, marked regions and the camera's focus point. Plain data; the default
// record has empty texts, nothing optional set and an unknown copyright status.
//
// JSON: keys in the order of json_record below. "copyright_status" is left out while
// unknown, "usage_terms" and "copyright_url" while empty, "regions" while the list is
// empty and "focus" while absent; everything else is always written. Every key is
// optional on reading.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/catalog/model/finite.h"
#include "zorva/catalog/model/focus_json.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/model/rare.h"
#include "zorva/catalog/model/record_json.h"
#include "zorva/json/describe.h"
#include "zorva/meta/focus.h"
#include "zorva/meta/region.h"

namespace zorva::catalog::model {

struct Meta {
    // The texts the free-text search looks in come first, side by side, so that a search
    // over many records reads few cache lines of each. The JSON keys keep their own order.
    std::string camera;  // make and model as one display text
    std::string lens;
    std::string location;
    std::string title;
    std::string caption;
    std::vector<std::string> keywords;  // hierarchy levels joined by '|'
    std::optional<float> focal_mm;
    std::optional<float> aperture;  // f-number
    std::optional<std::uint32_t> iso;
    std::string shutter;            // "1/250", "2"
    std::string city;
    std::string state;
    std::string country;
    // Latitude, longitude in decimal degrees; see finite_pair().
    std::optional<FinitePair> gps;
    std::string alt_text;
    std::string extended_description;
    std::string copyright;
    CopyrightStatus copyright_status = CopyrightStatus::Unknown;
    std::string usage_terms;
    std::string copyright_url;
    std::string creator;
    std::vector<meta::Region> regions;
    Rare<meta::focus::FocusPoint> focus;  // most photos have none: held out of line

    // Numbers compare by value (a NaN focal length equals nothing); lists in order.
    friend bool operator==(const Meta&, const Meta&) = default;
};

constexpr auto json_record(std::type_identity<Meta>) {
    using M = Meta;
    using json::field;
    return json::record(
        "Meta", field("camera", &M::camera), field("lens", &M::lens), field("focal_mm", &M::focal_mm),
        field("aperture", &M::aperture), field("shutter", &M::shutter), field("iso", &M::iso),
        field("location", &M::location), field("city", &M::city), field("state", &M::state),
        field("country", &M::country), field("gps", &M::gps), field("title", &M::title),
        field("caption", &M::caption), field("alt_text", &M::alt_text),
        field("extended_description", &M::extended_description), field("copyright", &M::copyright),
        field("copyright_status", &M::copyright_status)
            .omit_when([](CopyrightStatus s) { return s == CopyrightStatus::Unknown; }),
        field("usage_terms", &M::usage_terms).omit_when(detail::IsEmpty{}),
        field("copyright_url", &M::copyright_url).omit_when(detail::IsEmpty{}), field("creator", &M::creator),
        field("keywords", &M::keywords), field("regions", &M::regions).omit_when(detail::IsEmpty{}),
        field("focus", &M::focus).omit_if_none().via<detail::FocusCodec>());
}

}  // namespace zorva::catalog::model
