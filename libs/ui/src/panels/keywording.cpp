// The keywording views. Each list is one pass over the photos' keywords: a small set per
// photo so a keyword counts once per photo, and one hash map sorted at the end.

#include "zorva/ui/panels/keywording.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/model/photo.h"

namespace zorva::ui::keywording {
namespace {

namespace kw = catalog::keywords;

// The distinct keys of one photo's texts with the text each came from, first occurrence
// first. Photos carry few keywords, so a scan beats a hash set until the list grows.
class PhotoKeys {
public:
    // `most` has to be at least the number of distinct keys offered before the next reset. `many_`
    // is emptied as well, since its views point into the keys just cleared.
    void reset(std::size_t most) {
        keys_.clear();
        keys_.reserve(most);  // no reallocation: the set's views stay valid
        many_.clear();
    }
    // The key is owned here, but `text` is kept as a view, so the caller has to keep the text it
    // came from in place until keys() has been read.
    void offer(std::string key, std::string_view text) {
        if (keys_.size() < 32) {
            if (std::ranges::any_of(keys_, [&](const auto& k) { return k.first == key; })) return;
        } else {
            // Filled on the first offer after 32 keys are held, and kept up to date by the insert
            // below from then on. A photo with fewer keywords does not touch the set.
            if (many_.empty())
                for (const auto& k : keys_) many_.insert(k.first);
            if (many_.contains(key)) return;
        }
        keys_.emplace_back(std::move(key), text);
        // Taken from the stored key, not from `key`, which has been moved from; the view has to
        // point at the string that stays.
        if (!many_.empty()) many_.insert(keys_.back().first);
    }
    // Not const, so callers can move the keys out. After that the set's views no longer match, and
    // reset() has to come before the next offer.
    std::vector<std::pair<std::string, std::string_view>>& keys() { return keys_; }

private:
    std::vector<std::pair<std::string, std::string_view>> keys_;
    std::unordered_set<std::string_view> many_;
};

struct Tally {
    std::string shown;  // the first form met
    std::size_t count = 0;
};

// Counts keyed by lower-cased text, the first form met kept for display.
class NameCounts {
public:
    // Adds one to the key's count, so a caller that wants photos counted must call it once per
    // photo and key.
    void add(std::string key, std::string_view text) {
        auto [it, fresh] = map_.try_emplace(std::move(key));
        if (fresh) it->second.shown = std::string(text);
        ++it->second.count;
    }
    // In ascending key order; `name(key, shown)` gives a chip's name.
    template <class Name>
    std::vector<Chip> chips(std::size_t total, Name&& name) const {
        // Sorts pointers to the entries instead of copying their strings. The map is not changed
        // while they are in use.
        std::vector<const std::pair<const std::string, Tally>*> order;
        order.reserve(map_.size());
        for (const auto& entry : map_) order.push_back(&entry);
        std::ranges::sort(order, [](const auto* a, const auto* b) { return a->first < b->first; });
        std::vector<Chip> out;
        out.reserve(order.size());
        // `total` is the same for every chip: the number of photos looked at, against which each
        // count is read.
        for (const auto* entry : order) out.push_back({name(entry->first, entry->second.shown), entry->second.count, total});
        return out;
    }
    std::vector<Chip> chips(std::size_t total) const {
        return chips(total, [](const std::string&, const std::string& shown) { return shown; });
    }

private:
    std::unordered_map<std::string, Tally> map_;
};

// Calls `each(key, path)` once per photo for every clean keyword path it carries.
template <class Each>
void each_clean_path(std::span<const catalog::model::Photo* const> photos, Each&& each) {
    PhotoKeys seen;
    std::vector<std::string> paths;
    for (const auto* photo : photos) {
        const auto& entries = photo->meta.keywords;
        // Each entry gives at most one key, so the number of entries is a sufficient bound for the
        // reserve.
        seen.reset(entries.size());
        paths.clear();
        paths.reserve(entries.size());  // the keys' views point into these
        for (const auto& entry : entries) {
            std::string path = kw::clean(entry);
            if (path.empty()) continue;
            paths.push_back(std::move(path));
            // The view is taken from the string inside `paths`, after the move; the local `path`
            // is empty or unspecified by then.
            seen.offer(kw::key_of(paths.back()), paths.back());
        }
        // The key is handed over for good, but the path is a view that lasts until the next photo
        // clears `paths`. A callback that keeps it has to copy it, as NameCounts::add does.
        for (auto& [key, path] : seen.keys()) each(std::move(key), path);
    }
}

// A synonym of a listed keyword names that keyword: typing it must not create another one.
bool names_synonym(const catalog::Catalog& catalog, std::string_view cleaned) {
    // Walks every synonym of the whole list, cleaning each before comparing; `cleaned` has to be
    // clean already. It is called after has_keyword fails, so an existing keyword skips the walk.
    for (const auto& [key, entry] : catalog.keyword_list())
        for (const auto& synonym : entry.info.synonyms)
            if (kw::same(kw::clean(synonym), cleaned)) return true;
    return false;
}

}  // namespace

// Keeps the order of the first occurrences. The pointers lead into the catalog and own nothing, so
// they must not be held across a change to its photos.
std::vector<const catalog::model::Photo*> distinct(const catalog::Catalog& catalog,
                                                   std::span<const catalog::model::PhotoId> ids) {
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(ids.size());
    std::vector<const catalog::model::Photo*> out;
    out.reserve(ids.size());
    for (const auto id : ids) {
        // Repeats are dropped before the lookup; ids without a photo are left out, so the size of
        // the result is the total that counts are measured against.
        if (!seen.insert(id.value).second) continue;
        if (const auto* photo = catalog.find_photo(id)) out.push_back(photo);
    }
    return out;
}

Ticks Ticks::of(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids) {
    const auto photos = distinct(catalog, ids);
    Ticks out;
    out.photos = photos.size();
    // Keeps no spelling, just a count per lower-cased key, unlike chips().
    each_clean_path(photos, [&](std::string key, std::string_view) { ++out.counts[std::move(key)]; });
    return out;
}

std::vector<Chip> chips(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids) {
    const auto photos = distinct(catalog, ids);
    NameCounts counts;
    each_clean_path(photos, [&](std::string key, std::string_view path) { counts.add(std::move(key), path); });
    // The list is keyed by the lower-cased clean path: the chip's own key.
    const auto& list = catalog.keyword_list();
    return counts.chips(photos.size(), [&](const std::string& key, const std::string& shown) {
        // A keyword found in the catalog's list is shown with the list's spelling, whatever form
        // the photos carry; otherwise the first form met is shown.
        const auto it = list.find(key);
        return it == list.end() ? shown : it->second.path;
    });
}

// Counts every level of each path as a name of its own. A photo with "Places|Rome" and
// "Places|Oslo" offers four levels and counts three: Places, Rome and Oslo, once each.
std::vector<Chip> with_containing(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids) {
    const auto photos = distinct(catalog, ids);
    NameCounts counts;
    PhotoKeys seen;
    std::vector<std::string> paths;
    for (const auto* photo : photos) {
        const auto& entries = photo->meta.keywords;
        paths.clear();
        paths.reserve(entries.size());
        std::size_t levels = 0;
        for (const auto& entry : entries) {
            paths.push_back(kw::clean(entry));
            // The total over all paths is needed before the first offer, because reset() reserves
            // for it. That is why cleaning and splitting are two separate loops.
            levels += kw::level_count(paths.back());
        }
        seen.reset(levels);
        for (const auto& path : paths)
            for (const auto level : kw::split_levels(path))
                if (!level.empty()) seen.offer(kw::key_of(level), level);
        for (auto& [key, level] : seen.keys()) counts.add(std::move(key), level);
    }
    return counts.chips(photos.size());
}

std::vector<Chip> will_export(const catalog::Catalog& catalog, std::span<const catalog::model::PhotoId> ids) {
    const auto photos = distinct(catalog, ids);
    NameCounts counts;
    for (const auto* photo : photos)
        for (auto& name : kw::export_keywords(catalog, photo->meta.keywords).flat) {
            std::string key = kw::key_of(name);
            counts.add(std::move(key), name);
        }
    return counts.chips(photos.size());
}

std::vector<ChipGroup> grouped(std::span<const Chip> chips) {
    // Lower-casing a whole path equals lower-casing each level: "|" is neither cased nor
    // case-ignorable, so ancestors are cut from the lowered path at its bars.
    struct Cut {
        std::string lower;
        std::vector<std::size_t> bars;  // positions of "|" in the name (same in `lower`)
        std::vector<std::size_t> lower_bars;
    };
    // `shared` keys are views into the `lower` strings held here, so `cuts` must not change once
    // the counting loop below has started.
    std::vector<Cut> cuts;
    cuts.reserve(chips.size());
    std::unordered_map<std::string_view, std::size_t> shared;
    for (const auto& chip : chips) {
        // Both bar lists are kept because lower-casing can change a text's length in bytes: the
        // same bar may sit at different positions in the two strings, though it has the same
        // index.
        Cut cut{kw::key_of(chip.name), {}, {}};
        for (std::size_t i = chip.name.find('|'); i != std::string::npos; i = chip.name.find('|', i + 1))
            cut.bars.push_back(i);
        for (std::size_t i = cut.lower.find('|'); i != std::string::npos; i = cut.lower.find('|', i + 1))
            cut.lower_bars.push_back(i);
        cuts.push_back(std::move(cut));
    }
    for (const auto& cut : cuts) {
        // Distinct prefixes of one path never repeat, so each ancestor counts the chip once.
        for (const auto bar : cut.lower_bars) ++shared[std::string_view(cut.lower).substr(0, bar)];
    }
    std::unordered_map<std::string, std::size_t> index;  // group key -> position in `groups`
    std::vector<std::pair<std::string, ChipGroup>> groups;
    for (std::size_t c = 0; c < chips.size(); ++c) {
        const auto& chip = chips[c];
        const auto& cut = cuts[c];
        std::size_t depth = 0;
        // Goes from the deepest ancestor upward and stops at the first one shared by two chips or
        // more. With "A|B|x", "A|B|y" and "A|z", x and y go under "A|B", and z goes under "A",
        // which counts three. A chip with no shared ancestor stays at depth 0.
        for (std::size_t i = cut.lower_bars.size(); i > 0; --i) {
            const auto it = shared.find(std::string_view(cut.lower).substr(0, cut.lower_bars[i - 1]));
            if (it != shared.end() && it->second >= 2) {
                depth = i;
                break;
            }
        }
        std::string parent, label = chip.name, key;
        if (depth > 0) {
            const std::size_t bar = cut.bars[depth - 1];
            parent = chip.name.substr(0, bar);
            label = chip.name.substr(bar + 1);
            key = cut.lower.substr(0, cut.lower_bars[depth - 1]);
            // Puts subgroups right after their parent group. With "|", which sorts after the
            // letters, "ab" would come between "a" and "a|b"; with the low byte the order is "a",
            // "a|b", "ab".
            std::ranges::replace(key, '|', '\x01');
        }
        // `key` is copied into the index and moved into the group afterwards. Chips at depth 0
        // share the empty key, which makes one group without a parent.
        auto [it, fresh] = index.try_emplace(key, groups.size());
        if (fresh) groups.push_back({std::move(key), ChipGroup{std::move(parent), {}}});
        // Members keep the order of `chips`, so sorted input gives sorted groups; only the groups
        // themselves are sorted below.
        groups[it->second].second.members.emplace_back(std::move(label), chip);
    }
    // Group keys are unique, so the order is fully determined. The empty key comes first, putting
    // the untitled chips on top.
    std::ranges::sort(groups, [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ChipGroup> out;
    out.reserve(groups.size());
    for (auto& [key, group] : groups) out.push_back(std::move(group));
    return out;
}

// Existing keywords first, then at most one to create, which is last. Text that cleans to nothing
// gives no offers at all.
std::vector<Offer> offers(const catalog::Catalog& catalog, std::span<const std::string> current, std::string_view typed) {
    const std::string cleaned = kw::clean(typed);
    if (cleaned.empty()) return {};
    std::vector<Offer> out;
    std::unordered_set<std::string> keys;
    // Asks for up to 8 suggestions and keeps the first of those that share a key, so paths
    // differing in case alone do not show twice.
    for (auto& path : kw::keyword_suggestions(catalog, current, typed, 8))
        if (keys.insert(kw::key_of(path)).second) out.push_back({std::move(path), false});
    if (kw::has_keyword(catalog, cleaned) || names_synonym(catalog, cleaned)) return out;
    const auto parent = kw::default_keyword_parent(catalog);
    // A typed bar spells out the path, so the default parent is left out. With the default parent
    // "Places", typing "Rome" offers "Places|Rome", while "Trips|Rome" stays as it is.
    if (!parent || cleaned.find('|') != std::string::npos)
        out.push_back({cleaned, true});
    else
        out.push_back({*parent + "|" + cleaned, true});
    return out;
}

// Shortens each path to its last level unless two or more share that level, ignoring case.
// "Places|Paris" and "People|Paris" both show their whole path, as "Places › Paris" does, while a
// lone "Animals|Cat" shows "Cat".
std::vector<std::string> suggestion_names(std::span<const std::string> paths) {
    std::vector<std::string> leaves;
    leaves.reserve(paths.size());
    std::unordered_map<std::string_view, std::size_t> per_leaf;
    for (const auto& path : paths) leaves.push_back(kw::key_of(kw::last_level(path)));
    // Counted after all leaves are stored, because the map's keys are views into them.
    for (const auto& leaf : leaves) ++per_leaf[leaf];
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (per_leaf[leaves[i]] < 2) {
            out.emplace_back(kw::last_level(paths[i]));
            continue;
        }
        std::string shown;
        // Going byte by byte is sound in UTF-8: the byte of "|" does not occur inside a longer
        // character.
        for (const char ch : paths[i]) {
            if (ch == '|')
                shown += " \u203A ";
            else
                shown += ch;
        }
        out.push_back(std::move(shown));
    }
    return out;
}

// Gives the keywords finished by a comma. The text after the last comma is still being typed and
// is left out: "cat, dog, bi" yields the parts "cat" and " dog".
std::vector<std::string> typed_before(const catalog::Catalog& catalog, std::string_view text) {
    const auto last = text.rfind(',');
    if (last == std::string_view::npos) return {};
    std::vector<std::string> out;
    const std::string_view done = text.substr(0, last);
    std::size_t from = 0;
    while (true) {
        const auto comma = done.find(',', from);
        const auto part = done.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        // Parts are passed on with their surrounding spaces. Those that resolve to nothing, as
        // between two commas, are skipped.
        if (auto path = kw::typed_keyword(catalog, part); !path.empty()) out.push_back(std::move(path));
        // Tested after the part is handled, so the last one, which has no comma behind it in
        // `done`, is still included.
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return out;
}

}  // namespace zorva::ui::keywording
