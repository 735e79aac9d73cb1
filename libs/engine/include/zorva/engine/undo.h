#pragma once
// One undo or redo step: the operation that reverses it, its label, and what it still has
// to do on disk.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/catalog/ops/op.h"
#include "zorva/engine/error.h"
#include "zorva/engine/files/rename.h"

namespace zorva::engine {

// A change of one folder on disk: both set renames or moves it, `to` empty removes the
// empty folder `from`, `from` empty creates `to`.
struct FolderMove {
    std::string from;
    std::string to;
    friend bool operator==(const FolderMove&, const FolderMove&) = default;
};

struct UndoEntry {
    catalog::ops::Op inverse;  // on the redo stack: the operation that does the step again
    std::string label;
    // After files stayed at their new place: the inverses of the operations that pointed
    // the catalog at them, folded in when the step finally applies.
    std::vector<catalog::ops::Op> follow_ops;
    std::vector<rename::SidecarMove> sidecars;  // still to be completed on disk
    std::optional<FolderMove> folder;           // applying the step changes this folder
};

// The one photo an operation concerns (batches opened up to 8 deep), or none.
std::optional<catalog::model::PhotoId> single_photo(const catalog::ops::Op& op, std::size_t depth);

class Session;

// The session's undo and redo stacks worked with the files their steps moved. Use it for one
// call, `UndoSteps{session}.undo()`; committing a step is the session's (`Session::commit`).
class UndoSteps {
public:
    explicit UndoSteps(Session& session) : session_(session) {}

    // The label of the step applied, or "nothing to undo" / "nothing to redo".
    std::expected<std::string, EngineError> undo();
    std::expected<std::string, EngineError> redo();
    // Folds the newest n undo steps into one, unless one of them has files to move.
    void merge(std::size_t n, std::string_view label);
    // A step's files, folder and catalog operation applied; the step keeps what a
    // failure left to do.
    std::expected<catalog::Op, EngineError> apply_with_files(UndoEntry& step);
    // Brings the one photo of an undone or redone step into view.
    void show_undone(const UndoEntry& step);
    // The photo-file moves the operation's setFile operations imply.
    std::vector<rename::FileMove> file_moves(const catalog::Op& op) const;

private:
    Session& session_;
};

}  // namespace zorva::engine
