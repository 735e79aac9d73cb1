#pragma once
// The library's XMP sidecars: written from the catalog (one photo's on request, the automatic
// writes at the end of a command, the retry of those that failed) and read back into the
// library as undoable operations. Use it for one call, `Sidecars{session}.save_with(...)`;
// the desktop's writer thread and the waiting photos live in the session.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "zorva/catalog/model/ids.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/error.h"
#include "zorva/engine/library/xmp_prefs.h"

namespace zorva::engine {

class Session;

namespace sidecar {
struct SidecarData;
struct SidecarRead;
struct SidecarSaved;
class StemOwners;
struct Write;
struct Written;
}  // namespace sidecar

class Sidecars {
public:
    using PhotoId = catalog::model::PhotoId;

    explicit Sidecars(Session& session) : session_(session) {}

    // ---- written from the library (include sidecar.h) ----
    // Writes the photo's sidecar from its record, merged into the sidecar already there; the
    // owners are those of the batch the photo belongs to. The catalog is never changed.
    std::expected<sidecar::SidecarSaved, EngineError> save_with(PhotoId photo, const sidecar::StemOwners& owners);
    // Writes the sidecars of these photos in order; a failure is logged and the photo waits
    // in `library.waiting_sidecars` for a retry. Photos without a file of their own are skipped.
    void auto_write(std::span<const PhotoId> ids);
    // The same for the photos whose sidecars the operations make stale.
    void auto_write_ops(std::span<const catalog::Op> ops);
    // The same over the queued operations from `from` on.
    void auto_write_since(std::size_t from);
    // Writes the waiting sidecars whose files answer present now; how many were written.
    // With automatic writing off the waiting set is emptied.
    std::size_t retry_unsaved();
    // The same handed to the sidecar writer (on the desktop, whose frames must not wait for
    // a disk), unless it is still busy with earlier ones.
    void retry_unsaved_in_background();
    // On the desktop the automatic writes go to a thread of their own; these wait for all of
    // them, or take those finished, and note what they wrote (or that a photo waits).
    void settle();
    void take();

    // ---- read back into the library (include sidecar_read.h) ----
    // The name form the photo's sidecar takes: "full" when the library prefers it or when
    // another catalog photo or a sibling file has the stem; the library's form for an id it
    // does not hold.
    SidecarNaming naming(PhotoId photo) const;
    // The photo's packet (its sidecar, else the one inside its raw file) as one operation,
    // with where it came from and its warnings (on the photo's path); none for a photo without
    // a file or without a packet; "{path}: {why}" for a packet that does not parse.
    std::expected<std::optional<sidecar::SidecarRead>, EngineError> read_op(PhotoId photo);
    // What the data says, merged into a copy of the photo, as one batch: setRating, setFlag,
    // setLabel and setMeta always, setCaptured when the photo had no time, the develop step
    // when its settings change. The label name is looked up among the library's own names.
    std::expected<catalog::Op, EngineError> op_of(PhotoId photo, sidecar::SidecarData data);

private:
    // One photo's sidecar write as worked out on this thread: the target, repaired moves
    // first, the packet; the writes themselves and what they leave noted.
    std::expected<sidecar::Write, EngineError> write_for(PhotoId photo, const sidecar::StemOwners& owners);
    void write_batch(std::vector<sidecar::Write> batch);
    void note_written(sidecar::Written written);
    // The waiting photos whose files answer present now; the others stay, the gone ones go.
    std::vector<PhotoId> ready_again();

    Session& session_;
};

}  // namespace zorva::engine
