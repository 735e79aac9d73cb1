#pragma once
// The end of a background export, print or contact-sheet job on the UI thread, once its slot
// is empty: a toast, or the export report window, and the last export result.

#include <cstdint>

#include "zorva/ui/tasks/export_task.h"

namespace zorva::ui::export_task {

// `cancel_raised`: the job's cancel flag as the outcome arrived; `total`: the job's count.
void finish(const TaskScope& scope, kit::Context& ctx, Outcome outcome, bool cancel_raised, std::uint64_t total);

}  // namespace zorva::ui::export_task
