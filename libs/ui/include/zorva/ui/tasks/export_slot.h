#pragma once
// The one running export, print or contact-sheet job, as the application holds it: the
// channel of its single outcome, the progress its worker writes, its cancel flag and its
// activity entry (dropping the task removes the entry).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/session/activity.h"
#include "zorva/ui/tasks/tasks.h"

namespace zorva::ui::export_task {

// Written by the worker through the progress callback, copied by the UI thread each frame.
struct Progress {
    std::mutex lock;
    std::uint64_t done = 0;
    std::string current;
};

struct ExportTask {
    tasks::Receiver receiver;  // the completion carries the outcome
    std::shared_ptr<Progress> progress;
    engine::CancelFlag cancel;
    engine::TaskGuard activity;
    std::uint64_t total = 0;

    // {"total", "done", "current"}
    nlohmann::json status() const;
};

}  // namespace zorva::ui::export_task
