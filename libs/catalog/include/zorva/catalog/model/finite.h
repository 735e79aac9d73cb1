#pragma once
// Numbers that must stay numbers in the catalog's files. JSON writes a NaN or an infinity
// as null, and the readers refuse null where a number is required, so one such value
// would make the whole snapshot unreadable. These holders can only be made from finite
// values, and their readers refuse anything else (a 32-bit field given 1e39, say).

#include <cmath>
#include <expected>
#include <string_view>
#include <utility>

#include "zorva/catalog/error.h"
#include "zorva/json/codec.h"

namespace zorva::catalog::model {

// "<what> must be a finite number, but it is not a number" (or infinite).
Error not_finite(std::string_view what, double v);

template <class F>
class Finite {
public:
    constexpr Finite() = default;

    // `what` names the value in the error ("duration").
    static std::expected<Finite, Error> make(F v, std::string_view what) {
        if (!std::isfinite(v)) return std::unexpected(not_finite(what, static_cast<double>(v)));
        return Finite(v);
    }

    constexpr F get() const { return v_; }

    // By value: 0.0 equals -0.0.
    friend constexpr bool operator==(Finite a, Finite b) { return a.v_ == b.v_; }

private:
    constexpr explicit Finite(F v) : v_(v) {}
    F v_ = 0;
};

// The reader's error for such a value: "invalid value: floating point `inf`, expected a
// finite number".
json::Error not_finite_value(double v);

// Latitude and longitude, temperature and tint: written as a two-number array.
using FinitePair = std::pair<Finite<double>, Finite<double>>;

std::expected<FinitePair, Error> finite_pair(double first, double second, std::string_view what);

}  // namespace zorva::catalog::model

template <class F>
struct zorva::json::Codec<zorva::catalog::model::Finite<F>> {
    using Value = catalog::model::Finite<F>;

    static void write(Writer& w, const Value& v) { Codec<F>::write(w, v.get()); }
    static Result<void> read(Source& s, Value& out) {
        F x{};
        if (auto r = Codec<F>::read(s, x); !r) return r;
        auto v = Value::make(x, {});
        if (!v) return fail(catalog::model::not_finite_value(static_cast<double>(x)));
        out = *v;
        return {};
    }
};
