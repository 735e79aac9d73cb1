#pragma once
// What the dialogs' bodies and confirmations are given in place of the application: a task's
// scope (the runs their confirmations start, the toolkit's context and the frame's time) and
// the memoised lists and counts the bodies show.

#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui {
class Caches;
}

namespace zorva::ui::panels::dialogs {

struct DialogScope : TaskScope {
    DialogScope(const TaskScope& task, Caches& caches) : TaskScope(task), caches(caches) {}
    // From the whole application, for the callers that still hold it.
    DialogScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    Caches& caches;
};

}  // namespace zorva::ui::panels::dialogs
