#pragma once
// A split's child: a value held through the heap that copies and compares as a value. Copies
// share the child until one of them is written through (`*` on a non-const Owned), which
// first takes a copy of its own: copying a layout costs nothing, and changing it copies only
// the nodes written on the way. A default one holds nothing and reads as a default T until
// written, so that a record made to be read into allocates nothing. A reference taken for
// writing is valid until the next copy.

#include <memory>
#include <utility>

namespace quarn::ui::docking::model {

template <class T>
class Owned {
public:
    Owned() = default;
    Owned(T value) : value_(std::make_shared<T>(std::move(value))) {}  // NOLINT: a child from its node

    T& operator*() {
        if (!value_) {
            value_ = std::make_shared<T>();
        } else if (value_.use_count() > 1) {
            value_ = std::make_shared<T>(std::as_const(*value_));
        }
        return *value_;
    }
    const T& operator*() const { return value_ ? *value_ : empty(); }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    friend bool operator==(const Owned& a, const Owned& b) {
        return (a.value_ && a.value_ == b.value_) || *a == *b;
    }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }
    std::shared_ptr<T> value_;
};

}  // namespace quarn::ui::docking::model
