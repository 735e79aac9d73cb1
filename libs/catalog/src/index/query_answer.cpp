#include <algorithm>
#include <bit>
#include <span>

#include "index/query_state.h"
#include "model/ascii.h"
#include "query/folded_search.h"
#include "query/prepared_texts.h"
#include "query/reads.h"
#include "query/search_word.h"
#include "rules/prepared_rules.h"
#include "utf8_scan.h"
#include "zorva/base/parallel.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/query/catalog_context.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::index {
namespace {

using State = QueryIndex::State;
using Set = detail::SlotSet;
using Slots = std::vector<std::uint32_t>;

// Few photos are put in order themselves, as the walk does; many are read off the kept order.
// A stretch of an order longer than a part this size of the library narrows nothing worth it.
constexpr std::size_t READ_ORDER_FROM = 8;
// Terms are intersected as bits when the smallest holds more than a part this size of the slots.
constexpr std::size_t WORDS_FROM = 32;

// One condition as the photos that may pass it: the union of some sets, or a list of slots.
struct Term {
    std::vector<const Set*> sets;
    std::optional<Slots> list;
    std::size_t size = 0;

    bool contains(std::uint32_t slot) const {
        if (list) return std::binary_search(list->begin(), list->end(), slot);
        return std::any_of(sets.begin(), sets.end(), [&](const Set* s) { return s->contains(slot); });
    }
};

// The terms a filter's conditions give, and whether they decide it whole (else each
// candidate is tested with the filter itself).
class Plan {
public:
    Plan(const State& s, const query::Filter& f, const query::Prepared& prepared, const query::CatalogContext& catalog)
        : s_(s) {
        place(f);
        fields(f);
        captured(f);
        album(f, catalog);
        rules(f, prepared, catalog);
        words(f);
        if (f.edited || f.merged || f.date_from || f.date_to || f.date || f.lens || f.library_folder || f.imported ||
            f.imported_from || f.person)
            exact_ = false;
    }

    // Whether the filter's own test must pass each candidate; else only the words its sets
    // leave undecided are looked for.
    bool exact() const { return exact_ && !rules_pending_; }
    // With every other condition decided: the rules of an all-rules set that no set decided,
    // which alone are then tested on each candidate; else null.
    const std::vector<rules::Rule>* rules_left() const {
        return exact_ && rules_pending_ && rules_reducible_ ? &rules_left_ : nullptr;
    }
    // Folded words to look for in each candidate's searched text.
    const std::vector<std::string>& checked_words() const { return checked_words_; }
    // How many photos pass when one set or list decides the filter whole (everything in a
    // place, one rating): its size, no slot listed; else none.
    std::optional<std::size_t> decided_count() const {
        if (!exact() || !checked_words_.empty() || terms_.size() != 1) return std::nullopt;
        const Term& t = terms_.front();
        if (!t.list && t.sets.size() > 1) return std::nullopt;
        return t.size;
    }

    // The slots every term holds, ascending: the smallest term walked, the others asked; when
    // even the smallest holds many photos, the terms held as bits are intersected a word at a
    // time first.
    Slots candidates() {
        if (terms_.empty()) return {};  // never: the place always gives one
        std::sort(terms_.begin(), terms_.end(), [](const Term& a, const Term& b) { return a.size < b.size; });
        if (terms_.front().size == 0) return {};
        std::vector<const Term*> asked;
        Slots out;
        if (terms_.size() > 1 && terms_.front().size * WORDS_FROM >= s_.photos.size()) {
            std::vector<std::uint64_t> bits((s_.photos.size() + 63) / 64, 0);
            mark(terms_.front(), bits);
            std::vector<std::uint64_t> either;
            for (std::size_t t = 1; t < terms_.size(); ++t) {
                const Term& term = terms_[t];
                const bool dense = !term.list && std::all_of(term.sets.begin(), term.sets.end(),
                                                             [](const Set* set) { return set->dense(); });
                if (!dense) {
                    asked.push_back(&term);
                } else if (term.sets.size() == 1) {
                    keep_words(bits, term.sets.front()->words());
                } else {
                    either.assign(bits.size(), 0);
                    for (const Set* set : term.sets) set->mark(either);
                    keep_words(bits, either);
                }
            }
            out = slots_in(bits);
        } else {
            out = walk(terms_.front());
            for (std::size_t t = 1; t < terms_.size(); ++t) asked.push_back(&terms_[t]);
        }
        for (std::size_t t = 0; t < asked.size() && !out.empty(); ++t) {
            const Term& term = *asked[t];
            std::erase_if(out, [&](std::uint32_t slot) { return !term.contains(slot); });
        }
        return out;
    }

private:
    void add(std::vector<const Set*> sets) {
        Term t;
        for (const Set* set : sets) t.size += set->size();
        t.sets = std::move(sets);
        terms_.push_back(std::move(t));
    }
    void add_list(Slots list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        Term t;
        t.size = list.size();
        t.list = std::move(list);
        terms_.push_back(std::move(t));
    }
    template <class Map, class Holds>
    void add_where(const Map& map, Holds&& holds) {
        std::vector<const Set*> sets;
        for (const auto& [key, set] : map)
            if (!set.empty() && holds(key, set)) sets.push_back(&set);
        add(std::move(sets));
    }

    Slots walk(const Term& t) const {
        Slots out;
        out.reserve(t.size);
        if (t.list) return *t.list;
        if (t.sets.size() == 1) {
            t.sets.front()->for_each([&](std::uint32_t slot) { out.push_back(slot); });
            return out;
        }
        std::vector<std::uint64_t> bits((s_.photos.size() + 63) / 64, 0);
        mark(t, bits);
        return slots_in(bits);
    }
    static void mark(const Term& t, std::vector<std::uint64_t>& bits) {
        if (t.list) {
            for (const std::uint32_t slot : *t.list) bits[slot / 64] |= std::uint64_t{1} << (slot % 64);
            return;
        }
        for (const Set* set : t.sets) set->mark(bits);
    }
    // Only the bits also set in `other` kept (words past its end are clear).
    static void keep_words(std::vector<std::uint64_t>& bits, const std::vector<std::uint64_t>& other) {
        const std::size_t n = std::min(bits.size(), other.size());
        for (std::size_t w = 0; w < n; ++w) bits[w] &= other[w];
        std::fill(bits.begin() + static_cast<std::ptrdiff_t>(n), bits.end(), 0);
    }
    static Slots slots_in(const std::vector<std::uint64_t>& bits) {
        std::size_t members = 0;
        for (const std::uint64_t word : bits) members += static_cast<std::size_t>(std::popcount(word));
        Slots out;
        out.reserve(members);
        for (std::size_t w = 0; w < bits.size(); ++w)
            for (std::uint64_t word = bits[w]; word != 0; word &= word - 1)
                out.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(word))));
        return out;
    }

    void place(const query::Filter& f) {
        using P = Place;
        const auto at = [&](P p) { return &s_.places[static_cast<std::size_t>(p)]; };
        if (f.deleted) {
            add({at(P::Trash)});
        } else if (!f.folder) {
            add({at(P::Normal)});
        } else {
            add({at(P::Normal), at(P::BrowsedOnly)});
        }
        if (f.folder) exact_ = false;
    }

    void fields(const query::Filter& f) {
        if (f.rating != 0) {
            std::vector<const Set*> sets;
            for (std::size_t r = 0; r < s_.ratings.size(); ++r) {
                const bool holds = f.rating_op == query::RatingOp::AtLeast ? r >= f.rating
                                   : f.rating_op == query::RatingOp::Exactly ? r == f.rating
                                                                             : r <= f.rating;
                if (holds && !s_.ratings[r].empty()) sets.push_back(&s_.ratings[r]);
            }
            add(std::move(sets));
        }
        const auto one = [&](const std::map<int, Set>& map, int key) {
            const auto it = map.find(key);
            add(it == map.end() ? std::vector<const Set*>{} : std::vector<const Set*>{&it->second});
        };
        if (f.flag) one(s_.flags, static_cast<int>(*f.flag));
        if (f.label) one(s_.labels, static_cast<int>(*f.label));
        if (f.kind) one(s_.kinds, static_cast<int>(*f.kind));
        if (!f.labels.empty())
            add_where(s_.labels, [&](int key, const Set&) {
                return key >= 0 && std::find(f.labels.begin(), f.labels.end(), static_cast<model::ColorLabel>(key)) !=
                                       f.labels.end();
            });
        if (!f.only.empty()) add_list(slots_of(f.only));
        if (f.keyword) {
            const query::detail::KeywordParent parent(*f.keyword);
            add_where(s_.keywords, [&](const std::string& k, const Set&) { return parent.holds(k); });
        }
        if (f.camera)
            add_where(s_.cameras, [&](const std::string& c, const Set&) {
                return model::detail::equal_ignoring_ascii_case(c, *f.camera);
            });
    }

    // The capture date's bounds as a stretch of the kept capture-date order, where photos with
    // a date stand after those without, in the dates' byte order. A bound's test keeps each
    // date whose first bytes, as many as the bound has, are within it: the stretch holds every
    // photo the filter passes, each still tested. Left out when it is too long to narrow.
    void captured(const query::Filter& f) {
        if (!f.date_from && !f.date_to && !f.date) return;
        const auto& order = s_.orders[0];
        static_assert(KEPT_ORDERS[0] == query::SortKey::CaptureDate);
        const auto date = [&](std::uint32_t slot) -> const std::optional<std::string>& { return s_.photos[slot]->captured; };
        auto lo = std::partition_point(order.begin(), order.end(), [&](std::uint32_t slot) { return !date(slot); });
        auto hi = order.end();
        const auto from = [&](const std::string& bound) {
            lo = std::partition_point(lo, hi, [&](std::uint32_t slot) { return *date(slot) < bound; });
        };
        const auto to = [&](const std::string& bound) {
            hi = std::partition_point(lo, hi, [&](std::uint32_t slot) {
                return std::string_view(*date(slot)).substr(0, bound.size()) <= bound;
            });
        };
        if (f.date_from) from(*f.date_from);
        if (f.date) from(*f.date);
        if (lo > hi) hi = lo;
        if (f.date_to) to(*f.date_to);
        if (f.date) to(*f.date);
        const auto length = static_cast<std::size_t>(hi - lo);
        if (length * READ_ORDER_FROM > s_.live()) return;
        add_list(Slots(lo, hi));
    }

    // A hand-made album is its list of photos; a smart album's rules are tested on each candidate.
    void album(const query::Filter& f, const query::CatalogContext& catalog) {
        if (!f.album) return;
        const model::Album* album = catalog.album(*f.album);
        if (!album) {
            add_list({});
        } else if (album->smart) {
            exact_ = false;
        } else {
            add_list(slots_of(album->photos));
        }
    }

    Slots slots_of(const std::vector<model::PhotoId>& ids) const {
        Slots out;
        for (const model::PhotoId id : ids)
            if (const auto it = s_.slot_of.find(id.value); it != s_.slot_of.end()) out.push_back(it->second);
        return out;
    }

    // A rule of an all-rules set that reads one indexed field narrows the candidates to the
    // values it holds for; the whole set is still tested on each of them.
    void rules(const query::Filter& f, const query::Prepared& prepared, const query::CatalogContext& catalog) {
        if (!f.rule_set) return;
        rules_pending_ = true;
        if (f.rule_set->mode != rules::Match::All) {
            rules_reducible_ = false;
            return;
        }
        const std::optional<std::string_view> now =
            prepared.now ? std::optional<std::string_view>(*prepared.now) : std::nullopt;
        for (const auto& rule : f.rule_set->rules) {
            const auto* field = rule.as_field();
            if (!field || field->field == "album") rules_reducible_ = false;
            if (!field) continue;
            const rules::detail::PreparedRules one(rules::Match::All, std::span(&rule, 1), now);
            model::Photo stub;
            const auto holds = [&] { return one.matches(stub, catalog); };
            if (field->field == "rating") {
                std::vector<const Set*> sets;
                for (std::size_t r = 0; r < s_.ratings.size(); ++r) {
                    if (s_.ratings[r].empty()) continue;
                    stub.rating = static_cast<std::uint8_t>(r);
                    if (holds()) sets.push_back(&s_.ratings[r]);
                }
                add(std::move(sets));
            } else if (field->field == "camera") {
                add_where(s_.cameras, [&](const std::string& c, const Set&) {
                    stub.meta.camera = c;
                    return holds();
                });
            } else if (field->field == "format") {
                add_where(s_.formats, [&](const std::string& c, const Set&) {
                    stub.format = c;
                    return holds();
                });
            } else if (field->field == "keywords" && (field->op == "is" || field->op == "contains" ||
                                                      field->op == "startsWith" || field->op == "endsWith")) {
                // These hold when one keyword does: a photo passes where one of its keywords would alone.
                stub.meta.keywords.resize(1);
                add_where(s_.keywords, [&](const std::string& k, const Set&) {
                    stub.meta.keywords.front() = k;
                    return holds();
                });
            } else if (field->field == "focalLength") {
                add_where(s_.focals, [&](const std::optional<float>& focal, const Set&) {
                    stub.meta.focal_mm = focal;
                    return holds();
                });
            } else if (field->field == "iso") {
                add_where(s_.isos, [&](std::int64_t iso, const Set&) {
                    stub.meta.iso = iso < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(iso));
                    return holds();
                });
            } else {
                rules_left_.push_back(rule);
            }
        }
    }

    void words(const query::Filter& f) {
        for (const auto word : catalog::detail::split_white(f.text)) {
            std::string text = query::fold_text(word);
            const query::detail::SearchWord search(word, text);
            if (search.tests_rating()) {
                model::Photo stub;
                std::vector<const Set*> sets;
                for (std::size_t r = 0; r < s_.ratings.size(); ++r) {
                    if (s_.ratings[r].empty()) continue;
                    stub.rating = static_cast<std::uint8_t>(r);
                    if (search.matches(stub)) sets.push_back(&s_.ratings[r]);
                }
                add(std::move(sets));
            } else if (search.tests_iso()) {
                model::Photo stub;
                add_where(s_.isos, [&](std::int64_t iso, const Set&) {
                    stub.meta.iso = iso < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(iso));
                    return search.matches(stub);
                });
            } else if (search.tests_keywords()) {
                model::Photo stub;
                stub.meta.keywords.resize(1);
                add_where(s_.keywords, [&](const std::string& k, const Set&) {
                    stub.meta.keywords.front() = k;
                    return search.matches(stub);
                });
            } else if (search.tests_text()) {
                if (!text_word(text)) checked_words_.push_back(std::move(text));
            } else {
                exact_ = false;
            }
        }
    }

    // A byte's set decides a one-byte word, a run's set a three-byte one; other words are
    // looked for in the candidates their sets leave.
    bool text_word(std::string_view text) {
        const auto* b = reinterpret_cast<const unsigned char*>(text.data());
        const auto gram = [&](std::uint32_t g) {
            const Set* set = s_.gram(g);
            add(set ? std::vector<const Set*>{set} : std::vector<const Set*>{});
        };
        if (text.empty()) return true;
        if (text.size() < 3) {
            for (std::size_t i = 0; i < text.size(); ++i) gram(gram1(b[i]));
            return text.size() == 1;
        }
        std::vector<std::uint32_t> runs;
        for (std::size_t i = 0; i + 2 < text.size(); ++i) runs.push_back(gram3(b[i], b[i + 1], b[i + 2]));
        std::sort(runs.begin(), runs.end());
        runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
        for (const std::uint32_t g : runs) gram(g);
        return text.size() == 3;
    }

    const State& s_;
    std::vector<Term> terms_;
    std::vector<std::string> checked_words_;
    std::vector<rules::Rule> rules_left_;
    bool rules_pending_ = false;
    bool rules_reducible_ = true;
    bool exact_ = true;
};

// The candidates that pass the test. The records lie far apart in memory: those a few
// candidates ahead are fetched early, the record first, the texts it points to later.
template <class Test>
void keep_where(const State& s, Slots& slots, query::detail::Reads reads, Test&& test) {
    constexpr std::size_t RECORDS_AHEAD = 16, TEXTS_AHEAD = 8;
    const std::size_t n = slots.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + RECORDS_AHEAD < n) reads.fetch_record(*s.photos[slots[i + RECORDS_AHEAD]]);
        if (i + TEXTS_AHEAD < n) reads.fetch_texts(*s.photos[slots[i + TEXTS_AHEAD]]);
        if (test(*s.photos[slots[i]])) slots[kept++] = slots[i];
    }
    slots.resize(kept);
}

// A kept order from this many slots up is read in stretches of about this many side by side
// on the shared pool, when many photos are taken from it.
constexpr std::size_t ORDER_IN_STRETCHES = std::size_t{1} << 16;
constexpr std::size_t ORDER_STRETCH = std::size_t{1} << 15;

// Candidates from this many up have their texts checked in stretches side by side on the
// shared pool: a word typed into a large library leaves hundreds of thousands of candidates,
// more than one thread checks within a frame.
constexpr std::size_t CHECKED_IN_STRETCHES = 8192;
constexpr std::size_t STRETCH = 4096;

// The slots whose searched text passes `test`, in their order. The index's own copy of the
// texts: one fetch a candidate, none of the records.
template <class Test>
void keep_texts(const State& s, Slots& slots, Test&& test) {
    constexpr std::size_t AHEAD = 8;
    // Keeps those of [from, to) at the start of the stretch; how many.
    const auto keep_in = [&](std::size_t from, std::size_t to) {
        std::size_t kept = from;
        for (std::size_t i = from; i < to; ++i) {
            if (i + 2 * AHEAD < to) __builtin_prefetch(&s.texts[slots[i + 2 * AHEAD]]);
            if (i + AHEAD < to) __builtin_prefetch(s.texts[slots[i + AHEAD]].data());
            if (test(std::string_view(s.texts[slots[i]]))) slots[kept++] = slots[i];
        }
        return kept - from;
    };
    const std::size_t n = slots.size();
    if (n < CHECKED_IN_STRETCHES || base::concurrency() == 1) {
        slots.resize(keep_in(0, n));
        return;
    }
    const std::size_t stretches = std::min<std::size_t>(n / STRETCH, 64);
    const auto start = [&](std::size_t k) { return n * k / stretches; };
    std::vector<std::size_t> kept(stretches);
    (void)base::par_for(stretches, [&](std::size_t k) { kept[k] = keep_in(start(k), start(k + 1)); });
    // Each stretch's kept slots moved up behind the last one's, in order.
    std::size_t at = kept[0];
    for (std::size_t k = 1; k < stretches; ++k) {
        const auto from = slots.begin() + static_cast<std::ptrdiff_t>(start(k));
        std::copy(from, from + static_cast<std::ptrdiff_t>(kept[k]), slots.begin() + static_cast<std::ptrdiff_t>(at));
        at += kept[k];
    }
    slots.resize(at);
}

// The held photos that `keep` still passes joined to the slots of a filter's photos.
Slots with_held(const State& s, Slots out, const query::CatalogContext& catalog,
                const std::unordered_set<model::PhotoId>& held, const query::Filter* keep) {
    if (keep && !held.empty()) {
        const query::Prepared kept = keep->prepare();
        const std::size_t shown = out.size();
        for (const model::PhotoId id : held) {
            const auto it = s.slot_of.find(id.value);
            if (it == s.slot_of.end()) continue;
            if (std::binary_search(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(shown), it->second)) continue;
            if (keep->matches_in(*s.photos[it->second], catalog, kept)) out.push_back(it->second);
        }
        std::sort(out.begin(), out.end());
    }
    return out;
}

// The slots of the filter's photos, and of the held ones `keep` still passes.
Slots chosen(const State& s, Plan& plan, const query::Filter& filter, const query::Prepared& prepared,
             const query::CatalogContext& catalog, const std::unordered_set<model::PhotoId>& held,
             const query::Filter* keep) {
    Slots out = plan.candidates();
    const auto* left = plan.rules_left();
    if (!plan.exact() && !left) {
        keep_where(s, out, prepared.texts ? prepared.texts->reads : query::detail::Reads::search_texts(),
                   [&](const model::Photo& p) { return filter.matches_in(p, catalog, prepared); });
        return with_held(s, std::move(out), catalog, held, keep);
    }
    if (left && !left->empty()) {
        const std::optional<std::string_view> now =
            prepared.now ? std::optional<std::string_view>(*prepared.now) : std::nullopt;
        const rules::detail::PreparedRules check(rules::Match::All, *left, now);
        keep_where(s, out, check.reads(), [&](const model::Photo& p) { return check.matches(p, catalog); });
    }
    if (!plan.checked_words().empty()) {
        const auto& words = plan.checked_words();
        keep_texts(s, out, [&](std::string_view text) {
            return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != text.npos; });
        });
    }
    return with_held(s, std::move(out), catalog, held, keep);
}

Slots chosen(const State& s, const query::Filter& filter, const query::CatalogContext& catalog,
             const std::unordered_set<model::PhotoId>& held, const query::Filter* keep) {
    const query::Prepared prepared = filter.prepare();
    Plan plan(s, filter, prepared, catalog);
    return chosen(s, plan, filter, prepared, catalog, held, keep);
}

}  // namespace

std::vector<model::PhotoId> QueryIndex::query(const query::Filter& filter, const query::Sort& sort,
                                              const query::CatalogContext& catalog,
                                              const std::unordered_set<model::PhotoId>& held,
                                              const query::Filter& keep) const {
    const State& s = *s_;
    const Slots slots = chosen(s, filter, catalog, held, &keep);
    std::vector<model::PhotoId> out;
    if (sort.key == query::SortKey::Random || slots.size() * READ_ORDER_FROM < s.live()) {
        out.reserve(slots.size());
        std::vector<const model::Photo*> photos;
        photos.reserve(slots.size());
        for (const std::uint32_t slot : slots) photos.push_back(s.photos[slot]);
        for (const std::size_t i : sort.arrangement(photos)) out.push_back(photos[i]->id);
        return out;
    }
    std::vector<std::uint64_t> bits((s.photos.size() + 63) / 64, 0);
    for (const std::uint32_t slot : slots) bits[slot / 64] |= std::uint64_t{1} << (slot % 64);
    const auto marked = [&](std::uint32_t slot) { return (bits[slot / 64] >> (slot % 64)) & 1u; };
    const auto& order = s.orders[static_cast<std::size_t>(sort.key)];
    // The ids of the marked slots of the order's [from, to), in the sort's direction, written
    // from `kept` on; how many. No branch on the bits (one mispredicted about every other photo
    // of a broad search): each slot is written and the count moves on by its bit, so the place
    // after the last one kept is written too; then the ids of those kept are read, loads
    // independent of one another.
    const auto take = [&](std::size_t from, std::size_t to, model::PhotoId* kept) {
        std::size_t n = 0;
        const auto one = [&](std::uint32_t slot) {
            kept[n].value = slot;
            n += marked(slot);
        };
        if (sort.ascending) {
            for (std::size_t i = from; i < to; ++i) one(order[i]);
        } else {
            for (std::size_t i = to; i > from; --i) one(order[i - 1]);
        }
        for (std::size_t i = 0; i < n; ++i) kept[i].value = s.ids[kept[i].value];
        return n;
    };
    const std::size_t n = order.size();
    const std::size_t stretches = std::clamp<std::size_t>(n / ORDER_STRETCH, 1, 64);
    const auto start = [&](std::size_t k) { return sort.ascending ? n * k / stretches : n * (stretches - k - 1) / stretches; };
    const auto end = [&](std::size_t k) { return sort.ascending ? n * (k + 1) / stretches : n * (stretches - k) / stretches; };
    if (n < ORDER_IN_STRETCHES || base::concurrency() == 1) {
        // Straight into the answer: each slot is once in the order, so no place past the one
        // after the last photo is written.
        out.resize(slots.size() + 1);
        out.resize(take(0, n, out.data()));
        return out;
    }
    // A large library's order read in stretches side by side, joined in the sort's direction.
    std::vector<std::vector<model::PhotoId>> parts(stretches);
    (void)base::par_for(stretches, [&](std::size_t k) {
        parts[k].resize(end(k) - start(k));
        parts[k].resize(take(start(k), end(k), parts[k].data()));
    });
    out.reserve(slots.size());
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<std::pair<model::PhotoId, const model::Photo*>> QueryIndex::matching(
    const query::Filter& filter, const query::CatalogContext& catalog, const std::unordered_set<model::PhotoId>& held,
    const query::Filter& keep) const {
    const State& s = *s_;
    std::vector<std::pair<model::PhotoId, const model::Photo*>> out;
    for (const std::uint32_t slot : chosen(s, filter, catalog, held, &keep)) out.emplace_back(s.photos[slot]->id, s.photos[slot]);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::size_t QueryIndex::count(const query::Filter& filter, const query::CatalogContext& catalog) const {
    const query::Prepared prepared = filter.prepare();
    Plan plan(*s_, filter, prepared, catalog);
    if (const auto decided = plan.decided_count()) return *decided;
    return chosen(*s_, plan, filter, prepared, catalog, {}, nullptr).size();
}

}  // namespace zorva::catalog::index
