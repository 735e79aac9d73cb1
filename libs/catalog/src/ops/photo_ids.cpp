/*
 * Calls a visitor with the photo ids an operation names, picking the fields to look at by the
 * alternative's type and descending into batches. Ids are passed on as they are met, so one may
 * come more than once.
 */
#include <concepts>
#include <type_traits>
#include <variant>

#include "zorva/catalog/ops/op.h"

namespace zorva::catalog::ops {

void Op::photo_ids(json::FunctionRef<void(PhotoId)> visit) const {
    std::visit(
        [&](const auto& alt) {
            using A = std::remove_cvref_t<decltype(alt)>;
            if constexpr (std::is_same_v<A, AddPhoto>) {
                visit(alt.photo->id);
            } else if constexpr (std::is_same_v<A, AddAlbum>) {
                for (PhotoId id : alt.album->photos) visit(id);
                // A cover that is also among the photos is visited twice: photos 3 and 5 with
                // cover 5 give 3, 5, 5.
                if (alt.album->cover) visit(*alt.album->cover);
            } else if constexpr (std::is_same_v<A, SetAlbumPhotos> || std::is_same_v<A, SetStack>) {
                for (PhotoId id : alt.photos) visit(id);
            } else if constexpr (std::is_same_v<A, SetAlbumCover>) {
                if (alt.cover) visit(*alt.cover);
            } else if constexpr (std::is_same_v<A, AddStack>) {
                for (PhotoId id : alt.stack.photos) visit(id);
            } else if constexpr (std::is_same_v<A, Batch>) {
                for (const Op& member : alt.ops) member.photo_ids(visit);
            } else if constexpr (requires { { alt.id } -> std::convertible_to<PhotoId>; }) {
                // Alternatives without an id that converts to PhotoId visit nothing.
                visit(alt.id);
            }
        },
        value);
}

}  // namespace zorva::catalog::ops
