#pragma once
// Folders shown in place as Local photos (browsed, not added): browsing a folder, forgetting
// the Local records nobody needs any more, and adding Local photos to the library.

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json_fwd.hpp>

#include "zorva/catalog/model/ids.h"
#include "zorva/engine/cmd/spec.h"

namespace zorva::engine::cmd::browse {

// The photos the session holds: the selection, the active photo and the one active before
// it, the photo of an open interaction, the photos with a "before" state, and every photo
// an undo or redo step names.
std::unordered_set<catalog::model::PhotoId> held(const Session& s);
// `held` and the photos of the current view.
std::unordered_set<catalog::model::PhotoId> in_use(Session& s);

// Forgets the untouched Local records of files gone from the folder (its subfolders too when
// asked) that are not among `listed` and not on disk; the number forgotten.
std::size_t forget_gone(Session& s, std::string_view folder, bool subfolders, std::span<const std::string> listed);

// "library.browse": {failed, forgotten, new, path, photos, subfolders}.
Outcome browse_folder(Session& s, const nlohmann::json& params);
// "library.forgetLocal": the plan's counts with {dryRun, days}.
Outcome forget_local(Session& s, const nlohmann::json& params);
// "photo.addToLibrary": {added}.
Outcome add_to_library(Session& s, const nlohmann::json& params);

}  // namespace zorva::engine::cmd::browse
