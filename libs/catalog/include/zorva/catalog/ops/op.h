#pragma once
// One edit of the catalog: a tagged union of 36 alternatives in a fixed order, whose
// index is part of the stored form's meaning. Written as one compact JSON object, "op"
// first and then the fields in order; read with "op" at any position, unknown keys
// skipped and repeated keys refused.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/catalog/ops/alternatives.h"
#include "zorva/json/describe.h"
#include "zorva/json/function_ref.h"

namespace zorva::catalog::ops {

class Op;

// Member operations applied as one unit, in order.
struct Batch {
    std::vector<Op> ops;
    friend bool operator==(const Batch&, const Batch&);
};

class Op {
public:
    using Value = std::variant<AddPhoto, RemovePhoto, SetRating, SetFlag, SetLabel, SetDevelop, SetMeta, SetDeleted,
                               SetLocal, SetVersions, SetHistory, PushHistory, SetHistoryCursor, AddAlbum,
                               RemoveAlbum, RenameAlbum, MoveAlbum, SetAlbumOrder, SetAlbumPhotos, SetAlbumCover,
                               SetAlbumRules, AddStack, RemoveStack, SetStack, SetCaptured, SetAnalysis, SetFile,
                               Relink, SetContent, SetEmbeddedLens, SetAsShotWb, SetLabelName, SetBrowsed,
                               SetKeyword, SetFolderRecord, Batch>;

    // The "op" tags, by alternative index.
    static constexpr std::array<std::string_view, 36> TAGS = {
        "addPhoto",       "removePhoto",   "setRating",       "setFlag",        "setLabel",
        "setDevelop",     "setMeta",       "setDeleted",      "setLocal",       "setVersions",
        "setHistory",     "pushHistory",   "setHistoryCursor", "addAlbum",      "removeAlbum",
        "renameAlbum",    "moveAlbum",     "setAlbumOrder",   "setAlbumPhotos", "setAlbumCover",
        "setAlbumRules",  "addStack",      "removeStack",     "setStack",       "setCaptured",
        "setAnalysis",    "setFile",       "relink",          "setContent",     "setEmbeddedLens",
        "setAsShotWb",    "setLabelName",  "setBrowsed",      "setKeyword",     "setFolderRecord",
        "batch"};
    static_assert(std::variant_size_v<Value> == TAGS.size());

    // Batches nested deeper than this are refused on reading; the writer never makes them.
    static constexpr int MAX_BATCH_NESTING = 32;

    Op() = default;
    // Copying, moving, destroying and comparing visit all 36 alternatives: compiled once, in
    // the library, instead of in every unit that keeps operations.
    Op(const Op&);
    Op(Op&&) noexcept;
    Op& operator=(const Op&);
    Op& operator=(Op&&) noexcept;
    ~Op();
    template <class A>
        requires std::is_constructible_v<Value, A&&> && (!std::is_same_v<std::remove_cvref_t<A>, Op>)
    Op(A&& alternative) : value(std::forward<A>(alternative)) {}  // NOLINT: implicit by design

    std::size_t index() const { return value.index(); }
    std::string_view tag() const { return TAGS[value.index()]; }

    // Calls `visit` for each photo id the operation names, in order, repeats included,
    // descending into batches.
    void photo_ids(json::FunctionRef<void(model::PhotoId)> visit) const;

    friend bool operator==(const Op&, const Op&);

    Value value;
};

}  // namespace zorva::catalog::ops

namespace zorva::catalog {
using ops::Op;
}

template <>
struct zorva::json::Codec<zorva::catalog::ops::Op> {
    static void write(Writer& w, const catalog::ops::Op& v);
    static Result<void> read(Source& s, catalog::ops::Op& out);
};
