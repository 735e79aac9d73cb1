#pragma once
// Turning a prepared batch into catalog records on the session's thread: one undo step for
// all its new, adopted and restored photos; for a move, the library saved before any original
// is removed; and the report of what became of every file.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::import {

struct ImportJob;
struct Prepared;

// A file the library already holds.
struct Duplicate {
    std::string path;
    std::optional<catalog::model::PhotoId> existing;  // null when unknown
    std::string reason;                               // "path" or "content"
    bool existing_deleted = false;                    // written only when true

    nlohmann::json to_json() const;
};

// A file that now lies in its new place.
struct Moved {
    std::string from;
    std::string to;
    std::vector<std::string> sidecars;  // their new paths; left out when none

    nlohmann::json to_json() const;
};

// A file left where it was, and why.
struct Kept {
    std::string path;
    std::string reason;

    nlohmann::json to_json() const;
};

// Commits the prepared items as one undo step ("Add 3 Photos", "Restore 1 Photo"). A move's
// originals go only once the library is saved with the new paths; when saving fails every one
// stays and is reported as kept. A refused commit takes back every placement and reports
// nothing.
std::expected<ImportReport, EngineError> commit_prepared(Session& s, const ImportJob& job, std::string_view import_time,
                                                         Prepared prepared);

// A whole import in one call: the job, the paths expanded, prepared, the unused probes given
// back, then committed.
std::expected<ImportReport, EngineError> import_files(Session& s, std::span<const std::string> paths,
                                                      const ImportOptions& options);

}  // namespace zorva::engine::import
