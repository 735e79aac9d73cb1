// SampleBuffer: a finished image's interleaved samples, as a contiguous list of values.
//
// The memory is owned in one of three ways: a std::vector handed over (tests, callers that
// build samples themselves), a buffer left unset for a pass that writes every value, or the
// pixel memory of the working image the finish wrote its samples into. The last is why this is
// not a std::vector: a full-size 16-bit finish lands over its own input, and taking that memory
// over leaves one full-size buffer held where a copy into a fresh vector held two.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "zorva/raster/image.h"

namespace zorva::pipeline::output {

template <class T>
class SampleBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    SampleBuffer() noexcept = default;
    // Takes the vector over.
    SampleBuffer(std::vector<T> values) { adopt(std::move(values)); }  // NOLINT: a list of values is one

    // n values not yet set: every one must be written before any is read.
    static SampleBuffer unset(std::size_t n) {
        SampleBuffer b;
        b.adopt(raster::PixelVec<T>(n));
        return b;
    }
    // The first n values over the pixels of `pixels`, which must hold their bytes; the values
    // are whatever the pixel memory holds there.
    static SampleBuffer over(raster::PixelVec<raster::Rgb> pixels, std::size_t n) {
        static_assert(alignof(T) <= alignof(raster::Rgb));
        if (n > pixels.size() * sizeof(raster::Rgb) / sizeof(T))
            throw std::logic_error("SampleBuffer::over: more values than the pixels hold");
        SampleBuffer b;
        b.adopt(std::move(pixels));
        b.size_ = n;
        return b;
    }

    SampleBuffer(const SampleBuffer& other) : SampleBuffer(unset(other.size_)) {
        std::copy_n(other.data_, size_, data_);
    }
    SampleBuffer& operator=(const SampleBuffer& other) {
        if (this != &other) *this = SampleBuffer(other);
        return *this;
    }
    SampleBuffer(SampleBuffer&& other) noexcept
        : owner_(std::move(other.owner_)),
          vector_(std::exchange(other.vector_, nullptr)),
          data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    SampleBuffer& operator=(SampleBuffer&& other) noexcept {
        owner_ = std::move(other.owner_);
        vector_ = std::exchange(other.vector_, nullptr);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~SampleBuffer() = default;

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

    // The values as a std::vector: the one handed over when it was one, else a copy.
    std::vector<T> into_vector() && {
        if (vector_) {
            std::vector<T> out = std::move(*vector_);
            *this = SampleBuffer();
            return out;
        }
        std::vector<T> out(begin(), end());
        *this = SampleBuffer();
        return out;
    }

    friend bool operator==(const SampleBuffer& a, const SampleBuffer& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    template <class V>
    void adopt(V&& store) {
        using Store = std::remove_cvref_t<V>;
        auto* held = new Store(std::forward<V>(store));
        owner_ = Owner(held, [](void* p) { delete static_cast<Store*>(p); });
        if constexpr (std::is_same_v<Store, std::vector<T>>) vector_ = held;
        data_ = reinterpret_cast<T*>(held->data());
        size_ = held->size() * sizeof(typename Store::value_type) / sizeof(T);
    }

    using Owner = std::unique_ptr<void, void (*)(void*)>;
    Owner owner_{nullptr, [](void*) {}};
    std::vector<T>* vector_ = nullptr;  // the owner, when it is a handed-over vector
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zorva::pipeline::output
