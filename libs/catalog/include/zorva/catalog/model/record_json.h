#pragma once
// Omission rules of the catalog's record keys.

namespace zorva::catalog::model::detail {

// Omission rules of the catalog's keys.
struct IsEmpty {
    template <class V>
    constexpr bool operator()(const V& v) const {
        return v.empty();
    }
};

struct IsFalse {
    constexpr bool operator()(bool v) const { return !v; }
};

}  // namespace zorva::catalog::model::detail
