#include "zorva/ui/tasks/export_task.h"

#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"

namespace zorva::ui::export_task {

std::expected<nlohmann::json, base::ErrorCause> start(ZorvaApp& app, Batch, engine::export_::ExportOptions,
                                                      engine::export_::Destination, engine::export_::AfterExport) {
    using base::ErrorKind;
    if (!app.services.write_file_shared)
        return std::unexpected(base::ErrorCause{ErrorKind::Unsupported, "no background writer"});
    return std::unexpected(base::ErrorCause{ErrorKind::Unsupported, "Background export is not available yet"});
}

}  // namespace zorva::ui::export_task
