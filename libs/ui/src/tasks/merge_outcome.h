#pragma once
// The one message of a merge worker: a preview's outcome or a full-size run's, carried as the
// task channel's completion and taken out again by the poll (running it does nothing).

#include "zorva/ui/tasks/merge_runs.h"

namespace zorva::ui::merge {

struct Delivered final : tasks::CompletionBase {
    explicit Delivered(Outcome o) : preview(std::move(o)) {}
    explicit Delivered(Finished f) : finished(std::move(f)) {}
    void run(ZorvaApp&, kit::Context&) override {}
    std::optional<Outcome> preview;
    std::optional<Finished> finished;
};

}  // namespace zorva::ui::merge
