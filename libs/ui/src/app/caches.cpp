// The derived-data caches: one entry per value, tested against the catalog's stamp, the
// aspects changed since, or a hash of the inputs.

#include "zorva/ui/app/caches.h"

#include <algorithm>

#include "zorva/base/ascii.h"
#include "zorva/base/siphash.h"
#include "zorva/catalog/rules/evaluate.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/catalog_views.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui {

// The entry kinds the caches' record holds: not in the anonymous namespace, as that record's
// type is declared in the header.
namespace cache_entry {

// The value is const and shared, so a caller may keep a result across frames: a later recompute
// puts a new object in the entry and leaves the held one as it was.
template <class T>
using Shared = std::shared_ptr<const T>;

// Valid while the stamp is the catalog's, or while the aspects changed since it miss the mask.
template <class T>
struct AspectEntry {
    // Means nothing until value is set; aspect_tested looks at value first, so the initial stamp
    // is never compared.
    catalog::ViewStamp stamp;
    Shared<T> value;
};

// Valid while the stamp is the catalog's.
template <class T>
struct ExactEntry {
    std::optional<catalog::ViewStamp> stamp;
    Shared<T> value;
};

// Valid while the hash of its inputs (the catalog's stamp among them) is unchanged.
template <class T>
struct HashedEntry {
    // The hash must cover every input the computation reads, since nothing else is compared before
    // the stored value is handed out again.
    std::optional<std::uint64_t> hash;
    Shared<T> value;
};

}  // namespace cache_entry

namespace {

using catalog::Aspects;
using catalog::Catalog;
using catalog::ViewStamp;
using cache_entry::AspectEntry;
using cache_entry::ExactEntry;
using cache_entry::HashedEntry;
using cache_entry::Shared;

// A 64-bit SipHash-1-3 of a key's parts under zero keys; texts and lists carry their length.
class KeyHash {
public:
    // Both parts of the stamp go in first, so a key built from the same ids or texts differs once
    // the catalog's generation or counter has moved.
    explicit KeyHash(ViewStamp stamp) {
        number(stamp.generation);
        number(stamp.counter);
    }
    KeyHash& number(std::uint64_t v) {
        hasher_.write_u64(v);
        return *this;
    }
    // The length goes in before the bytes, so neighbouring texts cannot run together: "ab" then
    // "c" feeds 2, ab, 1, c, while "a" then "bc" feeds 1, a, 2, bc.
    KeyHash& text(std::string_view t) {
        number(t.size());
        hasher_.write({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()});
        return *this;
    }
    // The leading 1 or 0 keeps an absent text apart from an empty one: absent feeds 0 alone, empty
    // feeds 1 and then the length 0.
    KeyHash& maybe(std::optional<std::string_view> t) {
        number(t ? 1 : 0);
        return t ? text(*t) : *this;
    }
    // Ids are fed in the order given, so the same photos in another order make another hash and
    // are computed again.
    KeyHash& ids(std::span<const catalog::model::PhotoId> ids) {
        number(ids.size());
        for (const auto id : ids) number(id.value);
        return *this;
    }
    KeyHash& texts(std::span<const std::string> all) {
        number(all.size());
        for (const auto& t : all) text(t);
        return *this;
    }
    std::uint64_t done() const { return hasher_.finish()[0]; }

private:
    base::SipHasher<1, 3, 64> hasher_{base::SipKey{0, 0}};
};

// Runs compute only when the entry is empty or a change since its last use touches the mask. With
// the KEYWORDS mask, a change carrying only FLAG moves the stamp and keeps the tree, while one
// carrying META rebuilds it. The mask must therefore name every aspect that compute reads.
template <class T, class Compute>
Shared<T> aspect_tested(AspectEntry<T>& entry, const Catalog& catalog, std::uint16_t mask, Compute compute) {
    const ViewStamp now = catalog.stamp();
    bool valid = entry.value != nullptr;
    if (valid && entry.stamp != now) {
        const auto changed = catalog.aspects_since(entry.stamp);
        // When the catalog cannot tell what changed since the old stamp, the empty answer counts
        // as a change and the value is rebuilt.
        valid = changed && !changed->any(mask);
    }
    // Moved on every use, so that the next test reads only newer changes.
    entry.stamp = now;
    if (!valid) entry.value = std::make_shared<const T>(compute());
    return entry.value;
}

// For values that draw on too much of the catalog for a mask: any move of the stamp recomputes
// them.
template <class T, class Compute>
Shared<T> exact(ExactEntry<T>& entry, const Catalog& catalog, Compute compute) {
    const ViewStamp now = catalog.stamp();
    if (!entry.value || entry.stamp != now) {
        // The stamp is stored after the value, so if compute throws, the entry still holds its old
        // pair and the next call tries again.
        entry.value = std::make_shared<const T>(compute());
        entry.stamp = now;
    }
    return entry.value;
}

// Holds one result, for the last hash only. Two callers that alternate between different inputs on
// one entry recompute on every call, which is why each kind of value has an entry of its own.
template <class T, class Compute>
Shared<T> hashed(HashedEntry<T>& entry, std::uint64_t hash, Compute compute) {
    if (!entry.value || entry.hash != hash) {
        entry.value = std::make_shared<const T>(compute());
        entry.hash = hash;
    }
    return entry.value;
}

// The masks of the aspect-tested entries; PRESENCE is carried only by changes of every aspect.
constexpr std::uint16_t DATES = Aspects::CAPTURED | Aspects::PRESENCE;
constexpr std::uint16_t FOLDERS = Aspects::FILE | Aspects::PRESENCE;
constexpr std::uint16_t KEYWORDS = Aspects::META | Aspects::PRESENCE;
// Person names are rebuilt after changes to metadata as well as to analysis; a change that carries
// only FLAG leaves them.
constexpr std::uint16_t PERSONS = Aspects::META | Aspects::ANALYSIS | Aspects::PRESENCE;
// The pick count reads each photo's flag, so a flag change recounts; a change carrying only META
// does not.
constexpr std::uint16_t COUNTS = Aspects::FLAG | Aspects::PRESENCE;

// True as soon as one smart album has rules that depend on the present. Plain albums have no rules
// and are passed over. It walks the albums on every album_counts call, as its answer decides
// whether time is part of that key.
bool any_album_depends_on_now(const Catalog& catalog) {
    return std::ranges::any_of(catalog.albums(),
                               [](const auto& entry) { return entry.second.smart && entry.second.smart->depends_on_now(); });
}

}  // namespace

// Shortens a time text to its minute, so that results depending on the present are kept for up to
// a minute instead of being recomputed for every new second. "YYYY-MM-DDTHH:MM:SS" has 19 bytes
// and keeps the first 16, "YYYY-MM-DDTHH:MM".
std::string time_key(std::string_view now) {
    constexpr std::size_t MINUTE = 16;
    // Short texts are returned whole, which also keeps the read of the byte at index 16 within the
    // text.
    if (now.size() <= MINUTE) return std::string(now);
    const auto byte = static_cast<unsigned char>(now[MINUTE]);
    // Bytes 0x80 to 0xBF continue a UTF-8 character (0xA9 & 0xC0 is 0x80), so a cut here would
    // split one; the whole text becomes the key instead.
    if ((byte & 0xC0) == 0x80) return std::string(now);
    return std::string(now.substr(0, MINUTE));
}

// One slot per kind of value. The slots fill on first use, and each method below touches its own,
// apart from keyword_groups, which also goes through the chips' slot.
struct Caches::Entries {
    AspectEntry<std::vector<catalog::dates::DateGroup>> date_groups;
    AspectEntry<std::vector<catalog::folders::FolderNode>> folder_tree;
    AspectEntry<std::vector<catalog::keywords::KeywordNode>> keyword_tree;
    AspectEntry<std::vector<std::string>> person_names;
    AspectEntry<Counts> counts;
    ExactEntry<FilterValues> filter_values;
    ExactEntry<AlbumProblems> smart_album_problems;
    ExactEntry<AlbumChildren> album_children;
    ExactEntry<std::vector<AlbumName>> plain_albums_by_name;
    // Tested by comparing the filter itself and the stamp, not a hash, so the filter last used is
    // kept beside the result.
    struct People {
        catalog::query::Filter filter;
        ViewStamp stamp;
        Shared<std::vector<catalog::query::Person>> value;
    } people;
    // The tally remembers which stamp it has counted up to, so no stamp is stored here. The time
    // key is empty while no album depends on the present.
    struct Albums {
        std::string time_key;
        catalog::tally::AlbumTally tally;
        Shared<AlbumCounts> value;
    };
    std::optional<Albums> albums;
    HashedEntry<RulesView> rules_view;
    HashedEntry<std::vector<keywording::Chip>> keyword_chips, keyword_names;
    HashedEntry<std::vector<keywording::ChipGroup>> keyword_groups;
    HashedEntry<keywording::Ticks> keyword_ticks;
    HashedEntry<std::size_t> distinct_photos;
    HashedEntry<std::vector<keywording::Offer>> completions;
    HashedEntry<std::vector<std::string>> suggestions;
    // The flag marks an unused slot, since 0 is also a possible hash.
    struct DialogSlot {
        bool valid = false;
        std::uint64_t hash = 0;
        std::uint64_t count = 0;
    } dialog;
};

Caches::Caches() : Caches(std::make_shared<const CatalogViews>()) {}
// The views must not be null: nearly every miss calls through them without a test.
Caches::Caches(std::shared_ptr<const CatalogViews> views)
    : views_(std::move(views)), entries_(std::make_unique<Entries>()) {}
// The moves and the destructor are defined in this file because Entries is a complete type only
// here. A moved-from object has given its entries away, so it may only be destroyed or assigned
// to.
Caches::Caches(Caches&&) noexcept = default;
Caches& Caches::operator=(Caches&&) noexcept = default;
Caches::~Caches() = default;

// The lambda captures by reference, which holds because aspect_tested calls it before returning or
// not at all; the other methods rely on the same.
Caches::Shared<std::vector<catalog::dates::DateGroup>> Caches::date_groups(const Catalog& catalog) {
    return aspect_tested(entries_->date_groups, catalog, DATES, [&] { return views_->date_groups(catalog); });
}

Caches::Shared<std::vector<catalog::folders::FolderNode>> Caches::folder_tree(const Catalog& catalog) {
    return aspect_tested(entries_->folder_tree, catalog, FOLDERS, [&] { return views_->folder_tree(catalog); });
}

Caches::Shared<std::vector<catalog::keywords::KeywordNode>> Caches::keyword_tree(const Catalog& catalog) {
    return aspect_tested(entries_->keyword_tree, catalog, KEYWORDS, [&] { return views_->keyword_tree(catalog); });
}

// Keeps the order in which people() lists them. The names are moved out of that temporary list,
// which nothing else reads.
Caches::Shared<std::vector<std::string>> Caches::person_names(const Catalog& catalog) {
    return aspect_tested(entries_->person_names, catalog, PERSONS, [&] {
        std::vector<std::string> names;
        for (auto& person : views_->people(catalog)) names.push_back(std::move(person.name));
        return names;
    });
}

// Returns a copy of the numbers, so the caller has no pointer to keep.
Counts Caches::counts(const Catalog& catalog) {
    return *aspect_tested(entries_->counts, catalog, COUNTS, [&] { return views_->counts(catalog); });
}

Caches::Shared<FilterValues> Caches::filter_values(const Catalog& catalog) {
    return exact(entries_->filter_values, catalog, [&] { return views_->filter_values(catalog); });
}

Caches::Shared<AlbumProblems> Caches::smart_album_problems(const Catalog& catalog) {
    return exact(entries_->smart_album_problems, catalog, [&] { return views_->smart_album_problems(catalog); });
}

// The catalog's index holds pointers to its albums. The albums are copied, as the cached value can
// be held after the catalog has changed and those pointers may no longer be good.
Caches::Shared<AlbumChildren> Caches::album_children(const Catalog& catalog) {
    return exact(entries_->album_children, catalog, [&] {
        AlbumChildren children;
        for (const auto& [parent, albums] : catalog.album_children_by_parent()) {
            auto& owned = children[parent];
            owned.reserve(albums.size());
            for (const catalog::model::Album* album : albums) owned.push_back(*album);
        }
        return children;
    });
}

Caches::Shared<std::vector<AlbumName>> Caches::plain_albums_by_name(const Catalog& catalog) {
    return exact(entries_->plain_albums_by_name, catalog, [&] {
        std::vector<std::pair<std::string, AlbumName>> keyed;
        // Folders and smart albums are left out. The lower-case key is made once per album here,
        // not again for each comparison of the sort.
        for (const auto& [id, album] : catalog.albums())
            if (!album.folder && !album.smart) keyed.push_back({base::ascii_lower(album.name), {id, album.name}});
        // Sorting by the lower-case key puts "apple" before "Zoo". Stability keeps names that
        // differ only in ASCII letter case in the order of the catalog's album map.
        std::ranges::stable_sort(keyed, {}, &std::pair<std::string, AlbumName>::first);
        std::vector<AlbumName> out;
        out.reserve(keyed.size());
        for (auto& [key, album] : keyed) out.push_back(std::move(album));
        return out;
    });
}

Caches::Shared<std::vector<catalog::query::Person>> Caches::people(const engine::Session& session) {
    const Catalog& catalog = session.library.catalog;
    auto filter = session.view_filter(session.library.view.source, session.library.view.filter);
    // The chosen person is taken out of the filter, so the list still offers the others, and
    // choosing another person neither changes the key nor recomputes the list.
    filter.person.reset();
    auto& entry = entries_->people;
    if (entry.value && entry.stamp == catalog.stamp() && entry.filter == filter) return entry.value;
    entry.value = std::make_shared<const std::vector<catalog::query::Person>>(views_->people_in(catalog, filter));
    // Moved only after people_in has read it; from here on it is the key for the next call.
    entry.filter = std::move(filter);
    entry.stamp = catalog.stamp();
    return entry.value;
}

// Three paths: same time key and same stamp return the stored counts; same key with a newer stamp
// updates the tally in place; a new key counts all albums afresh, because passing time can change
// what matches without any change to the catalog.
Caches::Shared<AlbumCounts> Caches::album_counts(const Catalog& catalog, std::string_view now) {
    // With no time-dependent album the key stays empty, so the passing of minutes alone does not
    // cause a recount.
    std::string key = any_album_depends_on_now(catalog) ? time_key(now) : std::string();
    // Smart albums with relative dates are counted at the caller's present.
    std::optional<catalog::rules::NowScope> present;
    // Stays alive to the end of the method, so both the update and the full count below run under
    // it.
    if (!key.empty()) present.emplace(std::string(now));
    auto& entry = entries_->albums;
    if (entry && entry->time_key == key) {
        if (entry->tally.seen() == catalog.stamp()) return entry->value;
        views_->tally_update(entry->tally, catalog);
    } else {
        entry = Entries::Albums{std::move(key), views_->tally_of(catalog), nullptr};
    }
    const auto& counts = entry->tally.counts();
    // A new map is built after every update, so counts handed out earlier do not change under
    // their holders.
    entry->value = std::make_shared<const AlbumCounts>(counts.begin(), counts.end());
    return entry->value;
}

// Time enters the hash only when the rules depend on it, and then by the minute. The language is
// part of it because the view holds translated reasons, which must be rebuilt after a switch of
// language. The flag before the edited album's id keeps "no album" apart from an album whose id is
// 0.
Caches::Shared<RulesView> Caches::rules_view(const Catalog& catalog, const catalog::rules::RuleSet& rules,
                                             std::optional<catalog::model::AlbumId> editing,
                                             std::optional<std::string_view> library_folder, std::string_view now) {
    const bool timed = rules.depends_on_now();
    const auto hash = KeyHash(catalog.stamp())
                          .text(zorva::json::to_text(rules))
                          .number(editing ? 1 : 0)
                          .number(editing ? editing->value : 0)
                          .maybe(library_folder)
                          .text(timed ? time_key(now) : std::string())
                          .text(i18n::language().code())
                          .done();
    return hashed(entries_->rules_view, hash, [&] {
        std::optional<catalog::rules::NowScope> present;
        // The hash knows only the minute, but the count uses the full time of the call that
        // missed; later calls in that minute get that same count.
        if (timed) present.emplace(std::string(now));
        return views_->rules_view(catalog, rules, editing, library_folder);
    });
}

Caches::Shared<std::vector<keywording::Chip>> Caches::keyword_chips(const Catalog& catalog, Ids ids) {
    return hashed(entries_->keyword_chips, KeyHash(catalog.stamp()).ids(ids).done(),
                  [&] { return views_->keyword_chips(catalog, ids); });
}

// The export choice selects a different computation over the same photos, so it has to be part of
// the hash.
Caches::Shared<std::vector<keywording::Chip>> Caches::keyword_names(const Catalog& catalog, Ids ids, bool will_export) {
    return hashed(entries_->keyword_names, KeyHash(catalog.stamp()).ids(ids).number(will_export ? 1 : 0).done(),
                  [&] { return views_->keyword_names(catalog, ids, will_export); });
}

Caches::Shared<std::vector<keywording::ChipGroup>> Caches::keyword_groups(const Catalog& catalog, Ids ids) {
    // A miss here asks for the chips through their own cache, so they are computed at most once
    // for both. The returned pointer keeps them alive until the grouping is done.
    return hashed(entries_->keyword_groups, KeyHash(catalog.stamp()).ids(ids).done(),
                  [&] { return views_->keyword_groups(*keyword_chips(catalog, ids)); });
}

// Only the number is kept, not the list of photos. A hit still hashes every id, so the cost of a
// call grows with the selection.
std::size_t Caches::distinct_photos(const Catalog& catalog, Ids ids) {
    return *hashed(entries_->distinct_photos, KeyHash(catalog.stamp()).ids(ids).done(),
                   [&] { return keywording::distinct(catalog, ids).size(); });
}

// Uses a default stamp instead of a catalog's, so the result depends on the ids and their order
// alone and can be compared across catalog changes.
std::uint64_t Caches::ids_hash(Ids ids) { return KeyHash(ViewStamp{}).ids(ids).done(); }

Caches::Shared<keywording::Ticks> Caches::keyword_ticks(const Catalog& catalog, Ids ids) {
    return hashed(entries_->keyword_ticks, KeyHash(catalog.stamp()).ids(ids).done(),
                  [&] { return views_->keyword_ticks(catalog, ids); });
}

Caches::Shared<std::vector<keywording::Offer>> Caches::completions(const Catalog& catalog,
                                                                   std::span<const std::string> keywords,
                                                                   std::string_view typed) {
    // The keywords carry their count, so the keyword "a" with "b" typed does not hash like the
    // keywords "a" and "b" with nothing typed.
    return hashed(entries_->completions, KeyHash(catalog.stamp()).texts(keywords).text(typed).done(),
                  [&] { return views_->completions(catalog, keywords, typed); });
}

Caches::Shared<std::vector<std::string>> Caches::suggestions(const Catalog& catalog,
                                                             std::span<const std::string> keywords,
                                                             std::string_view prefix, std::size_t limit) {
    return hashed(entries_->suggestions, KeyHash(catalog.stamp()).texts(keywords).text(prefix).number(limit).done(),
                  [&] { return views_->suggestions(catalog, keywords, prefix, limit); });
}

// The key must name everything the count depends on apart from the catalog, whose stamp is added
// here. There is one slot for all callers, so a different key replaces the previous count.
std::uint64_t Caches::dialog_count(const Catalog& catalog, std::string_view key,
                                   zorva::json::FunctionRef<std::uint64_t()> count) {
    auto& slot = entries_->dialog;
    const auto hash = KeyHash(catalog.stamp()).text(key).done();
    // The count runs before the slot is assigned, so if it throws, the slot keeps its former hash
    // and count.
    if (!slot.valid || slot.hash != hash) slot = {true, hash, count()};
    return slot.count;
}

}  // namespace zorva::ui
