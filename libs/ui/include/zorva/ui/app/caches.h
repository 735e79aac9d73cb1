#pragma once
// Values derived from the whole catalog, memoised for the panels drawn every frame, and the
// per-frame values of the work pumps kept beside them. UI thread only.
//
// Each operation keeps one entry and recomputes only when its key changes; it hands out a
// shared handle to an immutable value, which a caller may keep as long as it likes. Keys
// hold the catalog's stamp (its generation with its operation count), not the count alone:
// the count starts again for every library, so a library opened later must never meet the
// values of an earlier one at the same count.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zorva/catalog/dates/group_by.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/catalog/keywords/listed.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/query/people.h"
#include "zorva/catalog/rules/problem.h"
#include "zorva/json/function_ref.h"
#include "zorva/ui/panels/pickers/album_picker.h"
#include "zorva/ui/panels/keywording.h"

namespace zorva::engine {
class Session;
}
namespace zorva::catalog::rules {
struct RuleSet;
}

namespace zorva::ui {

class CatalogViews;

// The filter bar's Camera, Lens and Keyword choices.
struct FilterValues {
    std::vector<std::string> cameras, lenses, keywords;
    friend bool operator==(const FilterValues&, const FilterValues&) = default;
};

// Photos outside Recently Deleted and Local, its picks, and the deleted ones that are not Local.
struct Counts {
    std::uint64_t all = 0, picks = 0, deleted = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// Every parent (none: the top level) with its albums in display order.
using AlbumChildren = std::unordered_map<std::optional<catalog::model::AlbumId>, std::vector<catalog::model::Album>>;

// What the smart-album editor shows of the rules being edited.
struct RulesView {
    std::vector<catalog::rules::Problem> problems;
    std::vector<album_picker::AlbumEntry> albums;  // every album, with why it can't be picked
    std::uint64_t count = 0;                       // photos matching; 0 while there are problems
    friend bool operator==(const RulesView&, const RulesView&) = default;
};

// An album photos can be added to (neither a folder nor smart).
struct AlbumName {
    catalog::model::AlbumId id;
    std::string name;
    friend bool operator==(const AlbumName&, const AlbumName&) = default;
};

using AlbumCounts = std::map<catalog::model::AlbumId, std::uint64_t>;
using AlbumProblems = std::map<catalog::model::AlbumId, std::vector<catalog::rules::Problem>>;

// The minute of a civil date-time text ("YYYY-MM-DDTHH:MM"): its first 16 bytes, or the whole
// text when byte 16 is inside a character.
std::string time_key(std::string_view now);

class Caches {
public:
    // The computations over the real catalog.
    Caches();
    // Another set of computations (tests count their calls).
    explicit Caches(std::shared_ptr<const CatalogViews> views);
    Caches(Caches&&) noexcept;
    Caches& operator=(Caches&&) noexcept;
    ~Caches();

    template <class T>
    using Shared = std::shared_ptr<const T>;
    using Ids = std::span<const catalog::model::PhotoId>;

    // Kept while only edits outside their aspects happened (ratings, develop edits...).
    Shared<std::vector<catalog::dates::DateGroup>> date_groups(const catalog::Catalog& catalog);
    Shared<std::vector<catalog::folders::FolderNode>> folder_tree(const catalog::Catalog& catalog);
    Shared<std::vector<catalog::keywords::KeywordNode>> keyword_tree(const catalog::Catalog& catalog);
    Shared<std::vector<std::string>> person_names(const catalog::Catalog& catalog);
    Counts counts(const catalog::Catalog& catalog);

    // Recomputed after any operation.
    Shared<FilterValues> filter_values(const catalog::Catalog& catalog);
    Shared<AlbumProblems> smart_album_problems(const catalog::Catalog& catalog);
    Shared<AlbumChildren> album_children(const catalog::Catalog& catalog);
    // The albums photos can be added to, by lower-cased name byte by byte; equal names keep
    // the catalog's order.
    Shared<std::vector<AlbumName>> plain_albums_by_name(const catalog::Catalog& catalog);
    // The people of the view's photos, whichever person the view's filter names.
    Shared<std::vector<catalog::query::Person>> people(const engine::Session& session);
    // `now` is the session clock's date-time text; it counts only while a smart album's rules
    // depend on the present, and then only to the minute.
    Shared<AlbumCounts> album_counts(const catalog::Catalog& catalog, std::string_view now);
    // `library_folder` restricts the count; the albums' reasons are in the UI language.
    Shared<RulesView> rules_view(const catalog::Catalog& catalog, const catalog::rules::RuleSet& rules,
                                 std::optional<catalog::model::AlbumId> editing,
                                 std::optional<std::string_view> library_folder, std::string_view now);
    Shared<std::vector<keywording::Chip>> keyword_chips(const catalog::Catalog& catalog, Ids ids);
    Shared<std::vector<keywording::Chip>> keyword_names(const catalog::Catalog& catalog, Ids ids, bool will_export);
    Shared<std::vector<keywording::ChipGroup>> keyword_groups(const catalog::Catalog& catalog, Ids ids);
    Shared<keywording::Ticks> keyword_ticks(const catalog::Catalog& catalog, Ids ids);
    // How many distinct existing photos the ids name.
    std::size_t distinct_photos(const catalog::Catalog& catalog, Ids ids);
    // The hash of an id list the keyword entries are keyed on, without the catalog's stamp.
    static std::uint64_t ids_hash(Ids ids);
    Shared<std::vector<keywording::Offer>> completions(const catalog::Catalog& catalog,
                                                       std::span<const std::string> keywords, std::string_view typed);
    Shared<std::vector<std::string>> suggestions(const catalog::Catalog& catalog, std::span<const std::string> keywords,
                                                 std::string_view prefix, std::size_t limit);
    // One slot shared by the dialogs that count photos: `count` runs when the catalog or the
    // key differs from the slot's.
    std::uint64_t dialog_count(const catalog::Catalog& catalog, std::string_view key,
                               zorva::json::FunctionRef<std::uint64_t()> count);

    // The focus-scan pump does nothing before this time (seconds of the input clock).
    double focus_scan_due = 0;
    // The last pointer activity and the last scroll (seconds of the input clock).
    double last_pointer = -1e9, last_scroll = -1e9;

private:
    struct Entries;
    std::shared_ptr<const CatalogViews> views_;
    std::unique_ptr<Entries> entries_;
};

}  // namespace zorva::ui
