// The keyword tree's commands: listing, suggesting and describing keywords, and the edits
// the catalog builds as one batch each, committed as one undo step.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "keyword_handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/keywords/edits.h"
#include "zorva/catalog/keywords/library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/json/json.h"

namespace zorva::engine::cmd::keywords {
namespace {

using Json = nlohmann::json;
namespace kw = catalog::keywords;
using catalog::CatalogError;
using kw::KeywordInfo;

// Used when `limit` is missing or not a whole number. A limit of 0 is a valid number and is passed
// on as 0.
constexpr std::size_t DEFAULT_SUGGESTIONS = 12;

// Decides which photos info includes in its count: deleted and local ones are left out.
bool counted(const catalog::model::Photo& photo) { return !photo.deleted && !photo.local; }

// The path the library keeps for a typed "keyword".
std::expected<std::string, EngineError> named_keyword(const Session& s, const Json& params, std::string_view id) {
    const auto typed = str_param(params, "keyword");
    if (!typed) return std::unexpected(bad(id, "missing `keyword`"));
    auto path = kw::keyword_path(s.library.catalog, *typed);
    if (!path) return std::unexpected(bad(id, fmt::format("no keyword \u201c{}\u201d", kw::clean(*typed))));
    return std::move(*path);
}

// The catalog's own words: an invalid request without its "invalid: " prefix.
std::string catalog_words(const CatalogError& e) {
    return e.reason() == CatalogError::Kind::Invalid ? e.detail() : e.message();
}

// The suffix lets each command add its own hint, but it appears only when the keyword exists
// already. Other errors keep the catalog's words alone.
EngineError refused(std::string_view id, const CatalogError& e, std::string_view suffix) {
    if (e.reason() == CatalogError::Kind::KeywordExists)
        return bad(id, fmt::format("there is a keyword \u201c{}\u201d already{}", e.detail(), suffix));
    return bad(id, catalog_words(e));
}

// Keys that are not given keep the value in `base`. create passes the defaults and edit passes the
// stored entry, so an edit changes only what was sent.
KeywordInfo info_from(const Json& params, KeywordInfo base) {
    if (param(params, "synonyms")) {
        // The list is replaced as a whole, not added to: an empty one removes all synonyms, and
        // entries of white space alone are dropped.
        base.synonyms.clear();
        for (const auto& synonym : strs(params, "synonyms")) {
            const auto trimmed = base::trim_white(synonym);
            if (!trimmed.empty()) base.synonyms.emplace_back(trimmed);
        }
    }
    // A value that is not a JSON boolean is ignored, so 0 does not switch a flag off.
    const auto flag = [&](std::string_view key, bool& value) {
        const Json* given = param(params, key);
        if (given && given->is_boolean()) value = given->get<bool>();
    };
    flag("includeOnExport", base.include_on_export);
    flag("exportContaining", base.export_containing);
    flag("exportSynonyms", base.export_synonyms);
    flag("person", base.person);
    return base;
}

// `changed` counts operations that set a photo's metadata, `listed` those that set an entry of the
// keyword list.
struct Counts {
    std::uint64_t changed = 0, listed = 0;
    bool any() const { return changed + listed > 0; }
    Json json() const { return Json{{"changed", changed}, {"listed", listed}}; }
};

// Counts operations, not distinct keywords: three SetMeta and one SetKeyword give changed 3 and
// listed 1. Operations of other kinds add to neither number.
Counts counts_of(const catalog::ops::Batch& batch) {
    Counts out;
    for (const auto& op : batch.ops) {
        if (std::holds_alternative<catalog::ops::SetMeta>(op.value)) ++out.changed;
        if (std::holds_alternative<catalog::ops::SetKeyword>(op.value)) ++out.listed;
    }
    return out;
}

// Commits the batch when it changes anything; its counts either way.
std::expected<Counts, EngineError> commit_counted(Session& s, std::string_view label, catalog::ops::Batch batch) {
    // Must come before the batch is moved into the commit. When both counts are zero nothing is
    // committed, so no empty undo step appears.
    const Counts counts = counts_of(batch);
    if (counts.any())
        if (auto done = s.commit(label, std::move(batch)); !done) return std::unexpected(std::move(done.error()));
    return counts;
}

// The browser filter's keyword, when at or below `from`, moves to `to`.
void filter_follows(Session& s, std::string_view from, std::string_view to) {
    auto& keyword = s.library.view.filter.keyword;
    // With the filter on "Animals|Cat|Tabby", a change from "Animals|Cat" to "Animals|Feline"
    // leaves it on "Animals|Feline|Tabby". Without this the filter would still name the old path.
    if (keyword && kw::is_under(*keyword, from)) keyword = kw::reparent(*keyword, from, to);
}

Outcome answered(std::expected<Counts, EngineError> counts) {
    if (!counts) return std::unexpected(std::move(counts.error()));
    return counts->json();
}

// The resolution of a typed parent, or its cleaned text when nothing is called that.
std::string parent_path(const Session& s, std::string_view typed) {
    // An unknown parent is no error here; whether it is acceptable is left to the catalog call
    // that builds the batch.
    auto path = kw::keyword_path(s.library.catalog, typed);
    return path ? std::move(*path) : kw::clean(typed);
}

// "A|B|C" gives "A|B", and a top-level "A" gives an empty view. The result points into the
// argument, which must outlive it.
std::string_view parent_of(std::string_view path) {
    const auto bar = path.rfind('|');
    return bar == std::string_view::npos ? std::string_view() : path.substr(0, bar);
}

}  // namespace

Outcome list_tree(Session& s, const Json&) { return zorva::json::to_value(kw::keyword_tree(s.library.catalog)); }

Outcome suggest(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    // Gathers the keywords of all targets as they stand, so one that several photos share appears
    // several times.
    std::vector<std::string> present;
    for (const auto id : *targets)
        if (const auto* photo = s.library.catalog.find_photo(id))
            present.insert(present.end(), photo->meta.keywords.begin(), photo->meta.keywords.end());
    const Json* limit_value = param(params, "limit");
    const auto limit = limit_value ? whole_count(*limit_value) : std::nullopt;
    const auto prefix = str_param(params, "prefix");
    return kw::keyword_suggestions(s.library.catalog, present, prefix.value_or(std::string_view()),
                                   limit.value_or(DEFAULT_SUGGESTIONS));
}

Outcome info(Session& s, const Json& params) {
    auto path = named_keyword(s, params, "keyword.info");
    if (!path) return std::unexpected(std::move(path.error()));
    // A keyword can be in use on photos without an entry in the list. It then answers with the
    // default settings and `listed` false.
    const auto listed = kw::keyword_info(s.library.catalog, *path);
    std::uint64_t count = 0;
    for (const auto& [id, photo] : s.library.catalog.photos()) {
        if (!counted(*photo)) continue;
        // Counts photos, not uses: one with both "Animals|Cat" and "Animals|Dog" adds a single one
        // to the count of "Animals".
        if (std::ranges::any_of(photo->meta.keywords, [&](const std::string& k) { return kw::is_under(k, *path); }))
            ++count;
    }
    Json out = zorva::json::to_value(listed.value_or(KeywordInfo{}));
    out["path"] = *path;
    out["listed"] = listed.has_value();
    out["count"] = count;
    // Makes sure the answer has a synonyms array even when the converted value leaves the key out.
    if (!out.contains("synonyms")) out["synonyms"] = Json::array();
    return out;
}

Outcome create(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.create";
    const auto name = str_param(params, "name");
    if (!name || kw::clean(*name).empty()) return std::unexpected(bad(ID, "missing `name`"));
    std::optional<std::string> parent;
    // Three cases: without the key the catalog's default parent applies, a string names the
    // parent, and a value of another type puts the keyword at the top level.
    if (const Json* given = param(params, "parent"); !given) {
        parent = kw::default_keyword_parent(s.library.catalog);
    } else if (given->is_string()) {
        parent = parent_path(s, given->get<std::string>());
    }
    const std::string path = parent ? kw::clean(*parent + "|" + kw::clean(*name)) : kw::clean(*name);

    std::vector<catalog::model::PhotoId> targets;
    // Targets are looked up only for a JSON true, and before the batch is built, so a failure here
    // creates nothing.
    if (const Json* add = param(params, "addToSelected"); add && add->is_boolean() && add->get<bool>()) {
        auto found = s.targets(params);
        if (!found) return std::unexpected(std::move(found.error()));
        targets = std::move(*found);
    }
    // The targets go into the same batch as the new keyword, so one undo takes back both.
    auto batch = kw::create_keyword_ops(s.library.catalog, path, info_from(params, KeywordInfo{}), targets);
    if (!batch) return std::unexpected(refused(ID, batch.error(), ""));
    if (auto done = s.commit("Create Keyword", std::move(*batch)); !done) return std::unexpected(std::move(done.error()));
    // Runs only after a successful commit, and only when the keyword was meant for photos: merely
    // creating one does not make it recent.
    if (!targets.empty()) note_recent(s, std::vector<std::string>{path});
    return Json{{"keyword", path}};
}

Outcome edit(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.edit";
    auto path = named_keyword(s, params, ID);
    if (!path) return std::unexpected(std::move(path.error()));
    const auto typed_name = str_param(params, "name");
    // Without `name` the keyword keeps its own last level, so the command can change just the
    // synonyms or flags.
    const std::string name(typed_name ? *typed_name : kw::last_level(*path));
    const auto base = kw::keyword_info(s.library.catalog, *path).value_or(KeywordInfo{});
    auto batch = kw::edit_keyword_ops(s.library.catalog, *path, name, info_from(params, base));
    if (!batch) return std::unexpected(refused(ID, batch.error(), " (to merge them, use keyword.merge)"));
    const auto parent = parent_of(*path);
    const auto trimmed = base::trim_white(name);
    // Works out the new path for the browser filter alone; the batch gets the name as typed.
    // "Animals|Cat" with the name " Feline " gives "Animals|Feline".
    const std::string renamed = parent.empty() ? std::string(trimmed) : fmt::format("{}|{}", parent, trimmed);
    auto counts = commit_counted(s, "Edit Keyword", std::move(*batch));
    // Only a successful commit moves the filter. The path is the handler's own string, so it still
    // holds the old path at this point.
    if (counts) filter_follows(s, *path, renamed);
    return answered(std::move(counts));
}

Outcome move(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.move";
    auto path = named_keyword(s, params, ID);
    if (!path) return std::unexpected(std::move(path.error()));
    const Json* parent = param(params, "parent");
    // A missing `parent` is refused, so a keyword goes to the top level only when the caller says
    // so and not because a key was forgotten.
    if (!parent || !(parent->is_string() || parent->is_null()))
        return std::unexpected(bad(ID, "`parent` is a keyword, or null for the top level"));
    const std::string last(kw::last_level(*path));
    std::optional<std::string> parent_text;
    std::string moved = last;
    if (parent->is_string()) {
        parent_text = parent->get<std::string>();
        // The resolved parent serves only to predict the new path for the filter; the catalog gets
        // the typed text. "Animals|Cat" moved to "Pets" gives "Pets|Cat", and with null it gives
        // "Cat".
        const auto resolved = parent_path(s, *parent_text);
        if (!resolved.empty()) moved = resolved + "|" + last;
    }
    const Json* merge_value = param(params, "merge");
    const bool merge = merge_value && merge_value->is_boolean() && merge_value->get<bool>();
    auto batch = kw::move_keyword_ops(s.library.catalog, *path,
                                      parent_text ? std::optional<std::string_view>(*parent_text) : std::nullopt, merge);
    if (!batch) return std::unexpected(refused(ID, batch.error(), ": moving would merge the two (merge: true)"));
    auto counts = commit_counted(s, "Move Keyword", std::move(*batch));
    if (counts) filter_follows(s, *path, moved);
    return answered(std::move(counts));
}

Outcome rename(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.rename";
    const auto from = str_param(params, "from");
    if (!from) return std::unexpected(bad(ID, "missing `from`"));
    const auto to = str_param(params, "to");
    if (!to) return std::unexpected(bad(ID, "missing `to`"));
    // Both paths go to the catalog as typed, without the lookup that edit and move do first. The
    // filter step below needs them cleaned to compare them with its own path.
    auto batch = kw::rename_keyword_ops(s.library.catalog, *from, *to);
    if (!batch) return std::unexpected(bad(ID, catalog_words(batch.error())));
    auto counts = commit_counted(s, "Rename Keyword", std::move(*batch));
    if (counts) filter_follows(s, kw::clean(*from), kw::clean(*to));
    return answered(std::move(counts));
}

Outcome remove(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.delete";
    const auto keyword = str_param(params, "keyword");
    if (!keyword) return std::unexpected(bad(ID, "missing `keyword`"));
    auto batch = kw::delete_keyword_ops(s.library.catalog, *keyword);
    if (!batch) return std::unexpected(bad(ID, catalog_words(batch.error())));
    auto counts = commit_counted(s, "Delete Keyword", std::move(*batch));
    auto& filtered = s.library.view.filter.keyword;
    // A deleted keyword has no new path to follow, so a filter at or below it is cleared instead
    // of moved.
    if (counts && filtered && kw::is_under(*filtered, kw::clean(*keyword))) filtered.reset();
    return answered(std::move(counts));
}

Outcome merge(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.merge";
    // Accepts one keyword or a list. A missing key gives an empty list, and the catalog call
    // decides what that means.
    const auto from = strs(params, "from");
    const auto into = str_param(params, "into");
    if (!into) return std::unexpected(bad(ID, "missing `into`"));
    auto batch = kw::merge_keywords_ops(s.library.catalog, from, *into);
    if (!batch) return std::unexpected(bad(ID, catalog_words(batch.error())));
    auto counts = commit_counted(s, "Merge Keywords", std::move(*batch));
    auto& filtered = s.library.view.filter.keyword;
    if (counts && filtered) {
        std::vector<std::string> cleaned;
        for (const auto& text : from) cleaned.push_back(kw::clean(text));
        // The filter can lie under one of several merged keywords, so the matching one is found
        // first. Merging "Cats" into "Animals|Cat" takes a filter on "Cats|Tabby" to
        // "Animals|Cat|Tabby"; with no match it stays as it is.
        if (const auto deepest = kw::closest(*filtered, cleaned))
            filtered = kw::reparent(*filtered, *deepest, kw::clean(*into));
    }
    return answered(std::move(counts));
}

Outcome purge_unused(Session& s, const Json&) {
    auto counts = commit_counted(s, "Purge Unused Keywords", kw::purge_unused_keywords_ops(s.library.catalog));
    if (!counts) return std::unexpected(std::move(counts.error()));
    // Reports only the operations on keyword entries, the `listed` count.
    return Json{{"purged", counts->listed}};
}

Outcome set_default_parent(Session& s, const Json& params) {
    constexpr std::string_view ID = "keyword.setDefaultParent";
    std::optional<std::string> path;
    // A missing or null `keyword` leaves the path empty, which asks the catalog for no default
    // parent. A given one must name a known keyword.
    if (const Json* given = param(params, "keyword"); given && !given->is_null()) {
        auto named = named_keyword(s, params, ID);
        if (!named) return std::unexpected(std::move(named.error()));
        path = std::move(*named);
    }
    auto batch = kw::set_default_parent_ops(s.library.catalog,
                                            path ? std::optional<std::string_view>(*path) : std::nullopt);
    if (!batch) return std::unexpected(bad(ID, catalog_words(batch.error())));
    auto counts = commit_counted(s, "Put New Keywords Inside", std::move(*batch));
    if (!counts) return std::unexpected(std::move(counts.error()));
    // Read back from the catalog after the commit, so the answer is the parent now in force, or
    // null when there is none.
    const auto now = kw::default_keyword_parent(s.library.catalog);
    return Json{{"keyword", now ? Json(*now) : Json(nullptr)}};
}

}  // namespace zorva::engine::cmd::keywords
