#pragma once
// What an import by command and an import run batch by batch elsewhere share: the reading of
// the "library.import" parameters and the end of each committed batch.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::cmd::library {

struct ImportRequest {
    std::optional<catalog::model::AlbumId> album;
    std::optional<std::string> album_name;
    std::vector<std::string> paths;
    import::ImportOptions options;
};
// The parameters of "library.import"; the first key that fails ends the reading.
std::expected<ImportRequest, EngineError> import_params(const Session& s, const nlohmann::json& params);
// The report as JSON, its photos put into the album (made first from the name when only a
// name is given) and selected; its failed files the watched folder's scan handed out are
// handed out again (library/auto_import.h).
Outcome import_batch_done(Session& s, const import::ImportReport& report, std::optional<catalog::model::AlbumId> album,
                          std::optional<std::string> album_name);
// "Add 3 Photos", "Restore 1 Photo".
std::string import_undo_label(std::size_t imported, std::size_t restored);

}  // namespace zorva::engine::cmd::library
