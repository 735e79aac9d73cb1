// Tone reproduction curves: encoded value -> linear value, in 32-bit floats.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zorva::codecs::space {

// The ICC parametric curve chosen by the number of parameters (1, 3, 4, 5 or 7: function
// types 0 to 4); any other count returns x unchanged.
float eval_parametric(std::span<const float> params, float x) noexcept;

// A transfer curve. Every kind is extended to negative inputs as an odd function and
// nothing clamps the input (tables extrapolate their last segment).
struct Trc {
    enum class Kind : std::uint8_t { Linear, Srgb, Gamma, Rec709, Parametric, Table };

    Kind kind = Kind::Linear;
    float gamma = 1.0f;                // Gamma: the exponent
    std::vector<float> params;         // Parametric: ICC parameters g, a, b, c, d, e, f
    std::vector<std::uint16_t> table;  // Table: samples over 0..1, 65535 full scale

    static Trc linear() { return {}; }
    static Trc srgb() { return Trc{Kind::Srgb}; }
    static Trc rec709() { return Trc{Kind::Rec709}; }
    static Trc gamma_of(float g) { return Trc{Kind::Gamma, g}; }
    static Trc parametric(std::vector<float> p) { return Trc{Kind::Parametric, 1.0f, std::move(p)}; }
    static Trc sampled(std::vector<std::uint16_t> t) { return Trc{Kind::Table, 1.0f, {}, std::move(t)}; }

    float to_linear(float x) const noexcept;
    // Entry i is to_linear(i / 255).
    std::array<float, 256> lut8() const;
    // Entry i is to_linear(i / 65535); the plain ramp for an identity curve.
    std::vector<float> lut16() const;

    // Linear; Gamma within 0.0001 of 1; one parameter within 0.0001 of 1; an empty table.
    bool is_identity() const noexcept;
    // Usable as read from a profile: a parametric list of 1, 3, 4, 5 or 7 finite values, a
    // finite positive gamma.
    bool is_valid() const noexcept;
    // |to_linear(x) - other.to_linear(x)| <= tolerance at x = k/32 (k = 0..31) and 1.
    bool approx_eq(const Trc& other, float tolerance) const noexcept;

    // Same kind and the same payload of that kind (exact comparison).
    friend bool operator==(const Trc& a, const Trc& b) noexcept;
};

}  // namespace zorva::codecs::space
