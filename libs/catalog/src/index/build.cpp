// The query index's build: parts made side by side over stretches of the records (their texts
// folded and their lines gathered, their fields' sets, their orders' keys), then joined.

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/order_keys.h"
#include "index/query_state.h"
#include "index/searched_lines.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/index/query_index.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/sort.h"

namespace zorva::catalog::index {

using State = QueryIndex::State;
using Set = detail::SlotSet;

struct IndexPart::Data {
    std::size_t first = 0;  // the slot of the first record
    std::size_t count = 0;
    std::unique_ptr<std::string> texts;  // the searched texts, one after another
    std::vector<std::uint32_t> ends;     // where each ends in `texts`
    detail::SearchedLines lines;         // by slot
    State fields;                        // the fields' sets, slots counted from `first`
    detail::TextKeys names{0}, captured{0}, imported{0}, edited{0};
    std::vector<std::uint64_t> ratings, sizes;
};

IndexPart::IndexPart() = default;
IndexPart::~IndexPart() = default;
IndexPart::IndexPart(IndexPart&&) noexcept = default;
IndexPart& IndexPart::operator=(IndexPart&&) noexcept = default;

namespace {

// The sets of a part's group of fields, after those of the parts before.
void join_fields(State& s, const State& part, Fields group, std::uint32_t offset) {
    const auto each = [offset](auto& into, const auto& from) {
        for (const auto& [key, set] : from) into[key].append_shifted(set, offset);
    };
    switch (group) {
        case Fields::Marks:
            for (std::size_t i = 0; i < s.places.size(); ++i) s.places[i].append_shifted(part.places[i], offset);
            for (std::size_t i = 0; i < s.ratings.size(); ++i) s.ratings[i].append_shifted(part.ratings[i], offset);
            each(s.flags, part.flags);
            each(s.labels, part.labels);
            each(s.kinds, part.kinds);
            return;
        case Fields::Numbers:
            each(s.isos, part.isos);
            each(s.focals, part.focals);
            return;
        case Fields::Names:
            for (const auto& [key, set] : part.cameras) s.cameras.try_emplace(key).first->second.append_shifted(set, offset);
            for (const auto& [key, set] : part.formats) s.formats.try_emplace(key).first->second.append_shifted(set, offset);
            return;
        case Fields::Keywords:
            for (const auto& [key, set] : part.keywords) s.keywords.try_emplace(key).first->second.append_shifted(set, offset);
            return;
    }
}

// The parts' texts adopted into the index's block; their lines handed back, in order.
std::vector<detail::SearchedLines> adopt_texts(State& s, const std::vector<IndexPart::Data*>& parts, std::size_t n) {
    s.texts.resize(n);
    std::vector<detail::SearchedLines> lines;
    lines.reserve(parts.size());
    for (IndexPart::Data* d : parts) {
        s.texts.adopt(static_cast<std::uint32_t>(d->first), std::move(d->texts), d->ends);
        std::vector<std::uint32_t>().swap(d->ends);
        lines.push_back(std::move(d->lines));
    }
    return lines;
}

// What the join's first pass leaves for the orders: the runs' sets made by each thread, and
// each order's packed keys (empty where they did not pack, or once used).
struct Joined {
    std::vector<std::unordered_map<std::uint32_t, Set>> made;
    std::array<std::optional<std::vector<std::uint64_t>>, KEPT_ORDERS.size()> keys;
};

// Side by side: the runs' sets from the parts' lines, the runs shared out among the threads;
// the id map; each group of fields' sets; the name's order; the dates packed.
Joined join_side_by_side(State& s, const std::vector<IndexPart::Data*>& parts,
                         const std::vector<detail::SearchedLines>& lines,
                         const std::vector<std::pair<model::PhotoId, const model::Photo*>>& photos,
                         const std::vector<const model::Photo*>& records) {
    using query::SortKey;
    const std::size_t n = photos.size();
    // Many more ways than threads: a few runs (a byte of every name) weigh more than the others.
    const std::size_t ways = 4 * std::clamp<std::size_t>(base::concurrency(), 1, 16);
    Joined out;
    out.made.resize(ways);
    // The name's key, then the dates'.
    constexpr std::array<SortKey, 4> PACKED{SortKey::FileName, SortKey::CaptureDate, SortKey::ImportDate, SortKey::EditDate};
    constexpr std::array<SortKey, 2> NUMBERS{SortKey::Rating, SortKey::FileSize};
    base::par_for(ways + 1 + FIELD_GROUPS.size() + PACKED.size() + NUMBERS.size(), [&](std::size_t task) {
        if (task < ways) {
            out.made[task] = detail::run_sets(lines, n, task, ways);
            return;
        }
        task -= ways;
        if (task == 0) {
            s.photos.resize(n);
            s.ids.resize(n);
            s.slot_of.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                s.photos[i] = records[i];
                s.ids[i] = photos[i].first.value;
                s.slot_of.emplace(photos[i].first.value, static_cast<std::uint32_t>(i));
            }
            return;
        }
        task -= 1;
        if (task < FIELD_GROUPS.size()) {
            for (const IndexPart::Data* d : parts)
                join_fields(s, d->fields, FIELD_GROUPS[task], static_cast<std::uint32_t>(d->first));
            return;
        }
        task -= FIELD_GROUPS.size();
        if (task >= PACKED.size()) {
            const SortKey key = NUMBERS[task - PACKED.size()];
            auto& v = out.keys[kept_order(key)].emplace();
            v.reserve(n);
            for (const IndexPart::Data* d : parts) {
                const auto& from = key == SortKey::Rating ? d->ratings : d->sizes;
                v.insert(v.end(), from.begin(), from.end());
            }
            return;
        }
        const SortKey key = PACKED[task];
        std::vector<const detail::TextKeys*> texts;
        for (const IndexPart::Data* d : parts)
            texts.push_back(key == SortKey::FileName      ? &d->names
                            : key == SortKey::CaptureDate ? &d->captured
                            : key == SortKey::ImportDate  ? &d->imported
                                                          : &d->edited);
        const std::size_t k = kept_order(key);
        out.keys[k] = detail::TextKeys::packed(texts);
        if (key != SortKey::FileName) return;
        // The name's order breaks ties by the id, which is the slots' order.
        if (out.keys[k]) {
            std::vector<std::uint32_t> slots(n);
            for (std::size_t i = 0; i < n; ++i) slots[i] = static_cast<std::uint32_t>(i);
            s.orders[k] = detail::stably_by(slots, *out.keys[k]);
        } else {
            const auto order = kept_sort(k).arrangement(records);
            s.orders[k].assign(order.begin(), order.end());
        }
        out.keys[k].reset();
    });
    return out;
}

// Each order from the one whose ties it breaks by, sorted stably by its key (by its own keys
// where they did not pack), beside the runs' sets gathered into the index.
void derive_orders(State& s, Joined& joined, const std::vector<const model::Photo*>& records) {
    using query::SortKey;
    const auto derive = [&](SortKey key, SortKey from) {
        const std::size_t k = kept_order(key);
        if (joined.keys[k]) {
            s.orders[k] = detail::stably_by(s.orders[kept_order(from)], *joined.keys[k]);
        } else {
            const auto order = kept_sort(k).arrangement(records);
            s.orders[k].assign(order.begin(), order.end());
        }
        joined.keys[k].reset();
    };
    base::par_for(3 + 1, [&](std::size_t task) {
        switch (task) {
            case 0:
                derive(SortKey::ImportDate, SortKey::FileName);
                derive(SortKey::CaptureDate, SortKey::ImportDate);
                return;
            case 1: derive(SortKey::EditDate, SortKey::FileName); return;
            case 2:
                derive(SortKey::Rating, SortKey::FileName);
                derive(SortKey::FileSize, SortKey::FileName);
                return;
            default: {
                std::size_t runs = 0;
                for (const auto& m : joined.made) runs += m.size();
                s.grams.reserve(runs);
                for (auto& m : joined.made)
                    for (auto& [g, set] : m) s.grams.emplace(g, std::move(set));
                return;
            }
        }
    });
}

}  // namespace

namespace {

// The parts of a record a build reads, asked for some records before it is read: the record
// itself first, the texts it points to a few records later. The records lie far apart.
constexpr std::size_t RECORDS_AHEAD = 16;
constexpr std::size_t TEXTS_AHEAD = 8;

void fetch_record(const model::Photo& p) {
    __builtin_prefetch(&p.id);
    __builtin_prefetch(&p.captured);
    __builtin_prefetch(&p.edited);
    __builtin_prefetch(&p.format);
    __builtin_prefetch(&p.meta.camera);
    __builtin_prefetch(&p.meta.keywords);
    __builtin_prefetch(&p.meta.iso);
}

void fetch_texts(const model::Photo& p) {
    if (p.captured) __builtin_prefetch(p.captured->data());
    __builtin_prefetch(p.imported.data());
    if (p.edited) __builtin_prefetch(p.edited->data());
    __builtin_prefetch(p.meta.keywords.data());
}

}  // namespace

IndexPart QueryIndex::part(std::span<const model::Photo* const> records, std::size_t first) {
    IndexPart out;
    out.d_ = std::make_unique<IndexPart::Data>();
    IndexPart::Data& d = *out.d_;
    const std::size_t n = records.size();
    d.first = first;
    d.count = n;
    // One pass over the records, each read while it is at hand: its texts folded into one
    // block, its fields' sets, its orders' keys.
    d.texts = std::make_unique<std::string>();
    d.texts->reserve(n * 128);
    d.ends.resize(n);
    std::vector<std::uint32_t> own(n);
    d.names = detail::TextKeys(n);
    d.captured = detail::TextKeys(n);
    d.imported = detail::TextKeys(n);
    d.edited = detail::TextKeys(n);
    d.ratings.resize(n);
    d.sizes.resize(n);
    std::vector<Set*> sets;
    NamedSets names;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + RECORDS_AHEAD < n) fetch_record(*records[i + RECORDS_AHEAD]);
        if (i + TEXTS_AHEAD < n) fetch_texts(*records[i + TEXTS_AHEAD]);
        const model::Photo& p = *records[i];
        own[i] = static_cast<std::uint32_t>(append_searched(*d.texts, p));
        d.ends[i] = static_cast<std::uint32_t>(d.texts->size());
        // Each group's sets are of a map of its own: only a keyword may come twice.
        sets.clear();
        for (const Fields group : FIELD_GROUPS) {
            const std::size_t from = sets.size();
            field_sets(d.fields, p, group, sets, &names);
            if (group == Fields::Keywords) sort_unique(sets, from);
        }
        for (Set* set : sets) set->append(static_cast<std::uint32_t>(i));
        d.names.set_name(i, p.file_name);
        d.captured.set(i, p.captured ? &*p.captured : nullptr);
        d.imported.set(i, &p.imported);
        d.edited.set(i, p.edited ? &*p.edited : nullptr);
        d.ratings[i] = p.rating;
        d.sizes[i] = p.file_size;
    }
    // The lines of the folded texts gathered, read from the block alone.
    const std::string_view texts = *d.texts;
    for (std::size_t i = 0, at = 0; i < n; ++i) {
        d.lines.add(texts.substr(at, d.ends[i] - at), static_cast<std::uint32_t>(first + i), own[i]);
        at = d.ends[i];
    }
    d.lines.finish();  // the last to read the lines' texts: the block may move
    if (d.texts->capacity() > d.texts->size() + d.texts->size() / 4) d.texts->shrink_to_fit();
    return out;
}

std::optional<QueryIndex> QueryIndex::join(std::vector<IndexPart> parts,
                                           const std::vector<std::pair<model::PhotoId, const model::Photo*>>& photos) {
    const std::size_t n = photos.size();
    std::size_t at = 0;
    for (const IndexPart& part : parts) {
        if (!part.d_ || part.d_->first != at) return std::nullopt;
        at += part.d_->count;
    }
    if (at != n) return std::nullopt;
    std::vector<IndexPart::Data*> data;
    data.reserve(parts.size());
    for (IndexPart& part : parts) data.push_back(part.d_.get());
    QueryIndex index;
    State& s = *index.s_;
    std::vector<const model::Photo*> records(n);
    for (std::size_t i = 0; i < n; ++i) records[i] = photos[i].second;
    std::vector<detail::SearchedLines> lines = adopt_texts(s, data, n);
    Joined joined = join_side_by_side(s, data, lines, photos, records);
    data.clear();
    // What the parts held, given back side by side.
    base::par_for(parts.size(), [&](std::size_t k) {
        lines[k] = {};
        parts[k] = {};
    });
    std::vector<detail::SearchedLines>().swap(lines);
    parts.clear();
    derive_orders(s, joined, records);
    return index;
}

QueryIndex QueryIndex::build(const std::vector<std::pair<model::PhotoId, const model::Photo*>>& photos) {
    const std::size_t n = photos.size();
    std::vector<const model::Photo*> records(n);
    for (std::size_t i = 0; i < n; ++i) records[i] = photos[i].second;
    // More parts than threads: the parts differ in their texts' lengths.
    const std::size_t threads = std::clamp<std::size_t>(base::concurrency(), 1, 16);
    const std::size_t count = n < 4096 ? 1 : threads * 2;
    std::vector<IndexPart> parts(count);
    base::par_for(count, [&](std::size_t k) {
        const std::size_t from = n * k / count, to = n * (k + 1) / count;
        parts[k] = part(std::span(records).subspan(from, to - from), from);
    });
    return *join(std::move(parts), photos);
}

}  // namespace zorva::catalog::index
