#pragma once
// The strokes of a brush mask, each held once: copying the list copies handles, so the
// documents of a photo's history steps and versions share every stroke they have in common
// instead of each holding all earlier strokes again. A stroke is never changed in place
// while another list holds it (`edit` takes a copy first).
//
// JSON: an array of strokes.

#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "zorva/develop/brush_stroke.h"
#include "zorva/json/describe.h"

namespace zorva::develop::settings {

class StrokeList {
    using Handles = std::vector<std::shared_ptr<const BrushStroke>>;

public:
    using value_type = BrushStroke;
    using size_type = std::size_t;
    using reference = const BrushStroke&;
    using const_reference = const BrushStroke&;

    // Read-only, random access; dereferences to the stroke.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = BrushStroke;
        using difference_type = std::ptrdiff_t;
        using pointer = const BrushStroke*;
        using reference = const BrushStroke&;

        const_iterator() = default;
        explicit const_iterator(Handles::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() { return ++at_, *this; }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() { return --at_, *this; }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

        Handles::const_iterator handle() const { return at_; }

    private:
        Handles::const_iterator at_{};
    };
    using iterator = const_iterator;

    StrokeList() = default;
    StrokeList(std::initializer_list<BrushStroke> strokes);
    StrokeList(std::vector<BrushStroke> strokes);  // NOLINT: a plain list of strokes is one

    std::size_t size() const { return strokes_.size(); }
    bool empty() const { return strokes_.empty(); }
    const_iterator begin() const { return const_iterator(strokes_.begin()); }
    const_iterator end() const { return const_iterator(strokes_.end()); }
    const BrushStroke& operator[](std::size_t i) const { return *strokes_[i]; }
    const BrushStroke& front() const { return *strokes_.front(); }
    const BrushStroke& back() const { return *strokes_.back(); }

    // The stroke to change: this list's own, copied first when another list shares it.
    BrushStroke& edit(std::size_t i);

    void push_back(BrushStroke stroke);
    void append(std::vector<BrushStroke> strokes);
    // `n` times the same stroke, held once.
    void assign(std::size_t n, BrushStroke stroke);
    void reserve(std::size_t n) { strokes_.reserve(n); }
    void clear() { strokes_.clear(); }
    // Shrinks only: a longer size keeps the list as it is.
    void resize(std::size_t n);
    const_iterator erase(const_iterator at);

    // Whether both lists hold the very same strokes, not merely equal ones.
    bool shares_all(const StrokeList& other) const { return strokes_ == other.strokes_; }

    friend bool operator==(const StrokeList& a, const StrokeList& b);
    friend bool operator==(const StrokeList& a, const std::vector<BrushStroke>& b);

private:
    Handles strokes_;  // never null
};

}  // namespace zorva::develop::settings

template <>
struct zorva::json::Codec<zorva::develop::settings::StrokeList> {
    using Value = develop::settings::StrokeList;
    static void write(Writer& w, const Value& v);
    static Result<void> read(Source& s, Value& out);
};
