/*
 * Keeps brush strokes behind shared pointers to const, so that lists can share a stroke instead of
 * copying it. New strokes are wrapped one by one on the way in, and edit gives a list its own copy
 * before a shared stroke is changed. The JSON codec sees plain strokes, so sharing leaves no mark
 * in the text.
 */
#include "zorva/develop/stroke_list.h"

#include <algorithm>
#include <utility>

#include "zorva/develop/json_codecs.h"
#include "zorva/json/codec.h"

namespace zorva::develop::settings {

StrokeList::StrokeList(std::initializer_list<BrushStroke> strokes) {
    strokes_.reserve(strokes.size());
    for (const auto& stroke : strokes) strokes_.push_back(std::make_shared<const BrushStroke>(stroke));
}

StrokeList::StrokeList(std::vector<BrushStroke> strokes) { append(std::move(strokes)); }

// An index past the end throws from at(). The returned reference writes straight into the held
// stroke, so a list that comes to share the stroke while the reference is in use sees those writes
// too.
BrushStroke& StrokeList::edit(std::size_t i) {
    auto& held = strokes_.at(i);
    // Only this list holds it: no other document can see the change.
    if (held.use_count() != 1) held = std::make_shared<const BrushStroke>(*held);
    return const_cast<BrushStroke&>(*held);
}

void StrokeList::push_back(BrushStroke stroke) {
    strokes_.push_back(std::make_shared<const BrushStroke>(std::move(stroke)));
}

void StrokeList::append(std::vector<BrushStroke> strokes) {
    strokes_.reserve(strokes_.size() + strokes.size());
    for (auto& stroke : strokes) push_back(std::move(stroke));
}

void StrokeList::assign(std::size_t n, BrushStroke stroke) {
    // The n slots share one stroke. After assign(3, s) its count is 3, so edit(0) makes a copy
    // first and the other two slots keep the old one.
    strokes_.assign(n, std::make_shared<const BrushStroke>(std::move(stroke)));
}

void StrokeList::resize(std::size_t n) {
    // Can shrink the list but not grow it: resize(8) on five strokes leaves five.
    if (n < strokes_.size()) strokes_.resize(n);
}

StrokeList::const_iterator StrokeList::erase(const_iterator at) {
    return const_iterator(strokes_.erase(at.handle()));
}

bool operator==(const StrokeList& a, const StrokeList& b) {
    // Comparing the pointers first spares a full comparison of shared strokes. It also makes a
    // shared stroke equal to itself when it holds a NaN, which comparison by value would deny.
    return std::equal(a.strokes_.begin(), a.strokes_.end(), b.strokes_.begin(), b.strokes_.end(),
                      [](const auto& x, const auto& y) { return x == y || *x == *y; });
}

bool operator==(const StrokeList& a, const std::vector<BrushStroke>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace zorva::develop::settings

namespace zorva::json {

void Codec<develop::settings::StrokeList>::write(Writer& w, const Value& v) {
    w.begin_array();
    for (const auto& stroke : v) Codec<develop::settings::BrushStroke>::write(w, stroke);
    w.end_array();
}

Result<void> Codec<develop::settings::StrokeList>::read(Source& s, Value& out) {
    // Read into a plain vector first, so an error leaves out as it was.
    std::vector<develop::settings::BrushStroke> strokes;
    if (auto r = Codec<std::vector<develop::settings::BrushStroke>>::read(s, strokes); !r) return r;
    out = Value(std::move(strokes));
    return {};
}

}  // namespace zorva::json
