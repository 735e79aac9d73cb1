#pragma once
// The browser's filter: the conditions that choose which photos a view shows, and,
// kept with an album, the definition of a smart album. A plain value record; texts are
// held exactly as read (matching folds what it compares).
//
// JSON: one object, keys in declared order; "only" and "labels" are written only when
// not empty and "ruleSet" only when set; every other unset optional is written as null.
// Readers take every key as optional, skip unknown keys, refuse a repeated key, and also
// read the positional array form (at most 25 elements).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/catalog/query/prepared.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/json/describe.h"

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {

class CatalogContext;

// How a photo's rating is compared with the filter's `rating`.
enum class RatingOp : std::uint8_t { AtLeast, Exactly, AtMost };

constexpr auto json_enum(std::type_identity<RatingOp>) {
    return std::array{json::name(RatingOp::AtLeast, "atLeast"), json::name(RatingOp::Exactly, "exactly"),
                      json::name(RatingOp::AtMost, "atMost")};
}

struct Filter {
    std::string text;
    std::uint8_t rating = 0;  // 0 asks nothing
    RatingOp rating_op = RatingOp::AtLeast;
    std::optional<model::Flag> flag;
    std::optional<model::ColorLabel> label;
    std::vector<model::PhotoId> only;
    std::vector<model::ColorLabel> labels;
    std::optional<model::MediaKind> kind;
    std::optional<bool> edited;
    std::optional<model::AlbumId> album;
    bool deleted = false;
    std::optional<std::string> date;
    std::optional<std::string> library_folder;
    std::optional<std::string> keyword;
    std::optional<std::string> person;
    std::optional<std::string> camera;
    std::optional<std::string> lens;
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::string> imported;
    std::optional<std::string> imported_from;
    std::optional<std::string> merged;  // "hdr", "panorama", "hdrPanorama" or "any" select photos
    std::optional<std::string> folder;
    bool subfolders = false;
    std::optional<rules::RuleSet> rule_set;

    // Copies, moves and the destructor are defaulted in query/match.cpp: inline, every unit
    // that keeps a filter would compile them for each condition and the rule set.
    Filter() = default;
    Filter(const Filter&);
    Filter(Filter&&) noexcept;
    Filter& operator=(const Filter&);
    Filter& operator=(Filter&&) noexcept;
    ~Filter();

    // ---- matching (query/match.cpp) ----
    // What one query needs once: the library folder's key, the id set, the searched
    // words folded, and the present when the filter's answer depends on it (the fixed
    // present of a NowScope when one is living, else the system clock).
    Prepared prepare() const;
    // The same with the present given: "YYYY-MM-DDTHH:MM:SS".
    Prepared prepare(std::string now) const;
    // Whether the photo passes every condition, tested in a fixed order that stops at
    // the first failure. The catalog is read only by the album and rule-set conditions.
    bool matches_in(const model::Photo& photo, const CatalogContext& catalog, const Prepared& prepared) const;

    // ---- description (query/describe.cpp) ----
    // "rating ≥ 3, keyword travel", or "all photos".
    std::string describe_in(const CatalogContext& catalog) const;
    std::string describe_with(const CatalogContext& catalog) const { return describe_in(catalog); }
    // The filter's album, then the albums its rules name; repeats kept.
    std::vector<model::AlbumId> albums_tested() const;
    // Whether a rule compares dates with the present, so that the answer changes with time.
    bool depends_on_now() const;

    // Lists compare in order: the same ids in another order make another filter.
    friend bool operator==(const Filter&, const Filter&) = default;
};

namespace detail {
struct IsEmpty {
    template <class V>
    constexpr bool operator()(const V& v) const {
        return v.empty();
    }
};
}  // namespace detail

constexpr auto json_record(std::type_identity<Filter>) {
    using json::field;
    return json::record(
        "Filter", field("text", &Filter::text), field("rating", &Filter::rating),
        field("ratingOp", &Filter::rating_op), field("flag", &Filter::flag), field("label", &Filter::label),
        field("only", &Filter::only).omit_when(detail::IsEmpty{}),
        field("labels", &Filter::labels).omit_when(detail::IsEmpty{}), field("kind", &Filter::kind),
        field("edited", &Filter::edited), field("album", &Filter::album), field("deleted", &Filter::deleted),
        field("date", &Filter::date), field("libraryFolder", &Filter::library_folder),
        field("keyword", &Filter::keyword), field("person", &Filter::person), field("camera", &Filter::camera),
        field("lens", &Filter::lens), field("dateFrom", &Filter::date_from), field("dateTo", &Filter::date_to),
        field("imported", &Filter::imported), field("importedFrom", &Filter::imported_from),
        field("merged", &Filter::merged), field("folder", &Filter::folder), field("subfolders", &Filter::subfolders),
        field("ruleSet", &Filter::rule_set).omit_if_none());
}

}  // namespace zorva::catalog::query
