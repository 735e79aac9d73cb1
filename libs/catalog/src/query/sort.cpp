#include "zorva/catalog/query/sort.h"

#include <algorithm>
#include <array>
#include <vector>

#include "model/ascii.h"
#include "query/folded_search.h"
#include "utf8_scan.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::catalog::query {
namespace {

constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Each character replaced by its own lower-case mapping, with no context (a capital
// sigma always becomes the medial form). UTF-8 keeps code point order byte for byte.
std::string lowered_by_character(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t next = pos + 1;
        while (next < s.size() && !catalog::detail::on_boundary(s, next)) ++next;
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            out += model::detail::ascii_lower(s[pos]);
        } else {
            out += base::to_lower(s.substr(pos, next - pos));
        }
        pos = next;
    }
    return out;
}

template <class T>
std::strong_ordering optional_order(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (!a) return std::strong_ordering::equal;
    return *a <=> *b;
}

// Up to 24 leading bytes of a text as three big-endian words, zero-padded. Truncating and
// padding keep the text order: a difference in the words is the texts' difference, and equal
// words leave the decision to the texts themselves.
using Words = std::array<std::uint64_t, 3>;

Words prefix_words(std::string_view s) {
    Words w{};
    for (std::size_t i = 0; i < std::min<std::size_t>(s.size(), 24); ++i) {
        w[i / 8] |= std::uint64_t{static_cast<unsigned char>(s[i])} << (56 - 8 * (i % 8));
    }
    return w;
}

// The name as cmp_name compares it.
Words name_words(std::string_view name) {
    if (!detail::is_ascii(name.substr(0, std::min<std::size_t>(name.size(), 24)))) {
        return prefix_words(lowered_by_character(name));
    }
    Words w{};
    for (std::size_t i = 0; i < std::min<std::size_t>(name.size(), 24); ++i) {
        const auto c = static_cast<unsigned char>(model::detail::ascii_lower(name[i]));
        w[i / 8] |= std::uint64_t{c} << (56 - 8 * (i % 8));
    }
    return w;
}

struct Keyed {
    std::array<std::uint64_t, 4> key;
    std::size_t position;
};

}  // namespace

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
    return lowered_by_character(a).compare(lowered_by_character(b)) <=> 0;
}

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
    return 0 <=> o;
}

void Sort::arrange(std::span<const model::Photo*> photos) const {
    const std::vector<const model::Photo*> before(photos.begin(), photos.end());
    const auto positions = arrangement(before);
    for (std::size_t i = 0; i < positions.size(); ++i) photos[i] = before[positions[i]];
}

std::vector<std::size_t> Sort::arrangement(std::span<const model::Photo* const> photos) const {
    const auto key_of = [&](const model::Photo& p) -> std::array<std::uint64_t, 4> {
        const auto with = [](std::uint64_t first, const Words& w) { return std::array{first, w[0], w[1], w[2]}; };
        switch (key) {
            case SortKey::CaptureDate: return with(p.captured ? 1 : 0, p.captured ? prefix_words(*p.captured) : Words{});
            case SortKey::ImportDate: return with(0, prefix_words(p.imported));
            case SortKey::EditDate: return with(p.edited ? 1 : 0, p.edited ? prefix_words(*p.edited) : Words{});
            case SortKey::FileName: return with(0, name_words(p.file_name));
            case SortKey::Rating: return with(p.rating, name_words(p.file_name));
            case SortKey::FileSize: return with(p.file_size, name_words(p.file_name));
            case SortKey::Random: return {random_key(seed, p.id), 0, 0, 0};
        }
        return {};
    };
    std::vector<Keyed> keyed;
    keyed.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) {
        auto k = key_of(*photos[i]);
        if (!ascending) {
            for (auto& w : k) w = ~w;
        }
        keyed.push_back(Keyed{k, i});
    }
    // order() is total (the id decides last), so an unstable sort gives its one result.
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.key != b.key) return a.key < b.key;
        return order(*photos[a.position], *photos[b.position]) < 0;
    });
    std::vector<std::size_t> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.position);
    return out;
}

}  // namespace zorva::catalog::query
