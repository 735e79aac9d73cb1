/*
 * Builds batches of operations for keyword edits from a const catalog and returns them without
 * applying them. Rename, delete and merge work in two halves: rewrite_photos emits a SetMeta for
 * each photo whose keywords change, then the matching changes to the keyword list are appended.
 * Edit and move first resolve the typed path, check for a collision and then go through rename.
 * Purging and choosing the default parent touch only the list, by editing a copy and turning the
 * difference into operations. A refused request returns an error in place of a batch.
 */
#include "zorva/catalog/keywords/edits.h"

#include <unordered_set>

#include "catalog_walk.h"
#include "utf8_scan.h"
#include "zorva/catalog/keywords/list_ops.h"
#include "zorva/catalog/keywords/lookups.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/query/text.h"

namespace zorva::catalog::keywords {
namespace {

// The new keyword text, or none to drop the keyword.
using Transform = json::FunctionRef<std::optional<std::string>(const std::string&)>;

std::string in_quotes(std::string_view path) { return "\u201C" + std::string(path) + "\u201D"; }

CatalogError no_keyword(std::string_view typed) { return CatalogError::invalid("no keyword " + in_quotes(clean(typed))); }

// Searches both the stored list and the keywords found by walking the catalog, so a keyword that
// photos carry without a list entry can still be resolved.
std::optional<std::string> resolve(const Catalog& c, std::string_view typed) {
    return keyword_path(c.keyword_list(), catalog::detail::walk_of(c), typed);
}

// SetMeta carries a whole Meta, so the photo's current one is copied and just its keywords are
// replaced; starting from an empty Meta would lose the other fields.
ops::SetMeta set_keywords(const model::Photo& p, std::vector<std::string> keywords) {
    model::Meta meta = p.meta;
    meta.keywords = keywords;
    return ops::SetMeta{p.id, std::move(meta)};
}

// One setMeta per photo whose list the transform (then dedupe) changes.
void rewrite_photos(const Catalog& c, Transform transform, ops::Batch& out) {
    for (const auto& [id, p] : c.photos()) {
        std::vector<std::string> next;
        next.reserve(p->meta.keywords.size());
        for (const auto& k : p->meta.keywords)
            if (auto t = transform(k)) next.push_back(std::move(*t));
        // Runs after the transform because two keywords can become one: renaming a to b on a photo
        // with a and b gives b twice. The comparison below then skips photos that end up as they
        // were.
        dedupe(next);
        if (next != p->meta.keywords) out.ops.push_back(set_keywords(*p, std::move(next)));
    }
}

void append(ops::Batch& batch, std::vector<Op> more) {
    for (auto& op : more) batch.ops.push_back(std::move(op));
}

// Gives "a|b" for "a|b|c", and an empty string for a top-level keyword.
std::string parent_of(std::string_view path) {
    const auto bar = path.rfind('|');
    return bar == std::string_view::npos ? std::string() : std::string(path.substr(0, bar));
}

}  // namespace

// A new path that already exists is not refused here, so the two keywords merge; edit_keyword_ops
// and move_keyword_ops do that check before they call.
Built rename_keyword_ops(const Catalog& catalog, std::string_view from, std::string_view to) {
    const std::string old_path = clean(from);
    const std::string new_path = clean(to);
    if (old_path.empty() || new_path.empty()) return std::unexpected(CatalogError::invalid("keyword names can't be empty"));
    // is_under also holds for the path itself, so the same() test lets a mere change of spelling
    // through. Renaming a to a|b is refused, as the result would still lie under the old path.
    if (is_under(new_path, old_path) && !same(new_path, old_path))
        return std::unexpected(CatalogError::invalid("can't move a keyword below itself"));
    ops::Batch batch;
    rewrite_photos(
        catalog,
        [&](const std::string& k) -> std::optional<std::string> {
            // Keywords below the old path move along with it: renaming a|b to a|x turns a|b|c into
            // a|x|c.
            if (is_under(k, old_path)) return reparent(k, old_path, new_path);
            return k;
        },
        batch);
    const std::string sources[] = {old_path};
    append(batch, list_move_ops(catalog.keyword_list(), sources, new_path));
    return batch;
}

Built create_keyword_ops(const Catalog& catalog, std::string_view name, KeywordInfo info,
                         std::span<const PhotoId> photos) {
    const std::string c = clean(name);
    if (c.empty()) return std::unexpected(CatalogError::invalid("keyword names can't be empty"));
    if (resolve(catalog, c)) return std::unexpected(CatalogError::keyword_exists(c));
    std::string path;
    std::string prefix;
    // Looks up each typed prefix and takes the known spelling of its last level, so a new keyword
    // joins existing parents as they are written. If "animals" resolves to "Animals" and
    // "animals|owl" is unknown, path grows from "Animals" to "Animals|owl". prefix keeps the typed
    // spelling for the next lookup.
    for (auto level : split_levels(c)) {
        if (!prefix.empty()) prefix += '|';
        prefix += level;
        if (!path.empty()) path += '|';
        const auto known = resolve(catalog, prefix);
        path += known ? last_level(*known) : level;
    }
    ops::Batch batch;
    batch.ops.push_back(ops::SetKeyword{path, std::move(info)});
    for (auto id : photos) {
        const model::Photo* p = catalog.find_photo(id);
        // One unknown id fails the whole request, and the operations gathered so far are discarded
        // with the local batch.
        if (p == nullptr) return std::unexpected(CatalogError::no_such_photo(id));
        std::vector<std::string> keywords(p->meta.keywords);
        keywords.push_back(path);
        dedupe(keywords);
        batch.ops.push_back(set_keywords(*p, std::move(keywords)));
    }
    return batch;
}

// Changes the last level and the info of a keyword while its parent stays: "a|b" with the name "c"
// becomes "a|c". A move to another parent goes through move_keyword_ops.
Built edit_keyword_ops(const Catalog& catalog, std::string_view path, std::string_view name, const KeywordInfo& info) {
    const auto resolved = resolve(catalog, path);
    if (!resolved) return std::unexpected(no_keyword(path));
    const std::string_view leaf = catalog::detail::trim_white(name);
    // A bar in the name would add a level and so change the keyword's place in the tree.
    if (leaf.empty() || leaf.find('|') != std::string_view::npos)
        return std::unexpected(CatalogError::invalid("a keyword's name is one level, without \u201C|\u201D"));
    const std::string parent = parent_of(*resolved);
    const std::string new_path = parent.empty() ? std::string(leaf) : parent + "|" + std::string(leaf);
    ops::Batch batch;
    // Compares exactly, so a change of spelling alone counts as a move. The same() test below
    // exempts that case from the collision check, where the keyword would otherwise collide with
    // itself.
    const bool moved = new_path != *resolved;
    if (moved) {
        if (!same(new_path, *resolved) && resolve(catalog, new_path))
            return std::unexpected(CatalogError::keyword_exists(new_path));
        auto renamed = rename_keyword_ops(catalog, *resolved, new_path);
        if (!renamed) return renamed;
        batch = std::move(*renamed);
    }
    // Reads the info under the old path, because the catalog does not yet reflect the rename in
    // the batch. An unmoved keyword with equal info needs nothing more, and an unlisted one with
    // default info gets no list entry.
    if (const auto stored = keyword_info(catalog.keyword_list(), *resolved)) {
        if (*stored == info && !moved) return batch;
    } else if (info == KeywordInfo{}) {
        return batch;
    }
    // Comes after the rename operations, so that the given info is the last thing written for the
    // new path.
    batch.ops.push_back(ops::SetKeyword{new_path, info});
    return batch;
}

// No parent, or one that is empty after cleaning, moves the keyword to the top level. With merge
// set, it may land on a keyword that already exists.
Built move_keyword_ops(const Catalog& catalog, std::string_view path, std::optional<std::string_view> parent,
                       bool merge) {
    const auto resolved = resolve(catalog, path);
    if (!resolved) return std::unexpected(no_keyword(path));
    const std::string leaf(last_level(*resolved));
    std::string new_path = leaf;
    if (parent) {
        const std::string p = clean(*parent);
        if (!p.empty()) {
            if (is_under(p, *resolved)) return std::unexpected(CatalogError::invalid("can't move a keyword inside itself"));
            // A known parent contributes its resolved path, an unknown one the cleaned text:
            // moving a|b below c gives c|b even if c is not known yet.
            new_path = resolve(catalog, p).value_or(p) + "|" + leaf;
        }
    }
    if (same(new_path, *resolved)) return ops::Batch{};
    if (!merge && resolve(catalog, new_path)) return std::unexpected(CatalogError::keyword_exists(new_path));
    return rename_keyword_ops(catalog, *resolved, new_path);
}

// The keyword is cleaned but not resolved, so an unknown one is no error; it just matches nothing.
// Everything below the keyword goes with it, on the photos and in the list.
Built delete_keyword_ops(const Catalog& catalog, std::string_view keyword) {
    const std::string c = clean(keyword);
    if (c.empty()) return std::unexpected(CatalogError::invalid("empty keyword"));
    ops::Batch batch;
    rewrite_photos(
        catalog,
        [&](const std::string& k) -> std::optional<std::string> {
            if (is_under(k, c)) return std::nullopt;
            return k;
        },
        batch);
    KeywordList next = catalog.keyword_list();
    std::erase_if(next, [&](const auto& entry) { return is_under(entry.second.path, c); });
    append(batch, list_ops(catalog.keyword_list(), next));
    return batch;
}

Built merge_keywords_ops(const Catalog& catalog, std::span<const std::string> from, std::string_view into) {
    const std::string target = clean(into);
    std::vector<std::string> sources;
    for (const auto& f : from) {
        std::string s = clean(f);
        // The target is dropped from its own sources, so a request that names nothing else ends in
        // the error below.
        if (!s.empty() && !same(s, target)) sources.push_back(std::move(s));
    }
    if (target.empty() || sources.empty())
        return std::unexpected(CatalogError::invalid("merge needs keywords and a target"));
    // With source a and target a|b, the target itself would be under the path being replaced.
    for (const auto& s : sources)
        if (is_under(target, s)) return std::unexpected(CatalogError::invalid("can't merge a keyword into one below it"));
    ops::Batch batch;
    rewrite_photos(
        catalog,
        [&](const std::string& k) -> std::optional<std::string> {
            // Nested sources such as a and a|b both hold a|b|c; closest settles on one of them, so
            // a keyword is reparented once.
            if (auto source = closest(k, sources)) return reparent(k, *source, target);
            return k;
        },
        batch);
    append(batch, list_move_ops(catalog.keyword_list(), sources, target));
    return batch;
}

ops::Batch purge_unused_keywords_ops(const Catalog& catalog) {
    // A listed path is used when some keyword is under it: its folded form is one of the
    // folded keywords or a "|"-prefix of one.
    std::unordered_set<std::string> used;
    for (const auto& [id, p] : catalog.photos()) {
        // Keywords on photos that counted() rejects do not keep a list entry alive.
        if (!counted(*p)) continue;
        for (const auto& k : p->meta.keywords) {
            const std::string folded = query::fold_text(k);
            // For "a|b|c" the loop inserts "a" and "a|b", and the line after it the full text, so
            // a used keyword also keeps its listed parents.
            for (std::size_t bar = folded.find('|'); bar != std::string::npos; bar = folded.find('|', bar + 1))
                used.insert(folded.substr(0, bar));
            used.insert(folded);
        }
    }
    KeywordList next = catalog.keyword_list();
    std::erase_if(next, [&](const auto& entry) { return !used.contains(query::fold_text(entry.second.path)); });
    ops::Batch batch;
    append(batch, list_ops(catalog.keyword_list(), next));
    return batch;
}

Built set_default_parent_ops(const Catalog& catalog, std::optional<std::string_view> keyword) {
    std::optional<std::string> resolved;
    if (keyword) {
        resolved = resolve(catalog, *keyword);
        if (!resolved) return std::unexpected(no_keyword(*keyword));
    }
    KeywordList next = catalog.keyword_list();
    // Clearing the flag on all entries first leaves at most one default parent, and passing no
    // keyword leaves none.
    for (auto& [key, entry] : next) entry.info.new_keywords_inside = false;
    if (resolved) {
        // A keyword that is known but not listed gets an entry here to hold the flag; an existing
        // entry keeps its other info.
        auto [it, fresh] = next.try_emplace(key_of(*resolved), ListedKeyword{*resolved, KeywordInfo{}});
        it->second.info.new_keywords_inside = true;
    }
    ops::Batch batch;
    append(batch, list_ops(catalog.keyword_list(), next));
    return batch;
}

}  // namespace zorva::catalog::keywords
