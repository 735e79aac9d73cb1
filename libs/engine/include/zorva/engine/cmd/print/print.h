#pragma once
// The "print." commands: the session's current print settings read and changed, package
// cells and pages edited, templates kept in the library's prefs.json, and printing the
// chosen photos into a PDF file.

#include <cstddef>
#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/engine/cmd/spec.h"

namespace zorva::engine {
struct TaskInfo;
}

namespace zorva::engine::cmd::print {

// The 18 entries, from "print.get" to "print.template.delete", in their table order.
std::vector<CommandSpec> specs();

// What "print.get" answers for the current settings and `photos` target photos.
nlohmann::json state(const Session& session, std::size_t photos);

// Merges `patch` into `target` in place: objects key by key down to depth 7, below that and
// for every other kind of value the patch's value replaces the target's whole.
void merge(nlohmann::json& target, const nlohmann::json& patch, int depth = 0);

// "print.exportPdf", telling `watch` the activity row after each of its progress updates.
using ProgressWatch = std::function<void(const TaskInfo&)>;
Outcome export_pdf_with(Session& session, const nlohmann::json& params, const ProgressWatch& watch);

}  // namespace zorva::engine::cmd::print
