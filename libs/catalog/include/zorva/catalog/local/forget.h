#pragma once
// Local photos are records the program made for files it showed from browsed folders
// outside the library. Records nobody touched, in folders not browsed for a while, can be
// forgotten; this plans which, and makes the operations that do it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/error.h"
#include "zorva/catalog/library_view.h"
#include "zorva/catalog/model/album.h"
#include "zorva/catalog/ops/op.h"

namespace zorva::catalog::local {

// Removals are grouped this many to a batch.
inline constexpr std::size_t FORGET_BATCH = 2000;
// The untouched test runs on worker threads from this many photos, on at most MAX_WORKERS.
inline constexpr std::size_t PARALLEL_FROM = 256;
inline constexpr std::size_t MAX_WORKERS = 8;

struct ForgetPlan {
    std::vector<model::PhotoId> forget;  // ascending
    std::vector<std::string> stamp;      // folder keys to stamp with `now`, ascending
    std::vector<std::string> unstamp;    // folder keys whose stamp goes, ascending
    std::string now;
    std::uint64_t local = 0;  // local photos looked at
    std::uint64_t kept_recent = 0;
    std::uint64_t kept_touched = 0;
    std::uint64_t kept_in_use = 0;

    // Stamps, then removals in batches of FORGET_BATCH, then unstamps.
    std::vector<Op> ops() const;

    friend bool operator==(const ForgetPlan&, const ForgetPlan&) = default;
};

// Photos other records name: album photos and covers, stack photos, masters of copies.
std::unordered_set<model::PhotoId> referenced(PhotoWalk photos, const std::map<model::AlbumId, model::Album>& albums,
                                              const std::map<model::StackId, model::Stack>& stacks);

// The folder key of the folder that holds the photo's file, or none.
std::optional<std::string> folder_of(const model::Photo& photo);

// The stamp filed under the path's folder key, or none.
std::optional<std::string> last_browsed(const std::map<std::string, std::string>& browsed, std::string_view folder);

// Worker chunk sizes for testing `count` photos with the given parallelism: one chunk (the
// calling thread) below PARALLEL_FROM or without parallelism.
std::vector<std::size_t> untouched_chunks(std::size_t count, std::size_t parallelism);

// The ids of the photos Photo::untouched_local accepts, tested in parallel for long lists.
std::expected<std::unordered_set<model::PhotoId>, Error> untouched_of(std::span<const model::Photo* const> photos);
std::expected<std::unordered_set<model::PhotoId>, Error> untouched_of(std::span<const model::Photo* const> photos,
                                                                      std::size_t parallelism);

// The caller's own in-use test.
using Keep = json::FunctionRef<bool(const model::Photo&)>;

// Plans what to forget at `now`: untouched, unreferenced local photos whose folder's stamp
// is at least `days` days old (0: never). Fails only when a worker fails.
std::expected<ForgetPlan, Error> forget_local_plan(PhotoWalk photos, const std::unordered_set<model::PhotoId>& in_use,
                                                   const std::map<std::string, std::string>& browsed,
                                                   std::string_view now, std::uint32_t days, Keep keep);

// The given ids that may be forgotten now (existing, local, unreferenced, untouched), in
// the order given; stamps are not consulted.
std::expected<std::vector<model::PhotoId>, Error> forgettable_local(PhotoFind find,
                                                                    const std::unordered_set<model::PhotoId>& in_use,
                                                                    std::span<const model::PhotoId> ids);

// The same over a catalog: its albums, stacks and browse stamps.
std::unordered_set<model::PhotoId> referenced(const Catalog& catalog);
std::optional<std::string> last_browsed(const Catalog& catalog, std::string_view folder);
std::expected<ForgetPlan, Error> forget_local_plan(const Catalog& catalog, std::string_view now, std::uint32_t days,
                                                   Keep keep);
std::expected<std::vector<model::PhotoId>, Error> forgettable_local(const Catalog& catalog,
                                                                    std::span<const model::PhotoId> ids);

}  // namespace zorva::catalog::local
