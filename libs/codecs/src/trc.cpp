/*
 * Evaluates tone curves from encoded value to linear light and compares them. Trc::to_linear picks
 * the formula by kind; lut8, lut16 and approx_eq all sample it over 0 to 1, so approx_eq can match
 * curves of different kinds where operator== compares stored fields. Evaluation does not consult
 * is_valid: a parameter count with no known form makes eval_parametric return x.
 */
#include "zorva/codecs/trc.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva::codecs::space {

namespace {

// A zero, negative or NaN base gives 0; pow would return NaN for a negative base with a fractional
// exponent.
float pow_plus(float t, float g) noexcept { return t > 0.0f ? std::pow(t, g) : 0.0f; }

float table_value(const std::vector<std::uint16_t>& t, float x) noexcept {
    const std::size_t n = t.size();
    if (n == 0) return x;
    // A lone entry is an exponent in steps of 1/256: 563 gives about 2.2.
    if (n == 1) return std::pow(x, static_cast<float>(t[0]) / 256.0f);
    const float p = x * static_cast<float>(n - 1);
    // The position is capped before the cast, as converting an out-of-range float to an integer is
    // undefined.
    std::size_t i = 0;
    // Negative or NaN positions take the first segment.
    if (p > 0.0f) i = p >= static_cast<float>(n) ? n : static_cast<std::size_t>(p);
    // Stopping at n - 2 keeps t[i + 1] in range. With n = 3, x = 0.75 gives p = 1.5, midway
    // between entries 1 and 2; x = 1 ends exactly on the last entry.
    i = std::min(i, n - 2);
    const float lo = static_cast<float>(t[i]) / 65535.0f;
    const float hi = static_cast<float>(t[i + 1]) / 65535.0f;
    return lo + (p - static_cast<float>(i)) * (hi - lo);
}

}  // namespace

float eval_parametric(std::span<const float> p, float x) noexcept {
    switch (p.size()) {
        case 1:
            return x > 0.0f ? std::pow(x, p[0]) : 0.0f;
        case 3: {
            const float g = p[0], a = p[1], b = p[2];
            // Testing a first avoids a division by zero. For a = 0.5 and b = -0.1 the curve is 0
            // below x = 0.2.
            if (a == 0.0f || x < -b / a) return 0.0f;
            return pow_plus(a * x + b, g);
        }
        case 4: {
            const float g = p[0], a = p[1], b = p[2], c = p[3];
            if (a == 0.0f || x < -b / a) return c;
            return c + pow_plus(a * x + b, g);
        }
        case 5: {
            const float g = p[0], a = p[1], b = p[2], c = p[3], d = p[4];
            if (x >= d) return pow_plus(a * x + b, g);
            return c * x;
        }
        case 7: {
            const float g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
            if (x >= d) return e + pow_plus(a * x + b, g);
            return c * x + f;
        }
        default:
            return x;
    }
}

float Trc::to_linear(float x) const noexcept {
    // Curves are odd-symmetric: -0.5 gives the negated result of 0.5, so the formulas below never
    // see a negative x.
    if (x < 0.0f) return -to_linear(-x);
    switch (kind) {
        case Kind::Linear:
            return x;
        case Kind::Srgb:
            return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
        case Kind::Gamma:
            return std::pow(x, gamma);
        case Kind::Rec709:
            return x < 0.081f ? x / 4.5f : std::pow((x + 0.099f) / 1.099f, 2.2222223f);
        case Kind::Parametric:
            return eval_parametric(params, x);
        case Kind::Table:
            return table_value(table, x);
    }
    return x;
}

std::array<float, 256> Trc::lut8() const {
    std::array<float, 256> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = to_linear(static_cast<float>(i) / 255.0f);
    return out;
}

std::vector<float> Trc::lut16() const {
    std::vector<float> out(65536);
    // Decided once for the whole table; a gamma within the tolerance of 1 then gives the exact
    // ramp, without 65536 pow calls.
    const bool ramp = is_identity();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float x = static_cast<float>(i) / 65535.0f;
        out[i] = ramp ? x : to_linear(x);
    }
    return out;
}

bool Trc::is_identity() const noexcept {
    switch (kind) {
        case Kind::Linear:
            return true;
        case Kind::Gamma:
            return std::fabs(gamma - 1.0f) < 0.0001f;
        case Kind::Parametric:
            return params.size() == 1 && std::fabs(params[0] - 1.0f) < 0.0001f;
        case Kind::Table:
            return table.empty();
        default:
            return false;
    }
}

bool Trc::is_valid() const noexcept {
    switch (kind) {
        case Kind::Parametric: {
            const std::size_t n = params.size();
            // These are the counts that eval_parametric has a case for.
            if (n != 1 && n != 3 && n != 4 && n != 5 && n != 7) return false;
            for (float p : params) {
                if (!std::isfinite(p)) return false;
            }
            return true;
        }
        case Kind::Gamma:
            return gamma > 0.0f && std::isfinite(gamma);
        default:
            return true;
    }
}

bool Trc::approx_eq(const Trc& other, float tolerance) const noexcept {
    for (int k = 0; k <= 32; ++k) {
        const float x = k == 32 ? 1.0f : static_cast<float>(k) / 32.0f;
        const float d = std::fabs(to_linear(x) - other.to_linear(x));
        // Written as a negation so that a NaN difference counts as a mismatch.
        if (!(d <= tolerance)) return false;
    }
    return true;
}

// Only the field that the kind uses is compared, so a leftover gamma on an Srgb curve makes no
// difference.
bool operator==(const Trc& a, const Trc& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Trc::Kind::Gamma:
            return a.gamma == b.gamma;
        case Trc::Kind::Parametric:
            return a.params == b.params;
        case Trc::Kind::Table:
            return a.table == b.table;
        default:
            return true;
    }
}

}  // namespace zorva::codecs::space
