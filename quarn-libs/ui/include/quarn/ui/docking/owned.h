#pragma once
// A value owned through the heap that copies deeply and compares by value: a split's
// children, so that layout trees are plain values. A default one holds nothing until it is
// first written and reads as a default T meanwhile, so that making a record to read into
// allocates nothing.

#include <memory>
#include <utility>

namespace quarn::ui::docking::model {

template <class T>
class Owned {
public:
    Owned() = default;
    Owned(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: a child from its node
    Owned(const Owned& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Owned(Owned&&) noexcept = default;
    Owned& operator=(const Owned& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Owned& operator=(Owned&&) noexcept = default;
    ~Owned() = default;

    T& operator*() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }
    const T& operator*() const { return value_ ? *value_ : empty(); }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }

    friend bool operator==(const Owned& a, const Owned& b) { return *a == *b; }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }
    std::unique_ptr<T> value_;
};

}  // namespace quarn::ui::docking::model
