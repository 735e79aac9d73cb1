#pragma once
// The one message of a merge worker: its outcome, carried as the task channel's completion
// and taken out again by the poll (running it does nothing).

#include "zorva/ui/tasks/merge_runs.h"

namespace zorva::ui::merge {

struct Delivered final : tasks::CompletionBase {
    explicit Delivered(Outcome o) : outcome(std::move(o)) {}
    void run(ZorvaApp&, kit::Context&) override {}
    Outcome outcome;
};

}  // namespace zorva::ui::merge
