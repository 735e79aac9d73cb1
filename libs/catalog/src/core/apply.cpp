#include <type_traits>
#include <variant>

#include "core/access.h"
#include "core/live_index.h"
#include "model/text_pool.h"

namespace zorva::catalog {
namespace {

// What each photo operation changes, for the change log; none for operations that do
// not act on one photo's record.
template <class A>
constexpr std::optional<std::uint16_t> photo_aspects() {
    using namespace ops;
    if constexpr (std::is_same_v<A, SetRating>) return Aspects::RATING;
    else if constexpr (std::is_same_v<A, SetFlag>) return Aspects::FLAG;
    else if constexpr (std::is_same_v<A, SetLabel>) return Aspects::LABEL;
    else if constexpr (std::is_same_v<A, SetDevelop> || std::is_same_v<A, SetVersions> ||
                       std::is_same_v<A, SetHistory> || std::is_same_v<A, PushHistory> ||
                       std::is_same_v<A, SetHistoryCursor>)
        return Aspects::DEVELOP;
    else if constexpr (std::is_same_v<A, SetMeta>) return Aspects::META;
    else if constexpr (std::is_same_v<A, SetCaptured>) return Aspects::CAPTURED;
    else if constexpr (std::is_same_v<A, SetFile> || std::is_same_v<A, Relink>) return Aspects::FILE;
    else if constexpr (std::is_same_v<A, SetAnalysis>) return Aspects::ANALYSIS;
    else if constexpr (std::is_same_v<A, SetDeleted> || std::is_same_v<A, SetLocal> ||
                       std::is_same_v<A, SetContent> || std::is_same_v<A, SetEmbeddedLens> ||
                       std::is_same_v<A, SetAsShotWb>)
        return Aspects::ALL;
    else return std::nullopt;
}

}  // namespace

std::expected<ops::Op, CatalogError> Catalog::apply(ops::Op op) {
    if (changes_sync_ != op_count_) reset_change_log();
    take_up_index();
    auto inverse = apply_one(op);
    index_catch_up();
    if (texts_) texts_->trim();
    if (inverse) {
        op_count_ = next_counter();
        changes_sync_ = op_count_;
    }
    return inverse;
}

std::expected<ops::Op, CatalogError> Catalog::apply_one(ops::Op& op) {
    return std::visit(
        [this](auto& alt) -> Applied {
            using A = std::remove_cvref_t<decltype(alt)>;
            if constexpr (std::is_same_v<A, ops::AddPhoto>) {
                pending_aspects_ = Aspects{Aspects::ALL};
                record_change(alt.photo->id, pending_aspects_);
            } else if constexpr (std::is_same_v<A, ops::RemovePhoto>) {
                pending_aspects_ = Aspects{Aspects::ALL};
                record_change(alt.id, pending_aspects_);
            } else if constexpr (constexpr auto bits = photo_aspects<A>(); bits.has_value()) {
                pending_aspects_ = Aspects{*bits};
            } else if constexpr (!std::is_same_v<A, ops::Batch>) {
                raise_floor();
            }
            return CatalogAccess{*this}.on(alt);
        },
        op.value);
}

std::expected<model::Photo*, CatalogError> Catalog::photo_mut(PhotoId id) {
    record_change(id, pending_aspects_);
    auto it = photos_.find(id);
    if (it == photos_.end()) return std::unexpected(CatalogError::no_such_photo(id));
    indexes().photo_written();
    index_noted(id, it->second.get());
    // Records are made here, never const, so the only owner may write in place. Another owner
    // may be a copy on another thread (a background snapshot) that let go of the record just
    // now: the count alone, read relaxed, does not order that thread's reads before our write,
    // but taking a reference, an acquire-release step on the same count, does.
    const std::shared_ptr<const model::Photo> taken = it->second;
    if (taken.use_count() != 2) {
        it->second = std::make_shared<model::Photo>(*it->second);
        indexes().photo_replaced(id, it->second.get());
        index_repointed(id, it->second.get());
    }
    return const_cast<model::Photo*>(it->second.get());
}

}  // namespace zorva::catalog
