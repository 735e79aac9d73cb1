// The model downloads: starting one from the known-model table, listing them, cancelling one,
// and turning finished downloads and background installs into installed models.

#include <variant>

#include "zorva/denoise_core/manifest/known.h"
#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/session.h"

namespace zorva::engine::cmd::denoise {
namespace {

namespace dn = engine::denoise;
namespace known = denoise_core::known;
using nlohmann::json;

constexpr std::string_view DOWNLOAD_ID = "denoise.models.download";
constexpr std::string_view CANCEL_ID = "denoise.models.downloadCancel";

// JSON null when the table doesn't know the id or has no download for it.
json host_of(const dn::KnownTable& table, const std::string& id) {
    if (auto entry = table.find(id); entry && entry->download) return known::host(entry->download->url);
    return nullptr;
}

}  // namespace

// Each row has id, state and from. Byte counts appear while running, the path once done and the
// message after a failure; other states add nothing.
json download_row(const dn::KnownTable& table, const std::string& id, const model_download::State& state) {
    json out{{"id", id}, {"state", downloads::word(state)}, {"from", host_of(table, id)}};
    if (const auto* running = std::get_if<model_download::Running>(&state)) {
        out["bytes"] = running->bytes;
        out["total"] = running->total;
    } else if (const auto* done = std::get_if<model_download::Done>(&state)) {
        out["path"] = done->path.string();
    } else if (const auto* failed = std::get_if<model_download::Failed>(&state)) {
        out["error"] = failed->message;
    }
    return out;
}

Outcome download(Session& session, const json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(DOWNLOAD_ID, "missing `id`"));
    auto& state = session.denoise;
    if (!state.models_dir) return std::unexpected(bad(DOWNLOAD_ID, std::string(NO_MODELS_DIR)));
    const auto entry = state.seams->known.find(*id);
    if (!entry || !entry->download)
        return std::unexpected(bad(DOWNLOAD_ID, "Kelvara Zorva has no download for that model: get the file from its page, then add it"));
    // The value must be the JSON boolean true; a missing value, 1 or "true" is refused.
    const json* acknowledged = param(params, "acknowledged");
    if (!acknowledged || *acknowledged != json(true))
        return std::unexpected(bad(DOWNLOAD_ID, "the licence has not been accepted: show the user the model's terms (see "
                                                "`denoise.models.list`) and pass `acknowledged: true` once they agree"));
    for (const auto& model : dn::installed_models(*state.models_dir))
        if (model.manifest.id == *id) return std::unexpected(bad(DOWNLOAD_ID, "that model is already installed"));
    if (auto started = state.downloads.start(*entry->download, *state.models_dir, session.activity, entry->manifest.name); !started)
        return std::unexpected(bad(DOWNLOAD_ID, started.error().message));
    return json{{"started", std::string(*id)}, {"from", known::host(entry->download->url)}};
}

// Finished work is taken in first, so asking for the list is also what moves a completed download
// on to its installation, and the rows show the state after that step.
Outcome downloads(Session& session, const json&) {
    finish_downloads(session);
    auto& state = session.denoise;
    json rows = json::array();
    for (const auto& [id, download] : state.downloads.snapshot()) rows.push_back(download_row(state.seams->known, id, download));
    return json{{"running", state.downloads.running()}, {"downloads", std::move(rows)}};
}

Outcome download_cancel(Session& session, const json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(CANCEL_ID, "missing `id`"));
    return json{{"discarded", session.denoise.downloads.discard(std::string(*id))}};
}

// Takes at most one step of each kind without waiting: it collects the result of a background
// install, then starts installing one finished download. It has to be called again for the work to
// go on.
void finish_downloads(Session& session) {
    auto& state = session.denoise;
    if (state.install) {
        auto& job = *state.install;
        const bool ended = job.worker.expired();  // looked at first: a thread sends before it ends
        auto result = job.receiver.try_recv();
        // No result and a live worker: the install is still going, and no other may start beside
        // it, so finished downloads wait as well.
        if (!result && !ended) return;
        // Copied out before the reset below, which destroys the job they are read from. The reset
        // itself frees the place, without which start_install would refuse the next model.
        const std::string id = job.id;
        const bool activate = job.activate;
        state.install.reset();
        // Stays in force when the worker ended without sending a result; otherwise one of the
        // branches below replaces it.
        model_download::State outcome = model_download::Failed{"the installation worker stopped"};
        if (result && *result) {
            auto activated = activate_install(session, result->value().first, std::move(result->value().second), activate);
            if (activated) outcome = model_download::Installed{};
            else outcome = model_download::Failed{error_text(activated.error())};
        } else if (result) {
            outcome = model_download::Failed{result->error().message};
        }
        state.downloads.set_outcome(id, std::move(outcome));
    }
    const auto finished = state.downloads.finished();
    if (finished.empty()) return;
    // One at a time, because start_install refuses while another runs. With three finished
    // downloads the other two wait for later calls.
    const auto& first = finished.front();
    // The flags ask for the model to be activated and for the downloaded file to be moved, not
    // copied. An install that can't start is shown as a failed download.
    if (auto started = start_install(session, first.path, first.id, true, true); !started)
        state.downloads.set_outcome(first.id, model_download::Failed{error_text(started.error())});
}

}  // namespace zorva::engine::cmd::denoise
