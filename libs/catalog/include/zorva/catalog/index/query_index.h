#pragma once
// The catalog's query index: what the browser's filters and sorts ask of every photo, kept
// beside the records so that a query costs about what it returns plus the smallest set it
// starts from, not the whole library.
//
// - Text: for each photo, every byte and every run of three bytes of the folded form of each
//   text the free-text search looks in (file name, title, caption, camera, lens, location,
//   format, keywords), with the photos holding it. A word of one byte or three is answered by
//   one set; longer words by the sets of their runs, each candidate then checked; two-byte
//   words by their bytes' sets, checked.
// - Fields: the photos of each rating, flag, colour label, kind, place (in the trash, browsed
//   only, or neither), camera, format, ISO and keyword text.
// - Sort: the photos in each sort key's order but the random one, kept as they change.
//
// Sets are intersected smallest first. Conditions no set decides are tested on the
// candidates left, with the filter's own test, so the answer is the scan's, in the same order.
// It holds plain pointers to the catalog's records: the catalog tells it of every change.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zorva/catalog/model/ids.h"

namespace zorva::catalog::model {
struct Photo;
}  // namespace zorva::catalog::model

namespace zorva::catalog::query {
struct Filter;
struct Sort;
class CatalogContext;
}  // namespace zorva::catalog::query

namespace zorva::catalog::index {

class QueryIndex;

// The index of a stretch of records, made on any thread; the stretches joined in order make
// the whole index.
class IndexPart {
public:
    IndexPart();
    ~IndexPart();
    IndexPart(IndexPart&&) noexcept;
    IndexPart& operator=(IndexPart&&) noexcept;

    struct Data;

private:
    std::unique_ptr<Data> d_;
    friend class QueryIndex;
};

class QueryIndex {
public:
    QueryIndex();
    ~QueryIndex();
    QueryIndex(QueryIndex&&) noexcept;
    QueryIndex& operator=(QueryIndex&&) noexcept;

    // The index of these records, in ascending id order; they must outlive it or be
    // replaced through repoint(). The work is spread over the shared pool.
    static QueryIndex build(const std::vector<std::pair<model::PhotoId, const model::Photo*>>& photos);
    // The same in stretches: the part of the records that follow the stretches before (`first`
    // of them), in ascending id order; then the parts, in order, joined over all the records
    // (null when the parts do not make up the records). The records outlive the parts.
    static IndexPart part(std::span<const model::Photo* const> records, std::size_t first);
    static std::optional<QueryIndex> join(std::vector<IndexPart> parts,
                                          const std::vector<std::pair<model::PhotoId, const model::Photo*>>& photos);

    // A photo that came in, one that went (as it was indexed) and one that changed: `before`
    // holds what was indexed of it, `after` is the record now kept under its id.
    void add(const model::Photo& photo);
    void remove(const model::Photo& before);
    void update(const model::Photo& before, const model::Photo& after);
    // Several at once: each pair is (before, after), either null (added, removed). Cheaper than
    // one at a time when many photos change, since the orders are merged in one pass.
    void apply(const std::vector<std::pair<const model::Photo*, const model::Photo*>>& changes);
    // The record under the id was replaced by an equal copy.
    void repoint(model::PhotoId id, const model::Photo* record);

    // The photos of the filter, with the held ones that still pass `keep`, in the sort's
    // order; the same answers as the catalog's walk over every photo.
    std::vector<model::PhotoId> query(const query::Filter& filter, const query::Sort& sort,
                                      const query::CatalogContext& catalog,
                                      const std::unordered_set<model::PhotoId>& held,
                                      const query::Filter& keep) const;
    // The same in id order, with the records.
    std::vector<std::pair<model::PhotoId, const model::Photo*>> matching(
        const query::Filter& filter, const query::CatalogContext& catalog,
        const std::unordered_set<model::PhotoId>& held, const query::Filter& keep) const;
    std::size_t count(const query::Filter& filter, const query::CatalogContext& catalog) const;

    // The record kept under the id, or null.
    const model::Photo* find(model::PhotoId id) const;

    std::size_t size() const;
    // The bytes the index takes beyond the records.
    std::size_t memory_bytes() const;

    // Everything held, by photo id: each set under a name for its key, each order as ids,
    // each photo's searched text.
    // Two indexes of the same records hold the same contents however they were made.
    struct Contents {
        std::map<std::string, std::vector<std::uint64_t>> sets;
        std::vector<std::vector<std::uint64_t>> orders;
        std::map<std::uint64_t, std::string> texts;
        friend bool operator==(const Contents&, const Contents&) = default;
    };
    Contents contents() const;

    struct State;

private:
    std::unique_ptr<State> s_;
};

// The parts of a record the index reads, copied: what a change hands it as `before` when the
// record itself is written in place.
model::Photo indexed_part(const model::Photo& photo);

}  // namespace zorva::catalog::index
