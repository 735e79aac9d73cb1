#pragma once
// The background jobs that write files while the window stays live: a photo export, a print
// into a PDF and a contact-sheet PDF. One runs at a time, in the activity list with progress
// and cancel; its end is one toast or the export report window.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "zorva/ui/tasks/task_scope.h"
#include "zorva/base/error.h"
#include "zorva/engine/export/batch.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/export/place.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/tasks/export_slot.h"

namespace zorva::ui {
class ZorvaApp;
namespace kit {
class Context;
}
}  // namespace zorva::ui

namespace zorva::ui::export_task {

using Batch = std::vector<engine::export_::PreparedExport>;

// What the worker sends, once.
struct Outcome {
    std::optional<std::string> error;  // else the result below
    nlohmann::json items;              // one entry per photo, or the one PDF's
    bool cancelled = false;
};

// Each starts a job on a thread of its own, or says why not ("an export is already running",
// "no background writer", "missing path", a refused target, the preparation's refusal, the
// system's reason for a thread that cannot start); a failed start changes nothing. The answer
// is {"background": true, "total": n}.
std::expected<nlohmann::json, base::ErrorCause> start(const TaskScope& scope, Batch batch, engine::export_::ExportOptions options,
                                                      engine::export_::Destination destination);
// "app.print" with its "path": the session's print settings into a PDF.
std::expected<nlohmann::json, base::ErrorCause> start_print(const TaskScope& scope, const nlohmann::json& params);
// "app.contactSheet" with its "path": the sheet the parameters describe.
std::expected<nlohmann::json, base::ErrorCause> start_contact_sheet(const TaskScope& scope, const nlohmann::json& params);

// Once a frame on the UI thread: the report window while one is pending, the running job's
// progress into its activity entry, and its end.
void poll(ZorvaApp& app, kit::Context& ctx);

// The export report window, while a report is pending; its OK clears the report.
void show_report(const TaskScope& scope, kit::Context& ctx);

// The words of a finished job: its result items against the job's total.
std::string summary(i18n::Locale language, const Outcome& result, std::uint64_t total);

// The progress callback all three workers use: stores (done, text) and answers whether to go
// on (the cancel flag is lowered).
bool report_progress(Progress& progress, const std::atomic<bool>& cancel, std::uint64_t done, std::string_view text);

}  // namespace zorva::ui::export_task
