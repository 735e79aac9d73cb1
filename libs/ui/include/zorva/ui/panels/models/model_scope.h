#pragma once
// What the model features (face recognition and AI Denoise: their settings tabs, model rows and
// dialogs, and their frame pumps) are given in place of the application: a task's scope (the
// model set-up runs, the toolkit's context and the frame's time), both features' state between
// frames and the user's activity the pumps pace by.

#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::panels {
struct Activity;
}
namespace zorva::ui::panels::faces {
struct FaceState;
}
namespace zorva::ui::panels::denoise {
struct DenoiseState;
}

namespace zorva::ui::panels::models {

struct ModelScope : TaskScope {
    ModelScope(const TaskScope& task, faces::FaceState& faces, denoise::DenoiseState& denoise, Activity& activity)
        : TaskScope(task), faces(faces), denoise(denoise), activity(activity) {}
    // From the whole application, for the callers that still hold it.
    ModelScope(ZorvaApp& app);  // NOLINT(google-explicit-constructor)

    faces::FaceState& faces;
    denoise::DenoiseState& denoise;
    Activity& activity;
};

}  // namespace zorva::ui::panels::models
