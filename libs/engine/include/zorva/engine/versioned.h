#pragma once
// A value that counts its changes, so that a view drawn from it every frame can keep what it
// worked out until the value changes, without comparing the whole value each frame. Reading
// is free; every way of changing it (edit(), assignment) takes the next version. The version
// only grows within one object: a copy starts at its source's (the two values are equal
// then). Equality is the values' alone, and the JSON form is the value's.

#include <cstdint>
#include <utility>

#include "zorva/json/describe.h"

namespace zorva::engine {

template <class T>
class Versioned {
public:
    Versioned() = default;
    Versioned(T value) : value_(std::move(value)) {}
    Versioned(const Versioned&) = default;
    Versioned(Versioned&&) = default;
    Versioned& operator=(const Versioned& other) {
        if (this != &other) edit() = other.value_;
        return *this;
    }
    Versioned& operator=(Versioned&& other) {
        if (this != &other) edit() = std::move(other.value_);
        return *this;
    }
    Versioned& operator=(T value) {
        edit() = std::move(value);
        return *this;
    }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    // The value to change in place; the change counts as made now.
    T& edit() {
        ++version_;
        return value_;
    }
    std::uint64_t version() const { return version_; }

    // The container's reading side, so that loops and lookups read the value directly.
    auto begin() const { return value_.begin(); }
    auto end() const { return value_.end(); }
    auto size() const { return value_.size(); }
    bool empty() const { return value_.empty(); }
    decltype(auto) operator[](std::size_t i) const { return value_[i]; }
    decltype(auto) front() const { return value_.front(); }
    decltype(auto) back() const { return value_.back(); }

    friend bool operator==(const Versioned& a, const Versioned& b) { return a.value_ == b.value_; }
    friend bool operator==(const Versioned& a, const T& b) { return a.value_ == b; }

private:
    T value_{};
    std::uint64_t version_ = 0;
};

}  // namespace zorva::engine

namespace zorva::json {

template <class T>
struct Codec<engine::Versioned<T>> {
    static void write(Writer& w, const engine::Versioned<T>& v) { Codec<T>::write(w, v.get()); }
    static Result<void> read(Source& s, engine::Versioned<T>& out) {
        T value{};
        if (auto r = Codec<T>::read(s, value); !r) return r;
        out = std::move(value);
        return {};
    }
};

}  // namespace zorva::json
