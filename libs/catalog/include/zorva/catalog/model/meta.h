#pragma once
// A photo's descriptive metadata: camera and exposure, place and GPS position, titles,
// rights, keywords, marked regions and the camera's focus point. Plain data; the default
// record has empty texts, nothing optional set and an unknown copyright status. Its
// texts are compact (see CompactText): most photos leave most of them empty.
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

#include "zorva/catalog/model/compact_text.h"
#include "zorva/catalog/model/finite.h"
#include "zorva/catalog/model/focus_json.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/model/pooled_text_json.h"
#include "zorva/catalog/model/rare.h"
#include "zorva/catalog/model/record_json.h"
#include "zorva/json/describe.h"
#include "zorva/meta/focus.h"
#include "zorva/meta/region.h"

namespace zorva::catalog::model {

struct Meta {
    // The texts the free-text search looks in come first, side by side, so that a search
    // over many records reads few cache lines of each. The JSON keys keep their own order.
    CompactText camera;  // make and model as one display text
    CompactText lens;
    CompactText location;
    CompactText title;
    CompactText caption;
    TextList keywords;  // hierarchy levels joined by '|'
    std::optional<float> focal_mm;
    std::optional<float> aperture;  // f-number
    std::optional<std::uint32_t> iso;
    CompactText shutter;  // "1/250", "2"
    CompactText city;
    CompactText state;
    CompactText country;
    // Latitude, longitude in decimal degrees; see finite_pair().
    std::optional<FinitePair> gps;
    CompactText alt_text;
    CompactText extended_description;
    CompactText copyright;
    CopyrightStatus copyright_status = CopyrightStatus::Unknown;
    CompactText usage_terms;
    CompactText copyright_url;
    CompactText creator;
    std::vector<meta::Region> regions;
    Rare<meta::focus::FocusPoint> focus;  // most photos have none: held out of line

    // Numbers compare by value (a NaN focal length equals nothing); lists in order.
    friend bool operator==(const Meta&, const Meta&) = default;
};

constexpr auto json_record(std::type_identity<Meta>) {
    using M = Meta;
    using json::field;
    using detail::PooledText;
    return json::record(
        "Meta", field("camera", &M::camera).via<PooledText>(), field("lens", &M::lens).via<PooledText>(),
        field("focal_mm", &M::focal_mm), field("aperture", &M::aperture),
        field("shutter", &M::shutter).via<PooledText>(), field("iso", &M::iso),
        field("location", &M::location).via<PooledText>(), field("city", &M::city).via<PooledText>(),
        field("state", &M::state).via<PooledText>(), field("country", &M::country).via<PooledText>(),
        field("gps", &M::gps), field("title", &M::title), field("caption", &M::caption),
        field("alt_text", &M::alt_text), field("extended_description", &M::extended_description),
        field("copyright", &M::copyright).via<PooledText>(),
        field("copyright_status", &M::copyright_status)
            .omit_when([](CopyrightStatus s) { return s == CopyrightStatus::Unknown; }),
        field("usage_terms", &M::usage_terms).omit_when(detail::IsEmpty{}).via<PooledText>(),
        field("copyright_url", &M::copyright_url).omit_when(detail::IsEmpty{}).via<PooledText>(),
        field("creator", &M::creator).via<PooledText>(),
        field("keywords", &M::keywords).via<detail::PooledTexts>(),
        field("regions", &M::regions).omit_when(detail::IsEmpty{}),
        field("focus", &M::focus).omit_if_none().via<detail::FocusCodec>());
}

}  // namespace zorva::catalog::model
