#pragma once
// A photo's masks: each applies one set of local adjustments through a matte that its
// components build, shape by shape, by add, subtract or intersect.
//
// The develop document holds them as a list under "masks"; read and write that list
// with json::Codec<std::vector<Mask>> (json::from_text / from_value / from_content,
// json::to_text / to_value / fnv_hash), which fails as a whole on any bad entry.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/develop/local_adjustment.h"
#include "zorva/develop/mask_shape.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

enum class MaskOp : std::uint8_t { Add, Subtract, Intersect };

constexpr auto json_enum(std::type_identity<MaskOp>) {
    return std::array{json::name(MaskOp::Add, "add"), json::name(MaskOp::Subtract, "subtract"),
                      json::name(MaskOp::Intersect, "intersect")};
}

struct MaskComponent {
    std::optional<std::string> name;  // none is no label; "" is an empty label
    MaskOp op = MaskOp::Add;
    bool invert = false;  // flips this component's coverage before it combines
    MaskShape shape;

    friend bool operator==(const MaskComponent&, const MaskComponent&) = default;
};

// The default is the mask of an empty JSON object.
struct Mask {
    // The matte is scaled by amount / 100 unless that factor is within this of 1.
    static constexpr double AMOUNT_EPSILON = 1e-6;
    // Edge refinement: with s = min(refine / 100, 1), a guided filter of window sigma
    // max(long side × REFINE_WINDOW × s, REFINE_MIN_SIGMA) and regularisation
    // REFINE_REGULARISATION, blended in by √s.
    static constexpr double REFINE_WINDOW = 0.04;
    static constexpr double REFINE_MIN_SIGMA = 1.0;
    static constexpr double REFINE_REGULARISATION = 0.02;

    std::uint32_t id = 0;
    std::string name = "Mask 1";
    bool visible = true;
    bool invert = false;  // flips the finished matte
    std::vector<MaskComponent> components;
    LocalAdjustments adjust;
    double refine = 0.0;  // percent

    friend bool operator==(const Mask&, const Mask&) = default;
};

constexpr auto json_record(std::type_identity<MaskComponent>) {
    using C = MaskComponent;
    return json::record("MaskComponent", json::field("name", &C::name).omit_if_none(), json::field("op", &C::op),
                        json::field("invert", &C::invert), json::field("shape", &C::shape).required());
}

constexpr auto json_record(std::type_identity<Mask>) {
    using json::field;
    return json::record("Mask", field("id", &Mask::id), field("name", &Mask::name), field("visible", &Mask::visible),
                        field("invert", &Mask::invert), field("components", &Mask::components),
                        field("adjust", &Mask::adjust),
                        field("refine", &Mask::refine).omit_when([](double v) { return v == 0.0; }));
}

}  // namespace zorva::develop::settings
