// Printing the chosen photos with the current settings into a PDF file, on the command's
// thread, with a row in the activity list while the pages are composed.

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "handlers.h"
#include "zorva/base/unicode.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/cmd/print.h"
#include "zorva/engine/export/place.h"
#include "zorva/engine/print/output.h"
#include "zorva/engine/print/prepared.h"
#include "zorva/engine/print/print_color_job.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::print {

namespace {

namespace compose = engine::print::compose;

// The file's stem when it is text, else "Print".
std::string pdf_title(const std::string& path) {
    const std::string stem = std::filesystem::path(path).stem().string();
    if (stem.empty() || !base::is_valid_utf8(stem)) return "Print";
    return stem;
}

std::optional<EngineError> check_export_params(const nlohmann::json& params) {
    for (auto it = params.begin(); it != params.end(); ++it)  // in name order
        if (it.key() != "id" && it.key() != "ids" && it.key() != "path")
            return bad(EXPORT_PDF, fmt::format("unknown parameter `{}` (one of path, ids; change the print with "
                                               "print.set)",
                                               it.key()));
    if (const auto* ids = param(params, "ids")) {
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

Outcome export_pdf(Session& session, const nlohmann::json& params) { return export_pdf_with(session, params, {}); }

Outcome export_pdf_with(Session& session, const nlohmann::json& params, const ProgressWatch& watch) {
    const auto given = str_param(params, "path");
    if (!given || base::trim_white(*given).empty()) return std::unexpected(bad(EXPORT_PDF, "missing path"));
    const std::string path(*given);
    if (auto refused = check_export_params(params)) return std::unexpected(std::move(*refused));
    if (auto refused = session.check_write_target(path)) return std::unexpected(bad(EXPORT_PDF, std::move(*refused)));
    auto photos = session.targets(params);
    if (!photos) return std::unexpected(std::move(photos.error()));

    // Later print commands leave this print alone.
    const PrintSettings settings = session.print_settings;
    // A printer profile that can't be used is reported before anything is rendered.
    if (auto color = engine::print_color::PrintColorJob::create(settings.job.color); !color)
        return std::unexpected(bad(EXPORT_PDF, std::move(color.error())));
    const std::string title = pdf_title(path);
    auto prepared = compose::prepare(session, settings, *photos);
    if (!prepared) return std::unexpected(bad(EXPORT_PDF, std::move(prepared.error())));

    const std::uint64_t placements = prepared->items.size();
    TaskGuard task = session.activity.start("export", "Printing to PDF");
    task.progress(0, placements);
    TaskHandle row = task.handle();
    auto pages = std::move(*prepared).run([&](std::size_t finished, std::string_view detail) {
        row.entry().progress(finished, placements);
        row.entry().detail(detail);
        if (watch) watch(row.entry().info());
        return true;
    });
    if (!pages) return std::unexpected(bad(EXPORT_PDF, std::move(pages.error())));
    auto pdf = engine::print::output::write(*pages, settings.job.color, title);
    if (!pdf) return std::unexpected(bad(EXPORT_PDF, std::move(pdf.error())));

    // The file may have appeared while the pages were made.
    if (auto refused = session.check_write_target(path)) return std::unexpected(bad(EXPORT_PDF, std::move(*refused)));
    const std::string_view bytes(reinterpret_cast<const char*>(pdf->data()), pdf->size());
    if (auto written = engine::export_::write_with(path, bytes, false); !written)
        return std::unexpected(bad(EXPORT_PDF, std::move(written.error())));
    return nlohmann::json{{"path", path}, {"pages", pages->size()}, {"photos", photos->size()}, {"bytes", pdf->size()}};
}

}  // namespace zorva::engine::cmd::print
