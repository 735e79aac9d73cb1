#pragma once
// The catalog's query index as it is built and kept: a build running off the session's
// thread, the index once taken up, and what an operation being applied has changed.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "zorva/catalog/catalog.h"
#include "zorva/catalog/index/query_index.h"

namespace zorva::catalog::index {

struct IndexBuild {
    std::mutex mutex;
    // The catalog's state the build was made of; moved with the catalog's own stamp when only
    // the numbering changes.
    ViewStamp stamp;
    // The records as they were, in id order: held so that none changes under the build.
    std::vector<std::pair<PhotoId, PhotoPtr>> records;
    std::optional<QueryIndex> built;
};

struct LiveIndex {
    // Taken by a reader that takes up a finished build.
    std::mutex mutex;
    std::atomic<bool> live{false};
    std::optional<QueryIndex> index;
    std::shared_ptr<IndexBuild> build;
    // Where builds run; none: a build that cannot catch up is made again in place.
    Catalog::IndexBuildRunner runner;
    // What was indexed of each photo the operation being applied changed; none: it comes in.
    std::map<PhotoId, std::optional<model::Photo>> pending;
};

// The index made again from the records: through the runner when there is one (the catalog
// walks until it is taken up), else in place. Off the session's thread where it can be: at a
// large library a build there would hold the session for seconds.
inline void rebuild(Catalog& catalog, LiveIndex& h) {
    if (!h.runner) {
        catalog.build_query_index();
        return;
    }
    if (!h.runner(catalog.query_index_job())) h.build.reset();
}

}  // namespace zorva::catalog::index
