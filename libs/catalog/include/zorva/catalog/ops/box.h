#pragma once
// An owning pointer with value semantics: copies are deep and compare by value. It keeps
// large records out of line so that an operation stays small. Empty only once moved from.

#include <memory>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::catalog::ops {

template <class T>
class Box {
public:
    Box() : p_(std::make_unique<T>()) {}
    Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
    Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) p_ = std::make_unique<T>(*other.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    // A moved-from box is empty; reading it is a fault.
    const T& operator*() const { return *p_; }
    T& operator*() { return *p_; }
    const T* operator->() const { return p_.get(); }
    T* operator->() { return p_.get(); }

    friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

private:
    std::unique_ptr<T> p_;
};

}  // namespace zorva::catalog::ops

template <class T>
struct zorva::json::Codec<zorva::catalog::ops::Box<T>> {
    static void write(Writer& w, const catalog::ops::Box<T>& v) { Codec<T>::write(w, *v); }
    static Result<void> read(Source& s, catalog::ops::Box<T>& out) {
        T value{};
        if (auto r = Codec<T>::read(s, value); !r) return r;
        out = catalog::ops::Box<T>(std::move(value));
        return {};
    }
};
