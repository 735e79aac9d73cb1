// Putting a model file into the face-models folder: the licence accepted, the network copied
// (or moved, for a finished download), checked and self-tested beside the installed one, and
// only then put in place with its description and acceptance record.

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "commands.h"
#include "downloads/manager_impl.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/file_calls.h"
#include "zorva/engine/session.h"
#include "zorva/faces/hash.h"
#include "zorva/fsx/copy.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace zorva::engine::cmd::face_models {
namespace {

namespace fs = std::filesystem;
namespace manifest = zorva::faces::manifest;

std::error_code last_error() { return {errno, std::generic_category()}; }

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string_view commercial_word(manifest::Commercial commercial) {
    switch (commercial) {
        case manifest::Commercial::Yes: return "yes";
        case manifest::Commercial::No: return "no";
        case manifest::Commercial::Unknown: break;
    }
    return "unknown";
}

// A copy of the source at `part`, checked against the digest the inspection read.
std::expected<void, EngineError> copy_checked(const FileCalls& calls, const fs::path& source, const fs::path& part,
                                              const std::string& sha256) {
    calls.unlink(part);  // a copy a crash cut short
    const int out = calls.create_new(part);
    if (out < 0) return std::unexpected(fail("could not copy the model (is the disk full?)", last_error()));
    auto copied = fsx::copy_into(calls, source, out);
    const int closed = calls.close(out);
    if (!copied) return std::unexpected(fail("could not copy the model (is the disk full?)", copied.error()));
    if (closed != 0) return std::unexpected(fail("could not copy the model (is the disk full?)", last_error()));
    auto digest = zorva::faces::hash::sha256_file(part);
    if (!digest)
        return std::unexpected(fail("could not check the copy", std::error_code(digest.error().err(), std::generic_category())));
    if (*digest != sha256)
        return std::unexpected(EngineError(EngineError::Message{"the copy does not match the original (the file changed while copying?)"}));
    return {};
}

// The network at "model.onnx.part" in its folder: moved there when allowed, else copied.
std::expected<void, EngineError> stage(const FileCalls& calls, const InstallRequest& request, const fs::path& part,
                                       const std::string& sha256) {
    if (request.move && calls.rename_over(request.source, part) == 0) return {};
    auto copied = copy_checked(calls, request.source, part, sha256);
    if (!copied) remove_quietly(part);
    return copied;
}

// The new network replaces the old one. The old description goes first, so that the folder
// is unlisted until the new one is written: otherwise a failed write would leave the new
// network listed under the old digest, and its faces indexed as the old model's. Should the
// rename fail, the old description is put back.
std::expected<void, EngineError> put_in_place(const FileCalls& calls, const fs::path& folder) {
    const fs::path part = folder / "model.onnx.part";
    const fs::path description = folder / "face-model.json";
    std::error_code ec;
    std::optional<std::string> old;
    if (fs::exists(fs::symlink_status(description, ec))) {
        old = read_capped(description, MANIFEST_CAP);
        if (calls.unlink(description) != 0) {
            auto error = fail("could not finish the copy", last_error());
            remove_quietly(part);
            return std::unexpected(std::move(error));
        }
    }
    if (calls.rename_over(part, folder / "model.onnx") != 0) {
        auto error = fail("could not finish the copy", last_error());
        remove_quietly(part);
        if (old) (void)write_atomic(description, *old, calls);
        return std::unexpected(std::move(error));
    }
    return {};
}

}  // namespace

Outcome install_file(Session& session, const InstallRequest& request, const Inspection& inspection) {
    const auto& command = request.command;
    if (!session.face_models_dir) return std::unexpected(bad(command, std::string(NO_FOLDER)));
    if (inspection.kind == Inspection::Kind::Unsupported)
        return std::unexpected(bad(command, "this model cannot be used yet: " + inspection.reason));
    const manifest::ModelManifest& m = inspection.manifest;
    if (auto valid = manifest::validate(m); !valid) return std::unexpected(bad(command, valid.error().message()));
    if (!request.acknowledged)
        return std::unexpected(bad(command, "the licence has not been accepted: show the user its terms and pass "
                                            "`acknowledged: true` once they agree"));

    const fs::path& dir = *session.face_models_dir;
    const fs::path folder = dir / m.id;
    const FileCalls& calls = session.file_calls;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fail("could not create the model's folder", ec));

    const fs::path part = folder / "model.onnx.part";
    if (auto staged = stage(calls, request, part, inspection.sha256); !staged) return std::unexpected(std::move(staged.error()));
    auto tested = self_test(part, m);
    if (!tested) {
        remove_quietly(part);
        fs::remove(folder, ec);  // only when empty
        return std::unexpected(bad(command, tested.error().message));
    }
    if (auto placed = put_in_place(calls, folder); !placed) return std::unexpected(std::move(placed.error()));
    if (auto written = write_atomic(folder / "face-model.json", zorva::json::to_pretty_text(m), calls); !written)
        return std::unexpected(std::move(written.error()));

    const Json record{
        {"acceptedAt", session.now()},
        {"commercial", commercial_word(m.licence.commercial)},
        {"fileName", inspection.file_name},
        {"licence", m.licence.name},
        {"selfTest", *tested},
    };
    if (auto written = write_atomic(folder / "installed.json", zorva::json::dump_text(record, 2), calls); !written)
        return std::unexpected(std::move(written.error()));

    if (downloads::same_path(request.source.parent_path(), dir / ".downloads")) {
        remove_quietly(request.source);
        session.face_downloads.staged_file_used(request.source);
    }
    if (request.activate && m.role == manifest::Role::Embedder) {
        FaceSettings settings = read_settings(dir);
        settings.embedder = m.id;
        settings.enabled = true;
        if (auto written = write_settings(dir, settings); !written) return std::unexpected(std::move(written.error()));
        // The pump and the face views read the switch again at their next run.
        session.faces.settings_checked_at.reset();
    }
    const FaceSettings now = read_settings(dir);
    return Json{
        {"installed", row(session, m, true, now.embedder == m.id, record)},
        {"active", {{"embedder", now.embedder ? Json(*now.embedder) : Json(nullptr)}, {"enabled", now.enabled}}},
    };
}

Outcome install(Session& session, const Json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(INSTALL, "missing `path`"));
    const Json* acknowledged = param(params, "acknowledged");
    const Json* activate = param(params, "activate");
    InstallRequest request{INSTALL, fs::path(std::string(*path))};
    request.acknowledged = acknowledged && acknowledged->is_boolean() && acknowledged->get<bool>();
    request.activate = !(activate && activate->is_boolean() && !activate->get<bool>());
    refresh_catalog(session);
    const auto catalog = catalog_manifests(session);
    auto inspection = inspect_file(std::string(*path), INSTALL, std::nullopt, catalog);
    if (!inspection) return std::unexpected(std::move(inspection.error()));
    return install_file(session, request, *inspection);
}

}  // namespace zorva::engine::cmd::face_models
