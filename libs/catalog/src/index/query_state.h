#pragma once
// The query index's workings: the slots, the sets and the orders (query_index.cpp keeps
// them, query_answer.cpp reads them).

#include <array>
#include <bit>
#include <compare>
#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/searched_texts.h"
#include "index/slot_set.h"
#include "zorva/catalog/index/query_index.h"
#include "zorva/catalog/query/sort_key.h"

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {
struct Sort;
}  // namespace zorva::catalog::query

namespace zorva::catalog::index {

// The sort keys kept in order: every one but the random order.
inline constexpr std::array<query::SortKey, 6> KEPT_ORDERS{
    query::SortKey::CaptureDate, query::SortKey::ImportDate, query::SortKey::EditDate,
    query::SortKey::FileName,    query::SortKey::Rating,     query::SortKey::FileSize};

// A byte of a folded text, or a run of three.
inline std::uint32_t gram1(unsigned char b) { return b; }
inline std::uint32_t gram3(unsigned char a, unsigned char b, unsigned char c) {
    return 256u + (std::uint32_t{a} << 16 | std::uint32_t{b} << 8 | c);
}

// Where a photo stands for the filter's first test: in the trash, browsed only, or neither.
enum class Place : std::uint8_t { Trash, Normal, BrowsedOnly };

// Focal lengths in a total order (a value that is not a number too), none first.
struct FocalOrder {
    bool operator()(const std::optional<float>& a, const std::optional<float>& b) const {
        if (!a || !b) return !a && b;
        return std::strong_order(*a, *b) < 0;
    }
};

struct QueryIndex::State {
    using Set = detail::SlotSet;

    std::vector<const model::Photo*> photos;  // by slot; null: free
    std::vector<std::uint64_t> ids;           // by slot, beside the records: answers read no record
    detail::SearchedTexts texts;              // by slot: the folded search texts (searched_text)
    std::vector<std::uint32_t> free_slots;
    std::unordered_map<std::uint64_t, std::uint32_t> slot_of;

    std::array<Set, 3> places;
    std::array<Set, 256> ratings;
    std::map<int, Set> flags, labels, kinds;  // a label of -1: none
    std::map<std::int64_t, Set> isos;         // -1: none
    std::map<std::optional<float>, Set, FocalOrder> focals;
    std::map<std::string, Set, std::less<>> cameras, formats, keywords;
    std::unordered_map<std::uint32_t, Set> grams;
    // Slots in each kept order, ascending.
    std::array<std::vector<std::uint32_t>, KEPT_ORDERS.size()> orders;

    std::size_t live() const { return slot_of.size(); }
    const Set* gram(std::uint32_t g) const {
        const auto it = grams.find(g);
        return it == grams.end() ? nullptr : &it->second;
    }
};

// The groups of fields whose sets a build makes side by side.
enum class Fields : std::uint8_t { Marks, Numbers, Names, Keywords };
inline constexpr std::array<Fields, 4> FIELD_GROUPS{Fields::Marks, Fields::Numbers, Fields::Names, Fields::Keywords};

using NamedMap = std::map<std::string, detail::SlotSet, std::less<>>;

// The sets of the names met lately, for a build: a library holds few cameras, formats and
// keywords, so most names are found here rather than down the ordered map, by a hash of their
// length and their first and last bytes (the name is compared whole).
class NamedSets {
public:
    detail::SlotSet& of(NamedMap& map, const std::string& key) {
        Seen& seen = seen_[quick_hash(key) % SIZE];
        if (seen.map == &map && *seen.key == key) return *seen.set;
        auto it = map.find(key);
        if (it == map.end()) it = map.emplace(key, detail::SlotSet{}).first;
        seen = {&map, &it->first, &it->second};
        return it->second;
    }
    // The same for the focal lengths' sets: a library holds few lengths too, and their map
    // compares in a total order of floats.
    detail::SlotSet& focal(std::map<std::optional<float>, detail::SlotSet, FocalOrder>& map, std::optional<float> key) {
        const std::uint64_t bits = key ? std::uint64_t{1} << 32 | std::bit_cast<std::uint32_t>(*key) : 0;
        Focal& seen = focals_[(bits * 0x9E3779B97F4A7C15ull) >> 56];
        if (seen.map == &map && seen.bits == bits) return *seen.set;
        detail::SlotSet& set = map[key];
        seen = {&map, bits, &set};
        return set;
    }

private:
    static std::uint64_t quick_hash(std::string_view key) {
        std::uint64_t a = 0, b = 0;
        const std::size_t n = key.size();
        if (n >= 8) {
            std::memcpy(&a, key.data(), 8);
            std::memcpy(&b, key.data() + n - 8, 8);
        } else {
            std::memcpy(&a, key.data(), n);
        }
        const std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + n) * 0xC2B2AE3D27D4EB4Full;
        return h ^ (h >> 29);
    }

    static constexpr std::size_t SIZE = 1024;
    struct Seen {
        const NamedMap* map = nullptr;
        const std::string* key = nullptr;
        detail::SlotSet* set = nullptr;
    };
    std::array<Seen, SIZE> seen_{};
    struct Focal {
        const void* map = nullptr;
        std::uint64_t bits = 0;  // whether held, and the float's bits: equal in the map's order
        detail::SlotSet* set = nullptr;
    };
    std::array<Focal, 256> focals_{};
};

// The sets of one group of fields that hold the photo, made when missing (one may come twice).
void field_sets(QueryIndex::State& s, const model::Photo& p, Fields group, std::vector<detail::SlotSet*>& out,
                NamedSets* names = nullptr);
// Each set from `from` on once, in place.
void sort_unique(std::vector<detail::SlotSet*>& sets, std::size_t from = 0);

// The kept order's sort (ascending) and where a key's order is kept.
const query::Sort& kept_sort(std::size_t k);
constexpr std::size_t kept_order(query::SortKey key) {
    std::size_t k = 0;
    while (KEPT_ORDERS[k] != key) ++k;
    return k;
}

// The folded search texts of a photo, each ended by a line break. A searched word holds no
// white space, so it occurs in this text exactly when it occurs in one of them.
std::string searched_text(const model::Photo& photo);
// The same put after `out`; the length of its first line when that is the file name's, else 0.
std::size_t append_searched(std::string& out, const model::Photo& photo);
// The distinct bytes and three-byte runs of a searched text, those with a line break left
// out, ascending.
std::vector<std::uint32_t> grams_of(std::string_view searched);

// The folded form of a text (ASCII lower-cased in place of the full folding).
std::string folded(std::string_view text);

}  // namespace zorva::catalog::index
