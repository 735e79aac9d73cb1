#pragma once
// Exporting the active photo or the selection without the export dialog ("app.export" and
// "app.exportPrevious"): in place on the UI thread, or as the background export task.

#include <expected>
#include <functional>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "zorva/base/error.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/tasks/export_task.h"
#include "zorva/ui/app/services.h"

namespace zorva::engine {
class Session;
}

namespace zorva::ui::control {

// The steps that work on photos and files; the application's own are the engine's and the
// export task's, tests stand in for them.
struct Exporter {
    using Ids = std::span<const catalog::model::PhotoId>;
    // A failure keeps its kind (a missing, unsupported, oversized or damaged photo file...).
    std::function<std::expected<export_task::Batch, base::ErrorCause>(engine::Session&, Ids,
                                                                      const engine::export_::ExportOptions&)>
        prepare;
    // Writes every file before it returns: the result entries.
    std::function<std::expected<nlohmann::json, base::ErrorCause>(engine::Session&, Ids,
                                                                  const engine::export_::ExportOptions&,
                                                                  const engine::export_::Destination&, const WriteFile&)>
        run;
    std::function<std::expected<nlohmann::json, base::ErrorCause>(
        ZorvaApp&, export_task::Batch, engine::export_::ExportOptions, engine::export_::Destination)>
        start;

    static Exporter engine();
};

// The export's file writer over the platform's: a file the export may not replace is left
// alone (answered as taken).
engine::export_::OutputWriter placing_writer(const WriteFile& write);

// The parameters of "app.export" resolved and exported (background when "background" is true
// and a background writer exists); the request becomes the previous export once it started or
// finished. The written files, or {"background", "total"}; a failure of its kind.
std::expected<nlohmann::json, CommandError> export_active(ZorvaApp& app, const nlohmann::json& params);

}  // namespace zorva::ui::control
