#pragma once
// One undo or redo step: the operation that reverses it and its label.

#include <optional>
#include <string>
#include <vector>

#include "zorva/catalog/ops/op.h"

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
    std::vector<catalog::ops::Op> follow_ops;
    std::optional<FolderMove> folder;
};

}  // namespace zorva::engine
