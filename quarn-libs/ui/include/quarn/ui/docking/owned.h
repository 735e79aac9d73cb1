#pragma once
// A value owned through the heap that copies deeply and compares by value: a split's
// children, so that layout trees are plain values.

#include <memory>
#include <utility>

namespace quarn::ui::docking::model {

template <class T>
class Owned {
public:
    Owned() : value_(std::make_unique<T>()) {}
    Owned(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: a child from its node
    Owned(const Owned& other) : value_(std::make_unique<T>(*other.value_)) {}
    Owned(Owned&&) noexcept = default;
    Owned& operator=(const Owned& other) {
        if (this != &other) value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    Owned& operator=(Owned&&) noexcept = default;
    ~Owned() = default;

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    friend bool operator==(const Owned& a, const Owned& b) { return *a.value_ == *b.value_; }

private:
    std::unique_ptr<T> value_;
};

}  // namespace quarn::ui::docking::model
