#pragma once
// The JSON form of the camera's focus point as a photo's metadata holds it: "rect" first,
// then "mode", "area" and "tracking", each left out when absent. The reader requires
// "rect" and takes a missing or null text as absent.

#include <optional>
#include <type_traits>

#include "zorva/catalog/model/rare.h"
#include "zorva/json/describe.h"
#include "zorva/meta/focus.h"

namespace zorva::catalog::model::detail {

// The description lives on a local twin, so the metadata library's own record stays as
// it is.
struct FocusFields : meta::focus::FocusPoint {};

constexpr auto json_record(std::type_identity<FocusFields>) {
    using P = meta::focus::FocusPoint;
    return json::record("FocusPoint", json::field("rect", &P::rect).required(),
                        json::field("mode", &P::mode).omit_if_none(), json::field("area", &P::area).omit_if_none(),
                        json::field("tracking", &P::tracking).omit_if_none());
}

// For an optional focus point; null reads as none.
struct FocusCodec {
    using Value = Rare<meta::focus::FocusPoint>;

    static void write(json::Writer& w, const Value& v);
    static json::Result<void> read(json::Source& s, Value& out);
};

}  // namespace zorva::catalog::model::detail
