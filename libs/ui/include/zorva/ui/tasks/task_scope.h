#pragma once
// What the background work's starting, polling and dialog code is given in place of the
// application: a view's scope, the application's tasks and runs, the toolkit's context their
// completions run with, and the frame's input time.

#include "zorva/ui/app/view_scope.h"

namespace zorva::ui::kit {
class Context;
}
namespace zorva::ui::tasks {
struct AppTasks;
}

namespace zorva::ui {

struct TaskScope : ViewScope {
    TaskScope(const ViewScope& view, tasks::AppTasks& tasks, kit::Context& kit, double now)
        : ViewScope(view), tasks(tasks), kit(kit), now(now) {}
    // From the whole application, for the callers that still hold it.
    TaskScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    tasks::AppTasks& tasks;
    kit::Context& kit;
    double now;  // the input time of the frame
};

}  // namespace zorva::ui
