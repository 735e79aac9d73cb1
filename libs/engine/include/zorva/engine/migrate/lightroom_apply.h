#pragma once
// A read catalog of the other program applied to the open library, after its originals went
// through the photo import: library photos updated or made (virtual copies from their
// masters), ratings, flags, labels, capture times, keywords, XMP metadata and develop
// settings carried over, collections as albums; folded with the photo import's step into one
// undo step. `apply_prepared` does it all at once on the session's thread; `BatchedApply`
// works the changes out on another thread, some photos at a time, each batch committed on the
// session's thread as it arrives, so that the library's thread never waits for the whole
// catalog. The costly conversions can be worked out before (lightroom_ahead.h).

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/error.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/migrate/lightroom_ahead.h"
#include "zorva/engine/migrate/lightroom_develop.h"
#include "zorva/engine/migrate/lightroom_index.h"
#include "zorva/json/boxed.h"

namespace zorva::catalog {
class Catalog;
}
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

// Applies `import` (taken over) to the session's library as one batch. A catalog that does not
// validate, a virtual copy whose master was not processed or is not in the library, and a
// failed commit change nothing.
std::expected<AppliedImport, EngineError> apply_prepared(Session& session, CatalogImport import, ApplyInput input);

// What some catalog photos change in the library (the albums come with the last photos), and
// what the report and the index gain once it is committed.
struct ApplyBatch {
    std::vector<catalog::Op> ops;
    std::size_t photos = 0;  // catalog photos it covers, virtual copies and skipped ones included
    std::vector<std::pair<std::string, catalog::model::PhotoId>> indexed;  // identity to photo
    std::vector<std::pair<std::int64_t, catalog::model::PhotoId>> mapped;  // catalog id to photo
    std::vector<std::string> missing;
    std::vector<std::string> warnings;
    UnmappedMap unmapped;
    std::size_t imported = 0;
    std::size_t preserved = 0;
    // With the albums: how many collections were mapped, and the index's collections after.
    std::optional<std::size_t> collections;
    std::map<std::string, catalog::model::AlbumId> albums;
};

// The application in batches. `start` and `commit` run on the session's thread, `next` on any
// thread, and the caller runs them one at a time. The changes are worked out against a copy of
// the library taken at the start, so that together the batches change the library as
// `apply_prepared` would; each committed batch is folded into the import's undo step while no
// other change came between (else it starts a step of its own, and no change of the user's is
// ever folded in). Whatever stops the run between two batches, the library holds the photos of
// the batches committed, and `finish` reports them and gives the index of them.
class BatchedApply {
public:
    // Checks the import and takes the copy; the same failures as `apply_prepared` before it
    // commits. Each batch covers `per_batch` catalog photos (the last one the rest).
    static std::expected<BatchedApply, EngineError> start(Session& session, CatalogImport import, ApplyInput input,
                                                          std::size_t per_batch);

    BatchedApply(BatchedApply&&) noexcept;
    BatchedApply& operator=(BatchedApply&&) noexcept;
    ~BatchedApply();

    // The next batch; an error (a virtual copy without its master) ends the run. Nothing is
    // left once `worked_out`.
    std::expected<ApplyBatch, EngineError> next();
    bool worked_out() const;

    // Commits the batch as one step; a refused commit changes nothing and ends the run.
    std::expected<void, EngineError> commit(Session& session, ApplyBatch batch);

    // Catalog photos in all, and those of the batches committed so far.
    std::size_t total() const;
    std::size_t committed() const;

    // The report and the updated index of what was committed.
    AppliedImport finish() const;

private:
    struct State;
    explicit BatchedApply(std::unique_ptr<State> state);
    void reserve(catalog::Catalog& live);
    void give_back(catalog::Catalog& live);
    std::unique_ptr<State> state_;
};

}  // namespace zorva::engine::lightroom_catalog
