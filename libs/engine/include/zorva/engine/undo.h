#pragma once
// One undo or redo step: the operation that reverses it, its label, and what it still has
// to do on disk.

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/ops/op.h"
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

}  // namespace zorva::engine
