#pragma once
// A large, seldom-changed part of a record, held once on the heap, immutable, and shared by
// every copy of the record: a copy-on-write edit of the record then copies one pointer for
// it, and the record stays small in memory. Compared by value.
//
// JSON: the value's own form.

#include <memory>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::catalog::model {

template <class T>
class Shared {
public:
    Shared() : p_(std::make_shared<const T>()) {}
    Shared(T value) : p_(std::make_shared<const T>(std::move(value))) {}  // NOLINT: implicit by design

    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }

    friend bool operator==(const Shared& a, const Shared& b) { return a.p_ == b.p_ || *a.p_ == *b.p_; }

private:
    std::shared_ptr<const T> p_;  // never null
};

}  // namespace zorva::catalog::model

template <class T>
struct zorva::json::Codec<zorva::catalog::model::Shared<T>> {
    static void write(Writer& w, const catalog::model::Shared<T>& v) { Codec<T>::write(w, *v); }
    static Result<void> read(Source& s, catalog::model::Shared<T>& out) {
        T value{};
        if (auto r = Codec<T>::read(s, value); !r) return r;
        out = catalog::model::Shared<T>(std::move(value));
        return {};
    }
};
