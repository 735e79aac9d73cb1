#pragma once
// The whole library in memory: photos, albums, stacks, custom colour-label names,
// browsed-folder stamps, the keyword list and folder records, with the counters that
// hand out ids. It changes only through `apply`, which answers with the operation that
// undoes the change, or refuses and changes nothing.
//
// Photo records are shared: a copy of the catalog (an import scan, the snapshot thread)
// shares them, and a change copies the record before writing, so no holder ever sees a
// record change under it.
//
// Every change is counted (`op_count`) and the photos each operation touched are kept in
// a bounded change log, so that views can catch up instead of rebuilding. A view stamps
// itself with `stamp()`; the stamp also names the catalog's generation, so a view made
// of one library is never answered from another.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zorva/catalog/catalog_error.h"
#include "zorva/catalog/core/aspects.h"
#include "zorva/catalog/folders/folder_record.h"
#include "zorva/catalog/index/indexes.h"
#include "zorva/catalog/keywords/listed_keyword.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/model/photo.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/catalog/query/sort.h"
#include "zorva/json/describe.h"
#include "zorva/json/function_ref.h"

namespace zorva::catalog::model {
class TextPool;
}

namespace zorva::catalog::index {
class QueryIndex;
struct LiveIndex;
}  // namespace zorva::catalog::index

namespace zorva::catalog {

using model::AlbumId;
using model::PhotoId;
using model::StackId;

using PhotoPtr = std::shared_ptr<const model::Photo>;

// Where a view stands: the catalog it was made from and that catalog's operation count.
struct ViewStamp {
    std::uint64_t generation = 0;
    std::uint64_t counter = 0;
    friend bool operator==(const ViewStamp&, const ViewStamp&) = default;
};

// One change-log entry: the counter the operation will have, the photo, what changed.
struct Change {
    std::uint64_t counter = 0;
    PhotoId photo;
    Aspects aspects;
    friend bool operator==(const Change&, const Change&) = default;
};

// The browser's ordering of two photos (less, equal, greater).
using PhotoOrder = json::FunctionRef<std::weak_ordering(const model::Photo&, const model::Photo&)>;

class Catalog {
public:
    static constexpr std::size_t CHANGE_LOG_LIMIT = 65536;
    static constexpr std::size_t HISTORY_LIMIT = 200;

    // The catalog of a new library: empty, every id counter at 1.
    Catalog();
    // Maps, counters and the change log are copied; photo records are shared; the
    // derived indexes of the copy start unbuilt.
    Catalog(const Catalog& other);
    Catalog& operator=(const Catalog& other);
    Catalog(Catalog&&) noexcept;
    Catalog& operator=(Catalog&&) noexcept;
    ~Catalog();

    // ---- state ----
    const std::map<PhotoId, PhotoPtr>& photos() const { return photos_; }
    const std::map<AlbumId, model::Album>& albums() const { return albums_; }
    const std::map<StackId, model::Stack>& stacks() const { return stacks_; }
    const std::map<model::ColorLabel, std::string>& label_names() const { return label_names_; }
    const std::map<std::string, std::string>& browsed() const { return browsed_; }
    const std::map<std::string, keywords::ListedKeyword>& keyword_list() const { return keyword_list_; }
    const std::map<std::string, folders::FolderRecord>& folder_records() const { return folder_records_; }
    std::uint64_t next_photo() const { return next_photo_; }
    std::uint64_t next_album() const { return next_album_; }
    std::uint64_t next_stack() const { return next_stack_; }

    // The shared record filed under the id, or null.
    PhotoPtr photo(PhotoId id) const;
    const model::Photo* find_photo(PhotoId id) const;
    // The keyword texts on photos neither deleted nor local, counted; built on first use
    // and kept until a photo changes.
    const keywords::UsedKeywords& used_keywords() const;
    // How many repeated texts the catalog holds for the records changed here (one each, however
    // many records share it): those no record or operation holds are let go of as it grows.
    std::size_t held_texts() const;

    // Take the next id from a counter (never 0; saturating at the largest value).
    PhotoId alloc_photo_id();
    AlbumId alloc_album_id();
    // Ids taken and left unused, handed back: the counter goes back to `from` when it still
    // stands at `to`, that is when nothing was taken after them.
    void give_back_photo_ids(std::uint64_t from, std::uint64_t to);
    void give_back_album_ids(std::uint64_t from, std::uint64_t to);
    StackId alloc_stack_id();

    std::optional<std::string> custom_label_name(model::ColorLabel label) const;
    // The custom name, else the built-in one ("Red").
    std::string label_name(model::ColorLabel label) const;
    // The label a typed name means; a custom name wins over a built-in one.
    std::optional<model::ColorLabel> label_from_name(std::string_view text) const;

    // ---- snapshot object ----
    // The compact JSON object of the persisted fields.
    std::string to_snapshot() const;
    static json::Result<Catalog> from_snapshot(std::string_view text);

    // ---- applying operations ----
    // Checks the operation, makes the change, counts it and returns the inverse. Every
    // change of the catalog's state goes through here (or `repair`), so that no two states
    // share a stamp.
    std::expected<ops::Op, CatalogError> apply(ops::Op op);

    // ---- counting and the change log ----
    std::uint64_t op_count() const { return op_count_; }
    // Numbers the changes from `count` on (the journal starts again at 0 once it has
    // replayed its log). The counter may go back, so the catalog takes a fresh generation:
    // a stamp made before never names the state after, and the log answers none of them.
    void set_op_count(std::uint64_t count);
    // Fresh for each new or read catalog and at each `set_op_count`, kept by copies.
    std::uint64_t generation() const { return generation_; }
    ViewStamp stamp() const { return {generation_, op_count_}; }

    // What changed since counter c, or none when the log cannot tell.
    std::optional<Aspects> aspects_since(std::uint64_t c) const;
    std::optional<std::vector<PhotoId>> touched_since(std::uint64_t c) const;
    // As above, also none when the stamp was made from another catalog.
    std::optional<Aspects> aspects_since(ViewStamp stamp) const;
    std::optional<std::vector<PhotoId>> touched_since(ViewStamp stamp) const;

    const std::deque<Change>& changes() const { return changes_; }

    // ---- photo queries ----
    // The photos that match the filter, in the order given; equal photos by id.
    std::vector<PhotoId> query(const query::Filter& filter, PhotoOrder order) const;
    // Also the held photos that match the keep filter (a photo the user is looking at
    // stays while it still fits).
    std::vector<PhotoId> query_keeping(const query::Filter& filter, PhotoOrder order,
                                       const std::unordered_set<PhotoId>& held, const query::Filter& keep) const;
    // The same with the browser's sort, ordered on keys taken once per photo (much faster
    // than a comparator on large results).
    std::vector<PhotoId> query(const query::Filter& filter, const query::Sort& sort) const;
    std::vector<PhotoId> query_keeping(const query::Filter& filter, const query::Sort& sort,
                                       const std::unordered_set<PhotoId>& held, const query::Filter& keep) const;
    std::size_t count(const query::Filter& filter) const;
    // A previous result of the same filter, order and keep filter brought up to date for
    // the touched photos (ascending, as touched_since gives them), without walking the
    // catalog: one pass over the list, however many photos changed.
    std::vector<PhotoId> follow(const std::vector<PhotoId>& previous, const std::vector<PhotoId>& touched,
                                const query::Filter& filter, PhotoOrder order,
                                const query::Filter* keep = nullptr) const;
    // The same with the browser's sort, whose compact keys order the photos that come in.
    std::vector<PhotoId> follow(const std::vector<PhotoId>& previous, const std::vector<PhotoId>& touched,
                                const query::Filter& filter, const query::Sort& sort,
                                const query::Filter* keep = nullptr) const;

    // ---- the query index ----
    // Until its index is ready the catalog answers queries by walking every photo; after, from
    // the index, with the same answers. It is kept current by every change and never rebuilt
    // by a query.
    // Builds it now, on this thread (the work spread over the shared pool).
    void build_query_index();
    // The work that builds the index of the photos as they are now, to run on any thread: the
    // catalog takes it up at its first query after the work ends, or at its next change (then
    // brought up to date with the changes made meanwhile). Drops the index it had. The work
    // answers what it built, for the log.
    struct IndexBuilt {
        std::size_t photos = 0;
        std::size_t bytes = 0;
    };
    std::move_only_function<IndexBuilt()> query_index_job();
    // Runs a build's work off the session's thread; false when it could not start.
    using IndexBuildRunner = std::function<bool(std::move_only_function<IndexBuilt()>)>;
    // Starts a build through `run`, and a fresh one through it whenever a finished build can
    // no longer be brought up to date (the catalog walks meanwhile). Without a runner such a
    // build is made again on the catalog's thread.
    void start_query_index(IndexBuildRunner run);
    bool query_index_ready() const;
    // The index once ready (its size, its memory, its contents), else null.
    const index::QueryIndex* query_index() const;

    // ---- repair and permanent deletion ----
    // Puts right what a damaged or hand-edited snapshot may hold (misfiled records,
    // broken stacks, albums in missing or looping folders, counters behind the ids in
    // use) and says what it changed, in order. Never deletes a photo or an album. A repair
    // that changed something counts as one change the log cannot follow.
    std::vector<std::string> repair();

    struct PermanentDeletion {
        ops::Op batch;                 // album edits, stack edits, then removals by ascending id
        std::vector<PhotoId> skipped;  // ids that name no photo, ascending
    };
    // The batch that removes the photos for good and takes them out of albums and
    // stacks. Changes nothing itself.
    PermanentDeletion delete_photos_permanently_ops(std::span<const PhotoId> ids) const;

    // ---- album membership (derived indexes) ----
    bool album_contains(AlbumId album, const model::Photo& photo) const;
    std::vector<AlbumId> albums_of(PhotoId photo) const;
    std::size_t album_count(AlbumId album) const;

    // ---- stacks ----
    const model::Stack* stack(StackId id) const;
    std::optional<StackId> stack_id_of(PhotoId photo) const;
    std::optional<std::pair<StackId, const model::Stack*>> stack_of(PhotoId photo) const;
    // Each stacked photo's stack and place in it (0: the top), made afresh.
    std::unordered_map<PhotoId, std::pair<StackId, std::size_t>> stack_index() const;
    // A sorted view in stack order: a stack stands where its first photo in the view
    // stands, with its photos in the view (only the first when collapsed).
    std::vector<PhotoId> arrange_stacks(const std::vector<PhotoId>& photos) const;

    // Stack builders: operations for the engine to apply as one undo step. Those that
    // may make a stack take its id from the counter when they build.
    std::optional<ops::Op> group_ops(PhotoId top, std::span<const PhotoId> photos, bool collapsed);
    // A merge result stacked (collapsed) on top of its sources.
    std::optional<ops::Op> stack_with_ops(PhotoId result, std::span<const PhotoId> sources);
    // Splits the photo's stack before the photo.
    std::optional<ops::Op> split_stack_ops(PhotoId photo);
    std::optional<ops::Op> set_top_ops(PhotoId photo) const;
    // Moves the photo by `offset` places within its stack, clamped to the ends.
    std::optional<ops::Op> move_in_stack_ops(PhotoId photo, std::int64_t offset) const;
    std::vector<ops::Op> ungroup_ops(std::span<const PhotoId> photos) const;
    std::vector<ops::Op> set_collapsed_ops(std::span<const StackId> stacks, bool collapsed) const;
    std::vector<ops::Op> remove_from_stacks_ops(std::span<const PhotoId> photos) const;

    // ---- albums ----
    const model::Album* album(AlbumId id) const;
    // The albums under a folder (none: the top level) in sibling order: folders first,
    // hand-set places next in their order, then by lower-cased name, then by id.
    std::vector<const model::Album*> album_children(std::optional<AlbumId> parent) const;
    std::unordered_map<std::optional<AlbumId>, std::vector<const model::Album*>> album_children_by_parent() const;
    bool album_children_are_ordered(std::optional<AlbumId> parent) const;
    std::optional<AlbumId> quick_collection() const;
    // Whether `target` is reached from `from` through the albums smart filters test.
    bool album_reaches(AlbumId from, AlbumId target) const;
    // With an album being edited: the problem when the filter's album term would make that
    // album include itself; none otherwise.
    std::optional<rules::Problem> album_filter_problem(const query::Filter& filter, std::optional<AlbumId> editing) const;
    // What is wrong with a smart album's filter and (upgraded) rules; empty for other albums.
    std::vector<rules::Problem> smart_album_problems(AlbumId id) const;

    // Equal persisted state: photo records by value; counters, logs and indexes aside.
    friend bool operator==(const Catalog& a, const Catalog& b);

private:
    friend struct CatalogAccess;
    friend struct json::Codec<Catalog>;

    // Records a change-log entry for the id, then the record for writing (copied first
    // when shared), or NoSuchPhoto.
    std::expected<model::Photo*, CatalogError> photo_mut(PhotoId id);
    std::uint64_t next_counter() const;
    void record_change(PhotoId id, Aspects aspects);
    void raise_floor();
    void reset_change_log();
    bool log_answers(std::uint64_t c) const;

    std::expected<ops::Op, CatalogError> apply_one(ops::Op& op);

    // The query index, when ready (taking up a finished build when nothing changed since).
    const index::QueryIndex* ready_index() const;
    // With exclusive access: takes up a finished build, brought up to date.
    void take_up_index();
    // A photo is about to change or go (its record as indexed), or came in (null).
    void index_noted(PhotoId id, const model::Photo* before);
    void index_repointed(PhotoId id, const model::Photo* record);
    // The noted photos told to the index, once an operation is applied.
    void index_catch_up();

    index::Indexes& indexes() const { return *indexes_; }
    // The photos of a query, in id order.
    std::vector<std::pair<PhotoId, const model::Photo*>> matching(const query::Filter& filter,
                                                                  const std::unordered_set<PhotoId>& held,
                                                                  const query::Filter& keep) const;

    std::map<PhotoId, PhotoPtr> photos_;
    std::map<AlbumId, model::Album> albums_;
    std::uint64_t next_photo_ = 1;
    std::uint64_t next_album_ = 1;
    std::map<StackId, model::Stack> stacks_;
    std::uint64_t next_stack_ = 1;
    std::map<model::ColorLabel, std::string> label_names_;
    std::map<std::string, std::string> browsed_;
    std::map<std::string, keywords::ListedKeyword> keyword_list_;
    std::map<std::string, folders::FolderRecord> folder_records_;

    std::uint64_t op_count_ = 0;
    std::uint64_t generation_ = 0;
    std::deque<Change> changes_;
    std::uint64_t changes_floor_ = 0;
    std::uint64_t changes_base_ = 0;
    std::uint64_t changes_sync_ = 0;
    Aspects pending_aspects_;

    std::unique_ptr<index::Indexes> indexes_;
    std::unique_ptr<index::LiveIndex> live_index_;
    // The repeated texts of the records added or changed here, each held once; a copy of the
    // catalog starts its own.
    std::unique_ptr<model::TextPool> texts_;
    model::TextPool& texts();
};

}  // namespace zorva::catalog

template <>
struct zorva::json::Codec<zorva::catalog::Catalog> {
    static void write(Writer& w, const catalog::Catalog& v);
    static Result<void> read(Source& s, catalog::Catalog& out);
};
