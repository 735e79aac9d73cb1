#pragma once
// What the settings window's parts are given beyond a task's scope: the program paths' rows ask
// whether the control channel typed lately, the slideshow preview takes the screen's shape, and
// the library switch clears the views' state of the library it leaves.

#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::control {
class Inbox;
}
namespace zorva::ui::shell {
struct WindowChrome;
}
namespace zorva::ui::panels {
struct PanelState;
}

namespace zorva::ui::panels::settings {

struct SettingsScope : TaskScope {
    SettingsScope(const TaskScope& task, const control::Inbox& inbox, const shell::WindowChrome& chrome)
        : TaskScope(task), inbox(inbox), chrome(chrome) {}
    // From the whole application, for the callers that still hold it.
    SettingsScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    const control::Inbox& inbox;
    const shell::WindowChrome& chrome;
};

struct LibraryScope : TaskScope {
    LibraryScope(const TaskScope& task, PanelState& panels) : TaskScope(task), panels(panels) {}
    // From the whole application, for the callers that still hold it.
    LibraryScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    PanelState& panels;
};

}  // namespace zorva::ui::panels::settings
