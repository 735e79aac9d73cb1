#pragma once
// A read catalog of the other program applied to the open library, after its originals went
// through the photo import: library photos updated or made (virtual copies from their
// masters), ratings, flags, labels, capture times, keywords, XMP metadata and develop
// settings carried over, collections as albums; all of it one committed batch, folded with
// the photo import's step into one undo step. Runs on the session's thread, no progress: the
// costly conversions can be worked out before (lightroom_ahead.h).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "zorva/engine/error.h"
#include "zorva/engine/import.h"
#include "zorva/engine/lightroom_ahead.h"
#include "zorva/engine/lightroom_index.h"
#include "zorva/json/boxed.h"

namespace zorva::engine {
class Session;
}

namespace zorva::engine::lightroom_catalog {

struct CatalogImport;

inline constexpr std::string_view APPLY_LABEL = "Import Lightroom Catalog";
// Names the develop change of each updated photo.
inline constexpr std::string_view DEVELOP_LABEL = "Lightroom catalog";

struct ApplyInput {
    import::ImportReport report;  // of the photo import's commit just before
    std::optional<std::filesystem::path> staged_archive;
    ImportIndex index;  // of earlier imports
    // Originals (backslashes as slashes) that were not handed to the photo import.
    std::set<std::string, std::less<>> unavailable;
    std::size_t undo_mark = 0;  // undo steps before the photo import's commit
    bool update_existing = false;  // develop settings of edited library photos are replaced too
    // Conversions worked out before, taken where the record has the shape they were made for.
    Ahead ahead;
};

struct AppliedImport {
    json::Boxed report;  // the JSON object, keys in byte order
    ImportIndex index;   // the updated index
};

// Applies `import` (taken over) to the session's library. A catalog that does not validate, a
// virtual copy whose master was not processed or is not in the library, and a failed commit
// change nothing.
std::expected<AppliedImport, EngineError> apply_prepared(Session& session, CatalogImport import, ApplyInput input);

}  // namespace zorva::engine::lightroom_catalog
