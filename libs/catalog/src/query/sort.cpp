#include "zorva/catalog/query/sort.h"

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

}  // namespace zorva::catalog::query
