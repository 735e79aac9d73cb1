// Face models fetched in the background: starting a download, listing them, cancelling one,
// and installing, choosing and switching on what has arrived.

#include <variant>

#include "commands.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/session.h"
#include "zorva/faces/known/catalog.h"

namespace zorva::engine::cmd::face_models {
namespace {

namespace known = zorva::faces::known;

// Starts downloads, reports on them, and turns finished files into installed models. The session's
// `face_downloads` holds the state of each download; the installing is done by `finish_downloads`,
// which the listing command calls before it takes its snapshot. A finished file is inspected, then
// installed and switched on, and the result is stored back as that download's outcome, so the next
// listing shows it.
Json host_of(const Session& session, const std::string& id) {
    if (auto download = download_of(session, id)) return std::string(download->host());
    return nullptr;
}

// Only the running, done and failed states add fields of their own; any other state is told by its
// word alone. `from` is null when the id no longer has a known download, for instance after its
// catalog entry was taken out.
Json download_row(const Session& session, const std::string& id, const face_download::State& state) {
    Json out{{"id", id}, {"state", downloads::word(state)}};
    if (const auto* running = std::get_if<face_download::Running>(&state)) {
        out["bytes"] = running->bytes;
        out["total"] = running->total;
    } else if (const auto* done = std::get_if<face_download::Done>(&state)) {
        out["path"] = done->path.string();
    } else if (const auto* failed = std::get_if<face_download::Failed>(&state)) {
        out["error"] = failed->message;
    }
    out["from"] = host_of(session, id);
    return out;
}

// Built-in models are searched before the catalog, so a built-in name wins when both have the id.
// An id found in neither serves as its own name.
std::string display_name(const Session& session, const std::string& id) {
    for (const auto& m : known::all())
        if (m.id == id) return m.name;
    for (const auto& m : catalog_manifests(session))
        if (m.id == id) return m.name;
    return id;
}

}  // namespace

Outcome download(Session& session, const Json& params) {
    const auto given = str_param(params, "id");
    if (!given) return std::unexpected(bad(DOWNLOAD, "missing `id`"));
    if (!session.face_models_dir) return std::unexpected(bad(DOWNLOAD, std::string(NO_FOLDER)));
    const std::string id(*given);
    // The catalog is read again before the lookup, so an entry just added to "catalog.json" can be
    // downloaded without a restart.
    refresh_catalog(session);
    const auto wanted = download_of(session, id);
    if (!wanted)
        return std::unexpected(
            bad(DOWNLOAD, "Kelvara Zorva has no download for that model: get the file from its page, then add it"));
    const Json* acknowledged = param(params, "acknowledged");
    // Only the JSON value true is accepted: a missing parameter, the number 1 or the string "true"
    // all stop here, before anything is fetched.
    if (!acknowledged || *acknowledged != Json(true))
        return std::unexpected(bad(DOWNLOAD, "the licence has not been accepted: show the user the model's terms (see "
                                             "`faces.models.list`) and pass `acknowledged: true` once they agree"));
    for (const auto& model : installed_models(*session.face_models_dir))
        if (model.manifest.id == id) return std::unexpected(bad(DOWNLOAD, "that model is already installed"));
    if (auto started = session.face_downloads.start(*wanted, *session.face_models_dir, session.activity,
                                                    display_name(session, id));
        !started)
        return std::unexpected(bad(DOWNLOAD, started.error().message));
    return Json{{"started", id}, {"from", std::string(wanted->host())}};
}

Outcome downloads(Session& session, const Json&) {
    // This must come before the snapshot, so that a file which has just arrived is listed with its
    // install outcome and not as still waiting.
    finish_downloads(session);
    Json rows = Json::array();
    for (const auto& [id, state] : session.face_downloads.snapshot()) rows.push_back(download_row(session, id, state));
    return Json{{"running", session.face_downloads.running()}, {"downloads", std::move(rows)}};
}

Outcome download_cancel(Session& session, const Json& params) {
    const auto id = str_param(params, "id");
    if (!id) return std::unexpected(bad(DOWNLOAD_CANCEL, "missing `id`"));
    return Json{{"discarded", session.face_downloads.discard(std::string(*id))}};
}

// Installs each finished download in turn; one failure is recorded against its own id and does not
// stop the rest. The catalog is the session's present copy, not read again here.
void finish_downloads(Session& session) {
    const auto finished = session.face_downloads.finished();
    if (finished.empty()) return;
    const auto catalog = catalog_manifests(session);
    for (const auto& file : finished) {
        // The digest that came with the download is handed on, so `inspect_file` does not hash the
        // file again.
        auto inspection = inspect_file(file.path.string(), DOWNLOAD, file.sha256, catalog);
        // The three flags are the acknowledgement, activation and leave to move the file instead
        // of copying it. `download` refuses to start without the acknowledgement, so it is not
        // asked for again. An inspection error becomes an `Outcome` too, so both kinds of failure
        // share the path below.
        Outcome installed = inspection ? install_file(session, {DOWNLOAD, file.path, true, true, true}, *inspection)
                                       : Outcome(std::unexpected(std::move(inspection.error())));
        if (installed) {
            session.face_downloads.set_outcome(file.id, face_download::Installed{});
            continue;
        }
        std::error_code ec;
        // The file may already be gone, since the install may have moved it before failing, so the
        // result of the removal is ignored.
        std::filesystem::remove(file.path, ec);
        session.face_downloads.set_outcome(file.id, face_download::Failed{error_text(installed.error())});
    }
}

}  // namespace zorva::engine::cmd::face_models
