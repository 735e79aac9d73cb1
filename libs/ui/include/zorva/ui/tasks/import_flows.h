#pragma once
// The import work the application holds, at most one of each at a time: the running import,
// the running scan of the import's sources and the Lightroom catalog import.

#include <optional>

#include "zorva/ui/tasks/import.h"
#include "zorva/ui/tasks/lightroom_import.h"

namespace zorva::ui::import {

struct ImportFlows {
    std::optional<ImportTask> task;    // the running import
    std::optional<ScanTask> scan;      // the running scan of import sources
    lightroom_import::Flow lightroom;  // the Lightroom catalog import
};

}  // namespace zorva::ui::import
