/*
 * Puts photos in the order a sort asks for. Sort::order defines that order by comparing two photos
 * criterion by criterion, while arrange and arrangement reach it by taking the sort keys of all
 * the photos in one pass and sorting those. Both ways must agree: the keys fall back on order()
 * for texts too long for them, so a criterion or tie-break changed here has to change in SortKeys
 * as well.
 */
#include "zorva/catalog/query/sort.h"

#include <algorithm>
#include <vector>

#include "model/ascii.h"
#include "query/folded_search.h"
#include "query/lowered.h"
#include "query/sort_keys.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::query {
namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A missing value sorts below a present one, so undated photos come first when ascending and last
// when descending.
template <class T>
std::strong_ordering optional_order(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a) return std::strong_ordering::equal;
    return *a <=> *b;
}

}  // namespace

// Case is ignored and digits compare as plain characters: "IMG_2" comes after "img_10", as '2' >
// '1' at the fifth character. If one name begins the other, the shorter is first. Names differing
// only in case are equal, so order() still needs the id.
std::strong_ordering cmp_name(std::string_view a, std::string_view b) {
    if (detail::is_ascii(a) && detail::is_ascii(b)) {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<unsigned char>(model::detail::ascii_lower(a[i]));
            const auto y = static_cast<unsigned char>(model::detail::ascii_lower(b[i]));
            if (x != y) return x <=> y;
        }
        return a.size() <=> b.size();
    }
    return detail::lowered_by_character(a).compare(detail::lowered_by_character(b)) <=> 0;
}

// For one seed, different ids get different keys: the xor, the addition and each step of mix can
// be undone.
std::uint64_t random_key(std::uint64_t seed, model::PhotoId id) {
    const std::uint64_t s = mix(seed + GOLDEN);
    return mix((s ^ id.value) + GOLDEN);
}

std::strong_ordering Sort::order(const model::Photo& a, const model::Photo& b) const {
    std::strong_ordering o = std::strong_ordering::equal;
    switch (key) {
        case SortKey::CaptureDate:
            o = optional_order(a.captured, b.captured);
            if (o == 0) o = a.imported <=> b.imported;
            break;
        case SortKey::ImportDate: o = a.imported <=> b.imported; break;
        case SortKey::EditDate: o = optional_order(a.edited, b.edited); break;
        case SortKey::FileName: break;  // the tie-break below is the whole order
        case SortKey::Rating: o = a.rating <=> b.rating; break;
        case SortKey::FileSize: o = a.file_size <=> b.file_size; break;
        case SortKey::Random: o = random_key(seed, a.id) <=> random_key(seed, b.id); break;
    }
    if (o == 0) o = cmp_name(a.file_name, b.file_name);
    if (o == 0) o = a.id <=> b.id;
    if (ascending) return o;
    // Reversing the final result turns the tie-breaks round too, which flipping whole key rows in
    // SortKeys relies on.
    return 0 <=> o;
}

namespace {

// The sort keys of the photos, taken in one pass; the records lie far apart in memory, so
// those a few photos ahead are fetched early, their texts a few photos less ahead.
detail::SortKeys keys_of(const Sort& sort, std::span<const model::Photo* const> photos) {
    constexpr std::size_t TEXTS_AHEAD = 8;
    constexpr std::size_t RECORDS_AHEAD = 16;
    detail::SortKeys keys(sort, photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (i + RECORDS_AHEAD < photos.size()) keys.fetch_record(*photos[i + RECORDS_AHEAD]);
        if (i + TEXTS_AHEAD < photos.size()) keys.fetch_texts(*photos[i + TEXTS_AHEAD]);
        keys.add(*photos[i]);
    }
    return keys;
}

}  // namespace

void Sort::arrange(std::span<const model::Photo*> photos) const {
    const detail::SortKeys keys = keys_of(*this, photos);
    const auto order = keys.arrangement();
    // The keys kept their own photo pointers, so overwriting the span loses none.
    for (std::size_t i = 0; i < order.size(); ++i) photos[i] = keys.photo(order[i]);
}

std::vector<std::size_t> Sort::arrangement(std::span<const model::Photo* const> photos) const {
    const auto order = keys_of(*this, photos).arrangement();
    return {order.begin(), order.end()};
}

}  // namespace zorva::catalog::query
