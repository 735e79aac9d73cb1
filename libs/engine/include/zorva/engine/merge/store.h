#pragma once
// A finished merge's file work, done on the merge's own thread: the DNG written beside the
// first source under the first free name, synced, and read back as its import prepares it.
// Only the catalog's part (the import's commit, the stack, the develop steps) is left for the
// session's thread (Merges::add).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "zorva/base/error.h"
#include "zorva/engine/import/job.h"
#include "zorva/engine/import/prepare.h"
#include "zorva/engine/merge/job.h"

namespace zorva::fsx {
struct FileCalls;
}

namespace zorva::engine::merge {

// A merge stored and ready to be added.
struct Stored {
    std::string path;
    std::uint64_t bytes = 0;
    MergeOutput output;  // its DNG let go
    import::ImportJob import;
    import::Prepared prepared;
};

// What the merge's thread needs, taken from the session when the merge starts; it touches
// no session.
struct Storing {
    import::ImportJob import;                                     // adds the file where it lies
    std::shared_ptr<const fsx::FileCalls> place;  // none: the system's

    std::expected<Stored, base::ErrorCause> store(const MergeJob& job, MergeOutput output) &&;
};

}  // namespace zorva::engine::merge
