/*
 * Runs the print and contact sheet commands, which both write a PDF, along one route. With a path
 * in the parameters the export starts at once; without one a save dialog is requested and the call
 * ends with a null answer.
 */
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/pick/pick.h"
#include "zorva/ui/tasks/export_task.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;

// What differs between the two commands before the export: the command id, the dialog title and
// the proposed file name.
struct PdfJob {
    std::string_view id, title, file_name;
};

constexpr PdfJob PRINT{"app.print", "Print to PDF", "Print.pdf"};
constexpr PdfJob CONTACT_SHEET{"app.contactSheet", "Contact Sheet PDF", "Contact Sheet.pdf"};

Outcome start(const TaskScope& scope, const PdfJob& job, const json& params) {
    // Chosen by address, not by content: callers must pass PRINT itself, since a copy of it would
    // start the contact sheet.
    auto started =
        &job == &PRINT ? export_task::start_print(scope, params) : export_task::start_contact_sheet(scope, params);
    if (!started) return refuse(std::move(started.error()));
    return answer(std::move(*started));
}

Outcome pdf_command(const TaskScope& scope, const PdfJob& job, const json& params) {
    // Only the key's presence counts here, so a null path also goes to the export instead of the
    // dialog.
    if (params.is_object() && params.contains("path")) return start(scope, job, params);
    auto asked =
        pick::ask(scope, job.id, params, "path",
                  PickRequest::save(std::string(i18n::tr(job.title)), std::string(job.file_name), "PDF", {"pdf"}), {});
    // Any other kind means that no dialog was opened, and this becomes a refusal.
    if (asked.kind == pick::AskOutcome::Kind::asked) return answer(nullptr);
    return refuse("no save dialog on this platform; supply path");
}

}  // namespace

Outcome arm::app_print(const TaskScope& scope, std::string_view, const json& params) {
    return pdf_command(scope, PRINT, params);
}
Outcome arm::app_contact_sheet(const TaskScope& scope, std::string_view, const json& params) {
    return pdf_command(scope, CONTACT_SHEET, params);
}

}  // namespace zorva::ui::menus
