// Printing the chosen photos with the current settings into a PDF file on the command's
// thread, through the print job the print view's task runs too, with a row in the activity
// list while the pages are made.

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/print/print.h"
#include "zorva/engine/print/pdf_print.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"

namespace zorva::engine::cmd::print {

namespace {

// Returns the first fault found, or nothing when the parameters are acceptable. The command's
// table row accepts any key, so it is this loop that refuses print settings passed along with the
// export and points to print.set.
std::optional<EngineError> check_export_params(const nlohmann::json& params) {
    for (auto it = params.begin(); it != params.end(); ++it)  // in name order
        if (it.key() != "id" && it.key() != "ids" && it.key() != "path")
            return bad(EXPORT_PDF, fmt::format("unknown parameter `{}` (one of path, ids; change the print with "
                                               "print.set)",
                                               it.key()));
    if (const auto* ids = param(params, "ids")) {
        // Starts false for anything but an array, null included, and turns false at the first
        // element that is not a whole number. An empty array passes.
        bool photo_ids = ids->is_array();
        if (photo_ids)
            for (const auto& id : *ids) photo_ids = photo_ids && whole_number(id).has_value();
        if (!photo_ids) return bad(EXPORT_PDF, "ids must be an array of photo ids");
    }
    if (const auto* id = param(params, "id"); id && !whole_number(*id))
        return bad(EXPORT_PDF, "id must be a photo id");
    return std::nullopt;
}

}  // namespace

// The plain command runs the same export with an empty watch.
Outcome export_pdf(Session& session, const nlohmann::json& params) { return export_pdf_with(session, params, {}); }

// Makes every check before the activity row is started, so a refused request leaves no row behind.
// The path is tested first: a call with an unknown key and no path is told about the path.
Outcome export_pdf_with(Session& session, const nlohmann::json& params, const ProgressWatch& watch) {
    const auto given = str_param(params, "path");
    // Trimming serves only the test for a blank path. The path used below is the one given, with
    // its spaces.
    if (!given || base::trim_white(*given).empty()) return std::unexpected(bad(EXPORT_PDF, "missing path"));
    std::string path(*given);
    if (auto refused = check_export_params(params)) return std::unexpected(std::move(*refused));
    if (auto refused = WriteChecks{session}.check_write_target(path)) return std::unexpected(bad(EXPORT_PDF, std::move(*refused)));
    auto photos = session.targets(params);
    if (!photos) return std::unexpected(std::move(photos.error()));

    // A copy of the settings: later print commands leave this print alone.
    auto job = print_job::prepare_pdf_print(session, std::move(path), session.print_settings, *photos);
    if (!job) return std::unexpected(bad(EXPORT_PDF, job.error()));

    // Has to be read before `run`, which consumes the job. It is the total for the progress,
    // counted in placements and not in photos or pages.
    const std::uint64_t placements = job->prepared.items.size();
    TaskGuard task = session.activity.start("export", "Printing to PDF");
    task.progress(0, placements);
    TaskHandle row = task.handle();
    // The callback refers to `row` and `placements` on this stack frame, which stay alive because
    // the result of `run` is awaited here.
    auto printed = std::move(*job).run([&](std::size_t finished, std::string_view detail) {
        row.entry().progress(finished, placements);
        row.entry().detail(detail);
        // Called after progress and detail are both set, so the watch sees them in step. It may be
        // empty, hence the test.
        if (watch) watch(row.entry().info());
        return true;
    });
    if (!printed) return std::unexpected(bad(EXPORT_PDF, printed.error()));
    return nlohmann::json{
        {"path", printed->path}, {"pages", printed->pages}, {"photos", printed->photos}, {"bytes", printed->bytes}};
}

}  // namespace zorva::engine::cmd::print
