#pragma once
// What the sidebar's rows, menus and drops are given in place of the application: a view's
// scope, the memoised lists they draw from, the application's tasks and runs (their counts and
// listings run on its background tasks, their menus open file dialogs and folder syncs), and
// the frame's input time.

#include "zorva/ui/app/view_scope.h"

namespace zorva::ui {
class Caches;
}
namespace zorva::ui::tasks {
struct AppTasks;
}

namespace zorva::ui::panels {

struct SidebarScope : ViewScope {
    SidebarScope(const ViewScope& view, Caches& caches, tasks::AppTasks& tasks, double now)
        : ViewScope(view), caches(caches), tasks(tasks), now(now) {}
    // From the whole application, for the callers that still hold it.
    SidebarScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    Caches& caches;
    tasks::AppTasks& tasks;
    double now;  // the input time of the frame
};

}  // namespace zorva::ui::panels
