// "photo.setMeta": the descriptive metadata of photos, all of them in one undo step.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::library {
namespace {

using Json = nlohmann::json;
using catalog::model::Meta;
namespace ops = catalog::ops;
namespace kw = catalog::keywords;

// Reads all the parameters once, then builds a full replacement Meta for each target and commits
// the lot as a single batch. Fields that were not given keep the photo's own values, because each
// Meta starts as a copy of the present one. Keyword lists go through edit_keywords, which works on
// a separate list per photo. Only after the commit succeeds are the given keywords noted as
// recent.
constexpr std::string_view SET_META = "photo.setMeta";

// Maps parameter keys to Meta members. A row added here is picked up by the loop in set_meta and
// by callers of meta_text_fields.
const MetaText META_TEXT_FIELDS[] = {
    {"title", &Meta::title},
    {"caption", &Meta::caption},
    {"copyright", &Meta::copyright},
    {"usageTerms", &Meta::usage_terms},
    {"copyrightUrl", &Meta::copyright_url},
    {"creator", &Meta::creator},
    {"location", &Meta::location},
    {"city", &Meta::city},
    {"state", &Meta::state},
    {"country", &Meta::country},
    {"altText", &Meta::alt_text},
    {"extendedDescription", &Meta::extended_description},
};

// The text elements of an array at the key; none when the key holds no array.
std::optional<std::vector<std::string>> keyword_texts(const Json& params, std::string_view key) {
    // No array and an empty array mean different things to edit_keywords: as "keywords", [] clears
    // the list, while an absent key leaves it alone. Elements that are not strings are dropped
    // without an error.
    const Json* value = param(params, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& element : *value)
        if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

bool holds_keyword(const std::vector<std::string>& list, std::string_view keyword) {
    for (const auto& k : list)
        if (kw::same(k, keyword)) return true;
    return false;
}

// An empty optional means that this edit was not asked for.
struct KeywordEdits {
    std::optional<std::vector<std::string>> replace, add, remove;
};

// The order is replace, add, remove, so a keyword both added and removed ends up absent. From [a,
// b], adding c and removing a leaves [b, c].
void edit_keywords(std::vector<std::string>& list, const KeywordEdits& edits) {
    if (edits.replace) {
        list.clear();
        for (const auto& text : *edits.replace) {
            auto cleaned = kw::clean(text);
            // Compared with the list as it grows, so repeats within the given texts are dropped as
            // well as those already present.
            if (!cleaned.empty() && !holds_keyword(list, cleaned)) list.push_back(std::move(cleaned));
        }
    }
    if (edits.add)
        for (const auto& text : *edits.add) {
            auto cleaned = kw::clean(text);
            if (!cleaned.empty() && !holds_keyword(list, cleaned)) list.push_back(std::move(cleaned));
        }
    if (edits.remove)
        for (const auto& text : *edits.remove) {
            const auto cleaned = kw::clean(text);
            // The stored keyword is cleaned for the comparison too, since a photo's list may hold
            // entries that did not pass through this function.
            std::erase_if(list, [&](const std::string& k) { return kw::same(kw::clean(k), cleaned); });
        }
}

}  // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const MetaText> meta_text_fields() { return META_TEXT_FIELDS; }

Outcome set_meta(Session& s, const Json& params) {
    auto targets = s.targets(params);
    if (!targets) return std::unexpected(std::move(targets.error()));
    auto gps = read_gps(params, SET_META);
    if (!gps) return std::unexpected(std::move(gps.error()));
    std::optional<catalog::model::CopyrightStatus> status;
    if (const auto text = str_param(params, "copyrightStatus")) {
        // Parsed before the loop over the photos, so an unknown status fails the command with
        // nothing committed.
        status = catalog::model::parse_copyright_status(*text);
        if (!status)
            return std::unexpected(
                bad(SET_META, fmt::format("copyrightStatus `{}`: unknown, copyrighted or publicDomain", *text)));
    }
    const KeywordEdits keywords{keyword_texts(params, "keywords"), keyword_texts(params, "addKeywords"),
                                keyword_texts(params, "removeKeywords")};

    ops::Batch batch;
    for (const PhotoId id : *targets) {
        const auto* photo = s.library.catalog.find_photo(id);
        // An id without a photo is passed over and not counted in "changed".
        if (!photo) continue;
        Meta meta = photo->meta;
        // Two levels of absence: without a value here the position is left alone, while a value
        // that holds no position clears it.
        if (*gps) {
            meta.gps.reset();
            if (const auto& position = (*gps)->position) {
                auto pair = catalog::model::finite_pair((*position)[0], (*position)[1], "gps");
                if (pair) meta.gps = *pair;
            }
        }
        if (status) meta.copyright_status = *status;
        for (const auto& [key, field] : META_TEXT_FIELDS)
            if (const auto text = str_param(params, key)) meta.*field = std::string(*text);
        std::vector<std::string> edited(meta.keywords);
        edit_keywords(edited, keywords);
        meta.keywords = edited;
        batch.ops.push_back(ops::SetMeta{id, std::move(meta)});
    }
    // Read before the batch is moved into the commit.
    const std::size_t changed = batch.ops.size();
    if (auto done = s.commit("Edit Info", std::move(batch)); !done) return std::unexpected(std::move(done.error()));
    if (changed > 0) {
        // Both added and replacing keywords are noted, the added ones first; removed ones are not.
        std::vector<std::string> noted = keywords.add.value_or(std::vector<std::string>{});
        if (keywords.replace) noted.insert(noted.end(), keywords.replace->begin(), keywords.replace->end());
        if (!noted.empty()) cmd::keywords::note_recent(s, noted);
    }
    return Json{{"changed", changed}};
}

}  // namespace zorva::engine::cmd::library
