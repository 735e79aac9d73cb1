/*
 * Gives each photo a slot number and enters that slot in one set per field value, in the sets of
 * the bytes and three-byte runs of its folded text, and in the sorted orders. Adding, removing and
 * updating go through apply, which first works out the sets a photo leaves and joins, then edits
 * the orders, then settles the record pointers and frees slots. Records are held by pointer and
 * not owned, so they must outlive their stay here or be replaced through repoint. The orders are
 * sorted through those pointers, so pointers and orders have to change in step.
 */
#include "zorva/catalog/index/query_index.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "index/query_state.h"
#include "index/searched_lines.h"
#include "query/folded_search.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::index {
namespace {

using State = QueryIndex::State;
using Set = detail::SlotSet;
using Change = std::pair<const model::Photo*, const model::Photo*>;

// Past this many changes at once the orders are merged in one pass instead of edited in place.
constexpr std::size_t MERGE_FROM = 16;

Place place_of(const model::Photo& p) {
    // The trash wins: a photo that is both deleted and local counts as Trash.
    if (p.deleted) return Place::Trash;
    return p.local ? Place::BrowsedOnly : Place::Normal;
}


// Every set that holds the photo, made when missing.
std::vector<Set*> sets_of(State& s, const model::Photo& p, const std::vector<std::uint32_t>& grams) {
    std::vector<Set*> out;
    out.reserve(16 + grams.size());
    for (const Fields group : FIELD_GROUPS) field_sets(s, p, group, out);
    // The pointer stays good while later runs are added, since an unordered_map keeps its elements
    // in place when it rehashes.
    for (const std::uint32_t g : grams) out.push_back(&s.grams[g]);
    // Ascending by address and without repeats, as the set_difference calls in apply need both of
    // their lists sorted alike.
    sort_unique(out);
    return out;
}

// Binary search for the first slot whose record does not sort before `photo`. Each slot in the
// order is read through s.photos, so those records must be non-null and sort as they did when the
// order was made.
std::vector<std::uint32_t>::iterator place_in(State& s, std::size_t k, const model::Photo& photo) {
    auto& order = s.orders[k];
    const query::Sort& sort = kept_sort(k);
    return std::lower_bound(order.begin(), order.end(), &photo, [&](std::uint32_t slot, const model::Photo* p) {
        return sort.order(*s.photos[slot], *p) < 0;
    });
}

void insert_in_order(State& s, std::size_t k, std::uint32_t slot) {
    s.orders[k].insert(place_in(s, k, *s.photos[slot]), slot);
}

// Every slot's record is the one it stood in the order by.
void erase_from_order(State& s, std::size_t k, std::uint32_t slot) {
    auto& order = s.orders[k];
    auto it = place_in(s, k, *s.photos[slot]);
    // Where several records compare equal, the search stops at the first of them, which may be
    // another photo's slot; the scan then finds the right one.
    if (it == order.end() || *it != slot) it = std::find(order.begin(), order.end(), slot);
    if (it != order.end()) order.erase(it);
}

// The order with the marked slots taken out and `coming` (sorted) merged in.
void merge_order(State& s, std::size_t k, const std::vector<bool>& moving, std::vector<std::uint32_t> coming) {
    auto& order = s.orders[k];
    const query::Sort& sort = kept_sort(k);
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return sort.order(*s.photos[a], *s.photos[b]) < 0; };
    // Compares by the records in s.photos, so the caller has already pointed the coming slots at
    // their new ones.
    std::sort(coming.begin(), coming.end(), less);
    std::vector<std::uint32_t> kept;
    kept.reserve(order.size());
    // What stays keeps its relative order and needs no sorting. Marked slots are dropped before
    // the merge compares anything, so a removed photo's null record is never read.
    for (const std::uint32_t slot : order)
        if (slot >= moving.size() || !moving[slot]) kept.push_back(slot);
    order.clear();
    order.reserve(kept.size() + coming.size());
    std::merge(kept.begin(), kept.end(), coming.begin(), coming.end(), std::back_inserter(order), less);
}

// Reuses the slot freed last, else grows photos, ids and texts together, so that one slot number
// indexes all three.
std::uint32_t take_slot(State& s) {
    if (!s.free_slots.empty()) {
        const std::uint32_t slot = s.free_slots.back();
        s.free_slots.pop_back();
        return slot;
    }
    s.photos.push_back(nullptr);
    s.ids.push_back(0);
    s.texts.resize(s.texts.size() + 1);
    return static_cast<std::uint32_t>(s.photos.size() - 1);
}

}  // namespace

// The sets of one group of fields that hold the photo, made when missing (one may come twice).
void field_sets(State& s, const model::Photo& p, Fields group, std::vector<Set*>& out, NamedSets* names) {
    // Without a cache of names the map is searched directly; both ways make a missing set.
    const auto named = [names](NamedMap& map, const std::string& key) -> Set& {
        if (names) return names->of(map, key);
        const auto it = map.find(key);
        return it != map.end() ? it->second : map[key];
    };
    switch (group) {
        case Fields::Marks:
            out.push_back(&s.places[static_cast<std::size_t>(place_of(p))]);
            out.push_back(&s.ratings[p.rating]);
            out.push_back(&s.flags[static_cast<int>(p.flag)]);
            // No label is filed under -1, so unlabelled photos have a set of their own, as do
            // photos without an ISO value below.
            out.push_back(&s.labels[p.label ? static_cast<int>(*p.label) : -1]);
            out.push_back(&s.kinds[static_cast<int>(p.kind)]);
            return;
        case Fields::Numbers:
            out.push_back(&s.isos[p.meta.iso ? static_cast<std::int64_t>(*p.meta.iso) : -1]);
            out.push_back(names ? &names->focal(s.focals, p.meta.focal_mm) : &s.focals[p.meta.focal_mm]);
            return;
        case Fields::Names:
            out.push_back(&named(s.cameras, p.meta.camera));
            out.push_back(&named(s.formats, p.format));
            return;
        case Fields::Keywords:
            // A keyword listed twice yields the same pointer twice, which sort_unique later
            // removes.
            for (const auto& k : p.meta.keywords) out.push_back(&named(s.keywords, k));
            return;
    }
}

void sort_unique(std::vector<Set*>& sets, std::size_t from) {
    // Pointers before `from` are left as they are, so a caller can append to one vector and tidy
    // just the new tail; `from` may not exceed the size.
    const auto begin = sets.begin() + static_cast<std::ptrdiff_t>(from);
    if (sets.end() - begin < 2) return;
    std::sort(begin, sets.end());
    sets.erase(std::unique(begin, sets.end()), sets.end());
}

const query::Sort& kept_sort(std::size_t k) {
    // Built once, on the first call; initialising a local static is thread-safe. `k` is not
    // checked and must be below KEPT_ORDERS.size().
    static const std::array<query::Sort, KEPT_ORDERS.size()> sorts = [] {
        std::array<query::Sort, KEPT_ORDERS.size()> out;
        for (std::size_t i = 0; i < KEPT_ORDERS.size(); ++i) out[i] = query::Sort{.key = KEPT_ORDERS[i], .ascending = true};
        return out;
    }();
    return sorts[k];
}


// Members not copied here keep their defaults. A field that place_of, field_sets or
// append_searched starts to read must be added, or a copy made this way would land in other sets
// than its source.
model::Photo indexed_part(const model::Photo& p) {
    model::Photo out;
    out.id = p.id;
    out.rating = p.rating;
    out.flag = p.flag;
    out.label = p.label;
    out.kind = p.kind;
    out.deleted = p.deleted;
    out.local = p.local;
    out.file_size = p.file_size;
    out.file_name = p.file_name;
    out.captured = p.captured;
    out.imported = p.imported;
    out.edited = p.edited;
    out.format = p.format;
    out.meta = p.meta;
    return out;
}

namespace {

// The folded form of `text` put after `out`: ASCII lower-cased where it stands, in one pass
// that also tells whether the text was ASCII, else folded in full.
void append_folded(std::string& out, std::string_view text) {
    // `text` must not point into `out`, whose buffer may move when it grows.
    const std::size_t at = out.size(), n = text.size();
    unsigned char high = 0;
    out.resize_and_overwrite(at + n, [&](char* data, std::size_t) {
        const auto* from = reinterpret_cast<const unsigned char*>(text.data());
        auto* to = reinterpret_cast<unsigned char*>(data) + at;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = from[i];
            // Collects the bits of all bytes: the result stays below 0x80 exactly when no byte has
            // its top bit set.
            high |= c;
            // One unsigned comparison tests both ends of the range: 'M' gives 77 - 65 = 12 and
            // becomes 'm', while '5' gives 53 - 65, wraps to a huge number and is left alone.
            to[i] = static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
        }
        return at + n;
    });
    if (high < 0x80) return;
    // Takes back the bytes just written, since the full folding may give a text of another length.
    out.resize(at);
    out += query::fold_text(text);
}

}  // namespace

std::string folded(std::string_view text) {
    std::string out;
    append_folded(out, text);
    return out;
}

std::size_t append_searched(std::string& out, const model::Photo& p) {
    const auto& m = p.meta;
    const std::array<std::string_view, 7> fields{p.file_name, m.title, m.caption, m.camera, m.lens, m.location, p.format};
    const auto add = [&](std::string_view text) {
        // An empty field adds no line, so the text has no blank lines from missing values.
        if (text.empty()) return;
        append_folded(out, text);
        out += '\n';
    };
    const std::size_t from = out.size();
    add(p.file_name);
    // The folded length without its line break: "IMG_1.CR2" adds ten bytes and gives 9. An empty
    // file name gives 0, which tells the caller that the first line belongs to another field.
    const std::size_t own = out.size() == from ? 0 : out.size() - from - 1;
    for (const std::string_view text : std::span(fields).subspan(1)) add(text);
    for (const auto& k : m.keywords) add(k);
    return own;
}

std::string searched_text(const model::Photo& p) {
    std::string out;
    append_searched(out, p);
    return out;
}

std::vector<std::uint32_t> grams_of(std::string_view text) {
    std::vector<std::uint32_t> out;
    // Each position yields at most one byte and one run.
    out.reserve(text.size() * 2);
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] == '\n') continue;
        out.push_back(gram1(b[i]));
        // A run never crosses a line break, so no run joins the end of one field to the start of
        // the next. "abc\nde" gives the five letters and the single run "abc". Runs are numbered
        // from 256 up, so they cannot be mistaken for single bytes.
        if (i + 2 < n && b[i + 1] != '\n' && b[i + 2] != '\n') out.push_back(gram3(b[i], b[i + 1], b[i + 2]));
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QueryIndex::QueryIndex() : s_(std::make_unique<State>()) {}
// Defaulted here because State is an incomplete type in the class's own header and deleting it
// needs the full definition.
QueryIndex::~QueryIndex() = default;
QueryIndex::QueryIndex(QueryIndex&&) noexcept = default;
QueryIndex& QueryIndex::operator=(QueryIndex&&) noexcept = default;

void QueryIndex::add(const model::Photo& photo) { apply({{nullptr, &photo}}); }
void QueryIndex::remove(const model::Photo& before) { apply({{&before, nullptr}}); }
void QueryIndex::update(const model::Photo& before, const model::Photo& after) { apply({{&before, &after}}); }

// A change with no `before` is an add, one with no `after` a removal. `before` must hold the
// values the photo was indexed with, as the sets to leave are worked out from it. Sets, texts and
// ids are updated change by change, the orders afterwards for the whole batch.
void QueryIndex::apply(const std::vector<Change>& changes) {
    State& s = *s_;
    struct Step {
        std::uint32_t slot;
        const model::Photo* before;
        const model::Photo* after;
        std::array<bool, KEPT_ORDERS.size()> moves{};
    };
    std::vector<Step> steps;
    steps.reserve(changes.size());
    for (const auto& [before, after] : changes) {
        Step step{0, before, after};
        if (before) {
            const auto it = s.slot_of.find(before->id.value);
            if (it == s.slot_of.end()) {
                if (!after) continue;
                step.before = nullptr;  // never indexed: it comes in
            } else {
                step.slot = it->second;
            }
        }
        if (!step.before) {
            // Skips an add whose id is already held and a change with neither side. From here on,
            // a step without `after` has a `before`.
            if (!after || s.slot_of.contains(after->id.value)) continue;
            step.slot = take_slot(s);
            s.slot_of.emplace(after->id.value, step.slot);
            s.ids[step.slot] = after->id.value;
        }
        // The sets.
        std::vector<Set*> was, is;
        // Empty for a removal, so the freed slot's stored text is cleared further down.
        std::string text = after ? searched_text(*after) : std::string();
        // The index's copy is the text indexed: where it is unchanged (a rating, a flag), so
        // are the runs' sets, and neither text is cut into runs.
        if (step.before && after && text == s.texts[step.slot]) {
            // Both lists leave the runs out, so the differences below contain none and the run
            // sets stay untouched.
            was = sets_of(s, *step.before, {});
            is = sets_of(s, *after, {});
        } else {
            if (step.before) was = sets_of(s, *step.before, grams_of(step.before == after ? text : searched_text(*step.before)));
            if (after) is = sets_of(s, *after, grams_of(text));
            s.texts.set(step.slot, text);
        }
        std::vector<Set*> gone, come;
        // Sets in both lists are not touched. If just the rating goes from 3 to 4, the slot leaves
        // ratings[3] and joins ratings[4].
        std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(gone));
        std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(come));
        for (Set* set : gone) set->erase(step.slot);
        for (Set* set : come) set->insert(step.slot);
        // An update moves in an order only if its two records compare as different there; adds and
        // removals move in all of them.
        for (std::size_t k = 0; k < KEPT_ORDERS.size(); ++k)
            step.moves[k] = !step.before || !after || kept_sort(k).order(*step.before, *after) != 0;
        steps.push_back(step);
    }

    // The orders: every moving slot taken out by what it stood there by, then put back by what
    // it holds now.
    for (std::size_t k = 0; k < KEPT_ORDERS.size(); ++k) {
        std::vector<const Step*> moving;
        for (const Step& step : steps)
            if (step.moves[k]) moving.push_back(&step);
        if (moving.empty()) continue;
        if (moving.size() < MERGE_FROM) {
            // The previous order's turn left these slots on their new records, null for removals,
            // so the old ones are put back for the binary search. A step not moving in this order
            // may point at either record, as both compare equal here.
            for (const Step* step : moving)
                if (step->before) s.photos[step->slot] = step->before;
            for (const Step* step : moving)
                if (step->before) erase_from_order(s, k, step->slot);
            // Switched after the last erase, which still searches by old records, and before the
            // first insert, which compares with new ones.
            for (const Step* step : moving) s.photos[step->slot] = step->after;
            for (const Step* step : moving)
                if (step->after) insert_in_order(s, k, step->slot);
        } else {
            // Here slots are taken out by mark and not by search, so the old records need not be
            // restored.
            std::vector<bool> marked(s.photos.size(), false);
            std::vector<std::uint32_t> coming;
            for (const Step* step : moving) {
                marked[step->slot] = true;
                s.photos[step->slot] = step->after;
                if (step->after) coming.push_back(step->slot);
            }
            merge_order(s, k, marked, std::move(coming));
        }
    }
    // Also covers updates that moved in no order, whose slot must still point at the new record.
    // Slots are freed last, so an add in the same batch cannot take one that a removal's step
    // still refers to.
    for (const Step& step : steps) {
        s.photos[step.slot] = step.after;
        if (!step.after) {
            s.slot_of.erase(step.before->id.value);
            s.free_slots.push_back(step.slot);
        }
    }
}

// Swaps the pointer and nothing else: the new record must hold the same indexed values, or the
// sets, text and orders no longer match it. An unknown id is ignored.
void QueryIndex::repoint(model::PhotoId id, const model::Photo* record) {
    const auto it = s_->slot_of.find(id.value);
    if (it != s_->slot_of.end()) s_->photos[it->second] = record;
}

const model::Photo* QueryIndex::find(model::PhotoId id) const {
    const auto it = s_->slot_of.find(id.value);
    return it == s_->slot_of.end() ? nullptr : s_->photos[it->second];
}

// Counts ids, so free slots are left out.
std::size_t QueryIndex::size() const { return s_->live(); }

// An estimate: vectors count by capacity, as unused room is held too, and map nodes by assumed
// sizes.
std::size_t QueryIndex::memory_bytes() const {
    const State& s = *s_;
    std::size_t bytes = sizeof(State) + s.photos.capacity() * sizeof(void*) + s.ids.capacity() * 8 +
                        s.free_slots.capacity() * 4 + s.texts.memory_bytes();
    // A node of the id map: the pair, the hash and the next pointer; plus the bucket.
    bytes += s.slot_of.size() * (sizeof(std::pair<std::uint64_t, std::uint32_t>) + 16) + s.slot_of.bucket_count() * 8;
    const auto sets = [&](const auto& map, std::size_t node) {
        for (const auto& [key, set] : map) {
            bytes += node + set.memory_bytes();
            // Of the key types just strings can own further memory; a capacity of up to 15 is
            // taken to fit inside the string object.
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(key)>, std::string>) bytes += key.capacity() > 15 ? key.capacity() : 0;
        }
    };
    for (const Set& set : s.places) bytes += set.memory_bytes();
    for (const Set& set : s.ratings) bytes += set.memory_bytes();
    sets(s.flags, 48);
    sets(s.labels, 48);
    sets(s.kinds, 48);
    sets(s.isos, 48);
    sets(s.focals, 48);
    sets(s.cameras, 64);
    sets(s.formats, 64);
    sets(s.keywords, 64);
    sets(s.grams, 16 + sizeof(Set));
    bytes += s.grams.bucket_count() * 8;
    for (const auto& order : s.orders) bytes += order.capacity() * 4;
    return bytes;
}

// Lists photos by id because slot numbers depend on the history of adds and removals. Two indexes
// of the same photos can thus be compared even if their slots differ.
QueryIndex::Contents QueryIndex::contents() const {
    const State& s = *s_;
    Contents out;
    const auto ids = [&](const Set& set) {
        std::vector<std::uint64_t> v;
        set.for_each([&](std::uint32_t slot) { v.push_back(s.photos[slot]->id.value); });
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto put = [&](std::string name, const Set& set) {
        // Sets emptied by removals remain in the maps, and looking one up can create it, so empty
        // ones are left out as mere traces of history.
        if (!set.empty()) out.sets.emplace(std::move(name), ids(set));
    };
    for (std::size_t i = 0; i < s.places.size(); ++i) put("place " + std::to_string(i), s.places[i]);
    for (std::size_t i = 0; i < s.ratings.size(); ++i) put("rating " + std::to_string(i), s.ratings[i]);
    for (const auto& [k, set] : s.flags) put("flag " + std::to_string(k), set);
    for (const auto& [k, set] : s.labels) put("label " + std::to_string(k), set);
    for (const auto& [k, set] : s.kinds) put("kind " + std::to_string(k), set);
    for (const auto& [k, set] : s.isos) put("iso " + std::to_string(k), set);
    for (const auto& [k, set] : s.focals) put("focal " + (k ? fmt::format("{}", *k) : std::string("none")), set);
    for (const auto& [k, set] : s.cameras) put("camera " + k, set);
    for (const auto& [k, set] : s.formats) put("format " + k, set);
    for (const auto& [k, set] : s.keywords) put("keyword " + k, set);
    for (const auto& [k, set] : s.grams) put("gram " + std::to_string(k), set);
    std::vector<std::uint64_t> all;
    for (const auto& [id, slot] : s.slot_of) {
        all.push_back(id);
        out.texts.emplace(id, std::string(s.texts[slot]));
    }
    std::sort(all.begin(), all.end());
    out.sets.emplace("photos", std::move(all));
    for (const auto& order : s.orders) {
        auto& v = out.orders.emplace_back();
        // Left unsorted, as the sequence itself is the content here.
        for (const std::uint32_t slot : order) v.push_back(s.photos[slot]->id.value);
    }
    return out;
}

}  // namespace zorva::catalog::index
