#pragma once
// An optional value that most records leave unset, held out of line: unset it costs one
// pointer in the record instead of the value's whole size. It reads and writes as
// std::optional does (has_value, *, ->, value_or, reset, emplace, = std::nullopt, = value)
// and converts to and from a std::optional, so code written against one keeps its form.
// A copy is a deep copy; comparison is by value, unset equal only to unset.
//
// JSON: as the std::optional: null is none.

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "zorva/json/codec.h"

namespace zorva::json {

template <class T>
class Rare {
    template <class U>
    static constexpr bool IS_VALUE_LIKE = !std::is_same_v<std::remove_cvref_t<U>, Rare> &&
                                          !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                          !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>;

public:
    using value_type = T;

    Rare() noexcept = default;
    Rare(std::nullopt_t) noexcept {}  // NOLINT: as std::optional's
    template <class U = T>
        requires(IS_VALUE_LIKE<U> && std::is_constructible_v<T, U &&>)
    Rare(U&& value) : p_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT: as std::optional's
    Rare(const std::optional<T>& value) : p_(value ? std::make_unique<T>(*value) : nullptr) {}  // NOLINT
    Rare(std::optional<T>&& value) : p_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}  // NOLINT

    Rare(const Rare& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
    Rare(Rare&&) noexcept = default;
    Rare& operator=(const Rare& other) {
        if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    Rare& operator=(Rare&&) noexcept = default;
    Rare& operator=(std::nullopt_t) noexcept {
        p_.reset();
        return *this;
    }
    ~Rare() = default;

    bool has_value() const noexcept { return p_ != nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    // Reading an unset value is a fault, as with std::optional.
    const T& operator*() const& { return *p_; }
    T& operator*() & { return *p_; }
    T&& operator*() && { return std::move(*p_); }
    const T* operator->() const { return p_.get(); }
    T* operator->() { return p_.get(); }
    const T& value() const& { return *p_; }
    T& value() & { return *p_; }

    template <class U>
    T value_or(U&& fallback) const& {
        return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
    }

    void reset() noexcept { p_.reset(); }
    template <class... A>
    T& emplace(A&&... args) {
        p_ = std::make_unique<T>(std::forward<A>(args)...);
        return *p_;
    }
    void swap(Rare& other) noexcept { p_.swap(other.p_); }
    friend void swap(Rare& a, Rare& b) noexcept { a.swap(b); }
    friend void swap(Rare& a, std::optional<T>& b) {
        Rare held(std::move(b));
        b = std::move(a);
        a = std::move(held);
    }

    operator std::optional<T>() const& { return p_ ? std::optional<T>(*p_) : std::nullopt; }  // NOLINT
    operator std::optional<T>() && { return p_ ? std::optional<T>(std::move(*p_)) : std::nullopt; }  // NOLINT

    friend bool operator==(const Rare& a, const Rare& b) {
        return a.p_ == b.p_ || (a.p_ && b.p_ && *a.p_ == *b.p_);
    }
    friend bool operator==(const Rare& a, std::nullopt_t) noexcept { return !a.p_; }
    friend bool operator==(const Rare& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!b || *a.p_ == *b);
    }
    template <class U>
        requires(IS_VALUE_LIKE<U> && requires(const T& t, const U& u) {
            { t == u } -> std::convertible_to<bool>;
        })
    friend bool operator==(const Rare& a, const U& b) {
        return a.p_ && *a.p_ == b;
    }

private:
    std::unique_ptr<T> p_;  // null: unset
};

}  // namespace zorva::json

template <class T>
struct zorva::json::Codec<zorva::json::Rare<T>> : zorva::json::detail::OptionalCodec<zorva::json::Rare<T>, T> {};
