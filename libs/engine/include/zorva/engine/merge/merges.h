#pragma once
// The session's merges: a job planned from the library's photos, and a stored merge imported
// in place, stacked on its sources and developed. Use it for one call,
// `Merges{session}.plan(...)`.

#include <expected>
#include <span>

#include <nlohmann/json.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"

namespace zorva::engine {

class Session;

namespace merge {
struct MergeJob;
struct MergeOptions;
struct MergeFlags;
struct MergeOutput;
struct Storing;
struct Stored;
}  // namespace merge

class Merges {
public:
    explicit Merges(Session& session) : session_(session) {}

    // The job of merging the photos in the given order: "no such photo", "{name} is a demo
    // photo; Photo Merge needs photo files", "select at least {n} photos to merge".
    std::expected<merge::MergeJob, EngineError> plan(const merge::MergeOptions& options, const merge::MergeFlags& flags,
                                                     std::span<const catalog::model::PhotoId> ids, bool preview) const;
    // Planned, run on this thread and finished.
    std::expected<nlohmann::json, EngineError> run_now(const merge::MergeOptions& options,
                                                       const merge::MergeFlags& flags,
                                                       std::span<const catalog::model::PhotoId> ids);
    // What a merge's own thread needs to store its DNG and ready its import (merge/store.h).
    std::expected<merge::Storing, EngineError> storing();
    // A stored merge imported in place, stacked on its sources, developed and cropped as the
    // flags and output ask; the report with "id", "path" and "bytes". A failure leaves what
    // was done before it.
    std::expected<nlohmann::json, EngineError> add(const merge::MergeJob& job, merge::Stored stored);
    // Stored and added, here and now.
    std::expected<nlohmann::json, EngineError> finish(const merge::MergeJob& job, merge::MergeOutput output);

private:
    Session& session_;
};

}  // namespace zorva::engine
