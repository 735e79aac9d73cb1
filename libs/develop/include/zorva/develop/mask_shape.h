#pragma once
// The shape of one mask component: a kind-tagged union of thirteen kinds. Six are drawn
// or range selections carried whole in the record; seven are learned selections whose
// model results are stored as segmentation grids.
//
// JSON: {"kind":"<tag>", body keys...}. Readers accept "kind" anywhere in the object,
// or the array ["<tag>", body values...].
//
// Positions are normalised image coordinates of the oriented, uncropped photo; lengths
// are fractions of its long edge.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "zorva/develop/brush_stroke.h"
#include "zorva/develop/segmask.h"
#include "zorva/develop/stroke_list.h"
#include "zorva/geom/point.h"
#include "zorva/json/describe.h"
#include "zorva/json/rare.h"

namespace zorva::develop::settings {

// ---- drawn and range kinds ---------------------------------------------------

struct BrushShape {
    StrokeList strokes;  // painting order, each stroke shared by the copies of the shape
    friend bool operator==(const BrushShape&, const BrushShape&) = default;
};

// Coverage 1 − smoothstep(0, 1, t), t the projection of the position onto start→end
// over that vector's squared length (at least MIN_LENGTH_SQUARED).
struct LinearShape {
    static constexpr double MIN_LENGTH_SQUARED = 1e-12;

    geom::Point start;  // full strength
    geom::Point end;    // no strength
    friend bool operator==(const LinearShape&, const LinearShape&) = default;
};

// Coverage 1 − smoothstep(1 − f, 1, r), r the elliptical distance from the centre in
// radii (floored at MIN_RADIUS), f = feather_fraction(); `invert` flips it.
struct RadialShape {
    static constexpr double MIN_RADIUS = 1e-6;
    static constexpr double MIN_FEATHER_FRACTION = 0.01;

    geom::Point center;
    double rx = 0.0;       // long-edge units, along (cos angle, sin angle)
    double ry = 0.0;       // long-edge units
    double angle = 0.0;    // degrees, clockwise as seen
    double feather = 0.0;  // percent of the radius
    bool invert = false;

    constexpr double feather_fraction() const {
        return std::max(std::clamp(feather / 100.0, 0.0, 1.0), MIN_FEATHER_FRACTION);
    }

    friend bool operator==(const RadialShape&, const RadialShape&) = default;
};

// Coverage 1 − smoothstep(T / 2, T, d), d = √(Δa² + Δb² + LIGHTNESS_WEIGHT · ΔL²) to the
// nearest sample in OkLab, T = tolerance(); no samples cover nothing.
struct ColorRangeShape {
    static constexpr double BASE_TOLERANCE = 0.015;
    static constexpr double REFINE_TOLERANCE = 0.06;
    static constexpr double LIGHTNESS_WEIGHT = 0.25;

    std::vector<std::array<double, 3>> samples;  // OkLab L, a, b
    double refine = 0.0;                         // 0 tightest .. 100 widest

    constexpr double tolerance() const {
        return BASE_TOLERANCE + REFINE_TOLERANCE * std::clamp(refine / 100.0, 0.0, 1.0);
    }

    friend bool operator==(const ColorRangeShape&, const ColorRangeShape&) = default;
};

// Brightness y = (log2(max(Y, MIN_LUMINANCE) / MIDDLE_GREY) + exposure + STOPS_BELOW_GREY)
// / STOPS_SPAN, clamped to 0..1, Y the Rec. 2020 luminance with LUMA_* weights.
// Coverage smoothstep(lo − lf, lo, y) × (1 − smoothstep(hi, hi + hf, y)), the feathers
// lf and hf at least MIN_FEATHER.
struct LuminanceRangeShape {
    static constexpr double MIDDLE_GREY = 0.18;
    static constexpr double STOPS_BELOW_GREY = 8.0;
    static constexpr double STOPS_SPAN = 12.0;
    static constexpr double MIN_LUMINANCE = 1e-7;
    static constexpr double MIN_FEATHER = 0.001;
    static constexpr double LUMA_R = 0.2627;
    static constexpr double LUMA_G = 0.6780;
    static constexpr double LUMA_B = 0.0593;

    double lo = 0.0;
    double hi = 0.0;
    double lo_feather = 0.0;
    double hi_feather = 0.0;
    friend bool operator==(const LuminanceRangeShape&, const LuminanceRangeShape&) = default;
};

// Stored and written back unchanged; it selects nothing yet.
struct DepthRangeShape {
    double lo = 0.0;
    double hi = 0.0;
    double feather = 0.0;
    friend bool operator==(const DepthRangeShape&, const DepthRangeShape&) = default;
};

// ---- learned kinds -------------------------------------------------------------
//
// Their grids are held out of line: inline, the largest kind would set the size of every
// component, brushes and gradients included.

// Coverage of a grid-based learned shape: 1 / (1 + exp(−k × logit)), k = edge_steepness;
// a positive edge e/100 blurs the plane by max(e × EDGE_BLUR × long side, MIN_EDGE_BLUR) px.
inline constexpr double EDGE_SHARPENING = 7.0;
inline constexpr double EDGE_BLUR = 0.02;
inline constexpr double MIN_EDGE_BLUR = 0.5;

// k = 1 − EDGE_SHARPENING × e for e = edge / 100 (clamped to −1..1) below 0, else 1.
constexpr double edge_steepness(double edge) {
    const double e = std::clamp(edge / 100.0, -1.0, 1.0);
    return e < 0 ? 1.0 - EDGE_SHARPENING * e : 1.0;
}

struct SubjectShape {
    std::vector<geom::Point> hint;  // clicks on the subject
    json::Rare<segmask::SegMask> seg;
    std::vector<segmask::SegMask> detail;  // refined grids, at most segmask::MAX_DETAIL
    double edge = 0.0;                     // −100 sharper .. 100 softer
    friend bool operator==(const SubjectShape&, const SubjectShape&) = default;
};

// The subject's complement, from the same fields.
struct BackgroundShape : SubjectShape {
    friend bool operator==(const BackgroundShape&, const BackgroundShape&) = default;
};

struct SkyShape {
    friend bool operator==(const SkyShape&, const SkyShape&) = default;
};

struct ObjectShape {
    std::vector<geom::Point> hint;     // clicks to include
    std::vector<geom::Point> exclude;  // clicks to keep out
    json::Rare<segmask::SegMask> seg;
    std::vector<segmask::SegMask> detail;
    double edge = 0.0;
    friend bool operator==(const ObjectShape&, const ObjectShape&) = default;
};

struct PromptShape {
    // Stored descriptions are kept to this many bytes.
    static constexpr std::size_t MAX_TEXT_BYTES = 1000;

    std::string text;  // what to select, in the user's words
    json::Rare<segmask::SegMask> seg;
    std::vector<segmask::SegMask> detail;
    double edge = 0.0;

    // The longest start of `text` of at most MAX_TEXT_BYTES that ends on a character boundary.
    static std::string_view text_within_limit(std::string_view text);

    friend bool operator==(const PromptShape&, const PromptShape&) = default;
};

struct PeopleShape {
    // The photo's semantic mattes a people shape draws on. A whole person is the person
    // matte, or skin, hair, teeth and glasses together when the photo has no person matte.
    struct Mattes {
        bool whole_person = false;
        bool skin = false;
        bool hair = false;
        bool teeth = false;
        bool glasses = false;
        friend bool operator==(const Mattes&, const Mattes&) = default;
    };

    std::uint32_t person = 0;
    std::vector<std::string> parts;

    // Parts compared in lower case: "person", "entire person" or "entireperson" select
    // the whole person; otherwise each part containing a matte's name selects that matte.
    Mattes mattes() const;

    friend bool operator==(const PeopleShape&, const PeopleShape&) = default;
};

struct LandscapeShape {
    std::string class_name;  // key "class"
    friend bool operator==(const LandscapeShape&, const LandscapeShape&) = default;
};

// ---- the union -------------------------------------------------------------------

struct MaskShape {
    using Brush = BrushShape;
    using Linear = LinearShape;
    using Radial = RadialShape;
    using ColorRange = ColorRangeShape;
    using LuminanceRange = LuminanceRangeShape;
    using DepthRange = DepthRangeShape;
    using Subject = SubjectShape;
    using Sky = SkyShape;
    using Background = BackgroundShape;
    using Object = ObjectShape;
    using Prompt = PromptShape;
    using People = PeopleShape;
    using Landscape = LandscapeShape;

    using Value = std::variant<Brush, Linear, Radial, ColorRange, LuminanceRange, DepthRange, Subject, Sky, Background,
                               Object, Prompt, People, Landscape>;

    // The "kind" tags, in the order of the alternatives.
    static constexpr std::array<std::string_view, 13> KINDS = {
        "brush",   "linear", "radial",     "colorRange", "luminanceRange", "depthRange", "subject",
        "sky",     "background", "object", "prompt",     "people",         "landscape"};

    Value value;

    std::string_view kind() const { return KINDS[value.index()]; }

    friend bool operator==(const MaskShape&, const MaskShape&) = default;
};

// ---- body keys (the "kind" tag is written and read by the union's codec) ---------------

constexpr auto json_record(std::type_identity<BrushShape>) {
    return json::record("Brush", json::field("strokes", &BrushShape::strokes).required());
}

constexpr auto json_record(std::type_identity<LinearShape>) {
    return json::record("Linear", json::field("start", &LinearShape::start).required(),
                        json::field("end", &LinearShape::end).required());
}

constexpr auto json_record(std::type_identity<RadialShape>) {
    using R = RadialShape;
    return json::record("Radial", json::field("center", &R::center).required(), json::field("rx", &R::rx).required(),
                        json::field("ry", &R::ry).required(), json::field("angle", &R::angle).required(),
                        json::field("feather", &R::feather).required(), json::field("invert", &R::invert).required());
}

constexpr auto json_record(std::type_identity<ColorRangeShape>) {
    return json::record("ColorRange", json::field("samples", &ColorRangeShape::samples).required(),
                        json::field("refine", &ColorRangeShape::refine).required());
}

constexpr auto json_record(std::type_identity<LuminanceRangeShape>) {
    using L = LuminanceRangeShape;
    return json::record("LuminanceRange", json::field("lo", &L::lo).required(), json::field("hi", &L::hi).required(),
                        json::field("lo_feather", &L::lo_feather).required(),
                        json::field("hi_feather", &L::hi_feather).required());
}

constexpr auto json_record(std::type_identity<DepthRangeShape>) {
    using D = DepthRangeShape;
    return json::record("DepthRange", json::field("lo", &D::lo).required(), json::field("hi", &D::hi).required(),
                        json::field("feather", &D::feather).required());
}

namespace shape_json {

// Learned kinds leave out empty lists, an absent grid and an edge of 0 (or −0).
constexpr auto empty = [](const auto& list) { return list.empty(); };
constexpr auto zero = [](double v) { return v == 0.0; };

// The kind's leading keys, then the grid keys every grid-based kind ends with.
template <class T, class... Lead>
consteval auto grid_record(std::string_view name, Lead... lead) {
    return json::record(name, lead..., json::field("seg", &T::seg).omit_if_none(),
                        json::field("detail", &T::detail).template via<segmask::DetailCodec>().omit_when(empty),
                        json::field("edge", &T::edge).omit_when(zero));
}

consteval auto subject_record(std::string_view name) {
    return grid_record<SubjectShape>(name, json::field("hint", &SubjectShape::hint).omit_when(empty));
}

}  // namespace shape_json

constexpr auto json_record(std::type_identity<SubjectShape>) { return shape_json::subject_record("Subject"); }

constexpr auto json_record(std::type_identity<BackgroundShape>) { return shape_json::subject_record("Background"); }

constexpr auto json_record(std::type_identity<SkyShape>) { return json::record("Sky"); }

constexpr auto json_record(std::type_identity<ObjectShape>) {
    using O = ObjectShape;
    return shape_json::grid_record<O>("Object", json::field("hint", &O::hint).required(),
                                      json::field("exclude", &O::exclude).omit_when(shape_json::empty));
}

constexpr auto json_record(std::type_identity<PromptShape>) {
    return shape_json::grid_record<PromptShape>("Prompt", json::field("text", &PromptShape::text).required());
}

constexpr auto json_record(std::type_identity<PeopleShape>) {
    return json::record("People", json::field("person", &PeopleShape::person).required(),
                        json::field("parts", &PeopleShape::parts).required());
}

constexpr auto json_record(std::type_identity<LandscapeShape>) {
    return json::record("Landscape", json::field("class", &LandscapeShape::class_name).required());
}

}  // namespace zorva::develop::settings

namespace zorva::json {

template <>
struct Codec<develop::settings::MaskShape> {
    static void write(Writer& w, const develop::settings::MaskShape& v);
    static Result<void> read(Source& s, develop::settings::MaskShape& out);
};

}  // namespace zorva::json
