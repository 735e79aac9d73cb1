#pragma once
// The application's one background export: a batch prepared on the UI thread, written on a
// task thread through the background file writer. Not built yet: starting one says so.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/engine/export/after.h"
#include "zorva/engine/export/batch.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::export_task {

using Batch = std::vector<engine::export_::PreparedExport>;

// {"background": true, "total"}, or why it cannot start: unsupported without a background
// writer, and while background export is not built.
std::expected<nlohmann::json, base::ErrorCause> start(ZorvaApp& app, Batch batch, engine::export_::ExportOptions options,
                                                      engine::export_::Destination destination,
                                                      engine::export_::AfterExport after);

}  // namespace zorva::ui::export_task
