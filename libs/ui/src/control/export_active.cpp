/*
 * Exports photos for a control request, either at once or as a background task, and answers with
 * JSON. The parameters are resolved to ids, options and a destination, then the app's own
 * Exporter, or the engine's where none is set, does the work. Both paths call remember only after
 * the exporter has reported success, so a refused request is not remembered.
 */
#include "zorva/ui/control/export_active.h"

#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/engine/export/prepare.h"
#include "zorva/engine/export/request.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"

namespace zorva::ui::control {

namespace {

using nlohmann::json;
namespace ex = engine::export_;

}  // namespace

ex::OutputWriter placing_writer(const WriteFile& write) {
    // The lambda keeps its own copy of write, so the returned writer may outlive the argument.
    return [write](const std::string& path, std::string_view bytes,
                   bool may_replace) -> std::expected<ex::Written, base::ErrorCause> {
        // Taken is a value and not an error, which lets the caller tell an occupied name from a
        // failed write.
        if (!may_replace && ex::path_exists(path)) return ex::Written::Taken;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        if (auto written = write(path, {data, bytes.size()}); !written)
            return std::unexpected(base::ErrorCause{base::ErrorKind::Io, std::move(written.error())});
        return ex::Written::Yes;
    };
}

Exporter Exporter::engine() {
    Exporter exporter;
    exporter.prepare = [](engine::Session& session, Ids ids, const ex::ExportOptions& options) {
        return ex::prepare_batch(session, ids, options);
    };
    exporter.run = [](engine::Session& session, Ids ids, const ex::ExportOptions& options,
                      const ex::Destination& destination, const WriteFile& write) {
        return ex::export_batch(session, ids, options, destination, placing_writer(write), ex::path_exists);
    };
    exporter.start = export_task::start;
    return exporter;
}

std::expected<json, CommandError> export_active(ZorvaApp& app, const json& params) {
    const auto& given = app.app_tasks().exports.exporter();
    // own has to live as long as the function, since exporter may refer to it.
    const Exporter own = given ? Exporter{} : Exporter::engine();
    const Exporter& exporter = given ? *given : own;
    auto& session = app.session();

    auto request = ex::request::ExportRequest::resolve(session, params);
    if (!request) return std::unexpected(std::move(request.error()));
    auto& destination = request->destination;
    // A string `dir` replaces the resolved folder. It is trimmed, so "  " becomes an empty folder
    // and meets the check below.
    if (auto dir = params.find("dir"); params.is_object() && dir != params.end() && dir->is_string())
        destination.folder = std::string(base::trim_white(dir->get_ref<const std::string&>()));
    if (destination.file && base::trim_white(*destination.file).empty()) destination.file.reset();
    if (destination.folder.empty() && !destination.file &&
        request->options.destination_mode != ex::DestinationMode::SameAsOriginal)
        return std::unexpected(std::string("Choose an export folder first."));

    // The iterator is compared with end() only after is_object() holds. Without a shared writer, a
    // background request falls through to the direct export below.
    const auto background = params.is_object() ? params.find("background") : params.end();
    if (params.is_object() && background != params.end() && background->is_boolean() && background->get<bool>() &&
        app.services().write_file_shared) {
        auto batch = exporter.prepare(session, request->ids, request->options);
        if (!batch) return std::unexpected(std::move(batch.error()));
        auto started = exporter.start(app, std::move(*batch), request->options, destination);
        if (!started) return started;
        request->remember(session);
        return started;
    }
    // This writer is needed by the direct path only; the background path has returned by now.
    if (!app.services().write_file) return std::unexpected(std::string("no writer"));
    auto results = exporter.run(session, request->ids, request->options, destination, app.services().write_file);
    if (!results) return std::unexpected(std::move(results.error()));
    json answer = ex::request::files_result(*results);
    request->remember(session);
    return answer;
}

}  // namespace zorva::ui::control
