// Installing a denoise model from a file: identified by its description (or the known-model
// table), copied under a part name, checked, loaded and self-tested here, then renamed into
// place and recorded. A failure leaves the models folder as it was.

#include <fmt/format.h>

#include <exception>
#include <system_error>

#include "cmd/denoise/files.h"
#include "denoise/named_thread.h"
#include "zorva/base/unicode.h"
#include "zorva/denoise_core/archive/archive.h"
#include "zorva/denoise_core/archive/hash.h"
#include "zorva/denoise_core/manifest/known.h"
#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"
#include "zorva/engine/session/memory.h"
#include "zorva/fsx/calls.h"
#include "zorva/fsx/temp_file.h"

namespace zorva::engine::cmd::denoise {
namespace {

namespace fs = std::filesystem;
namespace dn = engine::denoise;
namespace manifest = denoise_core::manifest;
namespace known = denoise_core::known;
using nlohmann::json;

constexpr std::string_view INSTALL_ID = "denoise.models.install";
constexpr std::string_view ALREADY = "that model is already installed; remove it before installing a replacement";

base::ErrorCause system_cause(const std::error_code& ec) { return base::ErrorCause::of_errno(ec.value(), ec.message()); }

std::string grave(const fs::path& path) { return "`" + path.string() + "`"; }

// The system's message alone, as the other file-system failures here read.
base::ErrorCause io_cause(const fsx::IoError& error) {
    // Code 0 means the error carries no system number, so there is no system message to look up
    // and the error's own text is used.
    if (error.code() == 0) return base::ErrorCause::of(error);
    return system_cause(std::error_code(error.code(), std::generic_category()));
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Looks at the entry itself, so a link whose target is gone still counts as existing. A look that
// fails for another reason counts as absent.
bool exists_at(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// dump throws on text that isn't valid UTF-8; that becomes an ordinary error here, so install_file
// can return it.
std::expected<std::string, EngineError> pretty(std::string_view what, const json& value) {
    try {
        return value.dump(2);
    } catch (const json::exception& error) {
        return std::unexpected(fail(what, {base::ErrorKind::Malformed, error.what()}));
    }
}

}  // namespace

// Undoes a failed install while armed. It deletes just the four names an install can write, then
// the folder if nothing else is in it, so other files found there survive.
InstallCleanup::~InstallCleanup() {
    if (!armed) return;
    for (const char* name : {"model.onnx.part", "model.onnx", "denoise-model.json", "installed.json"})
        remove_quietly(dir / name);
    std::error_code ec;
    if (fs::is_empty(dir, ec) && !ec) fs::remove(dir, ec);
}

std::expected<Source, EngineError> identify(const dn::KnownTable& table, const fs::path& path, const std::string& sha256) {
    std::string file_name = base::to_valid_utf8(path.filename().string());
    if (auto entry = table.by_download_sha256(sha256)) return Source{std::move(entry->manifest), file_name, entry->download->member};
    if (auto entry = table.by_sha256(sha256)) return Source{std::move(entry->manifest), file_name, std::nullopt};
    if (onnx_extension(path)) {
        const fs::path description = path.parent_path() / "denoise-model.json";
        if (const auto bytes = dn::read_capped(description, dn::MANIFEST_CAP)) {
            auto parsed = manifest::parse(*bytes);
            if (!parsed)
                return std::unexpected(bad(INSTALL_ID, fmt::format("{}: {}", description.string(), parsed.error().message())));
            return Source{std::move(*parsed), file_name, std::nullopt};
        }
    }
    return std::unexpected(bad(
        INSTALL_ID, "Kelvara Zorva does not know this file. A denoise model is an .onnx file with a denoise-model.json "
                    "beside it that says how to use it (see docs/denoise.md), or an archive Kelvara Zorva can fetch "
                    "itself (`denoise.models.download`)"));
}

// Works in an order that keeps an unproven model from getting its final name: identify, validate,
// copy to the part name, compare hashes, load, self-test, place, then write the two JSON files. It
// takes what it needs from the request and not from the session, so it can run on the worker
// thread as well as in a direct call.
std::expected<Installation, EngineError> install_file(const InstallRequest& request) {
    const std::string_view command = request.command;
    const fs::path& path = request.path;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) return std::unexpected(bad(command, fmt::format("cannot read {}: {}", grave(path), ec.message())));
    if (!fs::is_regular_file(status)) return std::unexpected(bad(command, grave(path) + " is not a file"));
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(bad(command, fmt::format("cannot read {}: {}", grave(path), ec.message())));
    // An empty file is refused, and one of exactly MAX_MODEL_BYTES is still accepted.
    if (size == 0 || size > MAX_MODEL_BYTES) return std::unexpected(bad(command, "a model file must be between 1 byte and 2 GiB"));

    // This hash identifies the file the user chose, which may be an archive. The model itself is
    // hashed again once it is in the folder.
    const auto digest = denoise_core::hash::sha256_file(path);
    if (!digest) return std::unexpected(fail("could not read " + path.string(), base::ErrorCause::of(digest.error())));
    auto source = identify(request.seams->known, path, *digest);
    if (!source) return std::unexpected(std::move(source.error()));
    const DenoiserManifest& m = source->manifest;
    // Comes before the id is used as a folder name and before the manifest reaches the loader.
    if (auto valid = manifest::validate(m); !valid) return std::unexpected(bad(command, valid.error().message()));
    if (!request.acknowledged)
        return std::unexpected(bad(command, "the licence has not been accepted: show the user its terms (see "
                                            "`denoise.models.list`) and pass `acknowledged: true` once they agree"));

    const fs::path folder = request.models_dir / m.id;
    const fs::path model_file = folder / "model.onnx", part = folder / "model.onnx.part";
    if (exists_at(model_file)) return std::unexpected(bad(command, std::string(ALREADY)));
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(fail("could not create the model's folder", system_cause(ec)));
    // Created after the test for an existing model, so that the early return above can't delete an
    // installed model. From here on each error return cleans the folder, unless the guard has been
    // disarmed.
    InstallCleanup guard{folder};
    // A part file may be left from an install that was cut off.
    remove_quietly(part);

    if (source->member) {
        const auto taken = denoise_core::archive::extract(path, *source->member, part, MAX_MODEL_BYTES);
        if (!taken) return std::unexpected(fail("could not take the model out of the archive", base::ErrorCause::of(taken.error())));
    } else {
        bool placed = false;
        // A rename costs no copying but can't cross file systems; when it fails, the file is
        // copied instead.
        if (request.moved) {
            fs::rename(path, part, ec);
            placed = !ec;
        }
        if (!placed) {
            fs::copy_file(path, part, fs::copy_options::overwrite_existing, ec);
            if (ec) return std::unexpected(fail("could not copy the model (is the disk full?)", system_cause(ec)));
        }
    }
    // Hashes the bytes now in the folder, after any unpacking or copying. The same digest goes
    // into installed.json.
    const auto installed_digest = denoise_core::hash::sha256_file(part);
    if (!installed_digest) {
        remove_quietly(part);
        return std::unexpected(fail("could not check the model", base::ErrorCause::of(installed_digest.error())));
    }
    // A description may leave out the hash, and then there is nothing to compare with.
    if (m.sha256 && *m.sha256 != *installed_digest) {
        remove_quietly(part);
        return std::unexpected(as_message(
            {base::ErrorKind::Malformed, "the model file is not the one its description names (its SHA-256 differs)"}));
    }
    // Loaded from the part file, so a model that doesn't load or fails its self-test never gets
    // the final name. The loaded object is returned in the Installation, which lets
    // activate_install use it without a second load.
    auto loaded = (*request.loader)(part, m);
    if (!loaded) return std::unexpected(bad(command, std::move(loaded.error())));
    auto self_test = (*loaded)->self_test(request.run_on);
    if (!self_test) {
        remove_quietly(part);
        return std::unexpected(bad(command, std::move(self_test.error())));
    }
    // Best effort: the rename after it is what counts. The folder sync opens and syncs any
    // path, here the part file's bytes.
    (void)fsx::sync_folder(part);
    // When set, this function takes the place of the no-replace step below.
    if (request.seams->rename) {
        request.seams->rename(part, model_file, ec);
        if (ec) return std::unexpected(fail("could not finish the copy", system_cause(ec)));
    } else {
        // Another install may have put the model in place meanwhile: never replace it.
        const auto placed = fsx::place_no_replace(fsx::FileCalls::system(), part, model_file);
        // A false value means the target already existed. The guard is disarmed because its
        // cleanup would delete model.onnx, which here belongs to the other install; the part file
        // is therefore removed by hand.
        if (placed && !*placed) {
            remove_quietly(part);
            guard.armed = false;
            return std::unexpected(bad(command, std::string(ALREADY)));
        }
        if (!placed) return std::unexpected(fail("could not finish the copy", io_cause(placed.error())));
        remove_quietly(part);  // still there when a hard link placed the model
    }
    (void)fsx::sync_folder(folder);

    // Written after the model is in place. If this or the record fails, the guard still removes
    // the placed model, so no folder stays with a model but without its descriptions.
    if (auto written = dn::write_atomic(folder / "denoise-model.json", manifest::file_text(m)); !written)
        return std::unexpected(as_message(written.error()));
    const json record{{"acceptedAt", request.accepted_at},
                      {"commercial", denoise_core::licence::to_value(m.licence.commercial)},
                      {"fileName", source->file_name},
                      {"licence", m.licence.name},
                      {"selfTest", *self_test},
                      {"sha256", *installed_digest}};
    auto bytes = pretty("record", record);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (auto written = dn::write_atomic(folder / "installed.json", *bytes); !written)
        return std::unexpected(as_message(written.error()));
    // The install counts as complete from here, and its files stay.
    guard.armed = false;

    std::optional<std::string> host;
    if (auto entry = request.seams->known.find(m.id); entry && entry->download) host = known::host(entry->download->url);
    json answer{{"installed", row(m, host, false, record)}, {"model", m.id}};
    return Installation{std::move(answer), std::move(*loaded)};
}

// Installs a file the user names, either in the background or before returning. A direct install
// finishes with activate_install; a background one answers at once, and finish_downloads activates
// it later.
Outcome install(Session& session, const json& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(bad(INSTALL_ID, "missing `path`"));
    const json* acknowledged = param(params, "acknowledged");
    if (!acknowledged || *acknowledged != json(true))
        return std::unexpected(bad(INSTALL_ID, "the licence has not been accepted: show its terms first"));
    const json* activate_value = param(params, "activate");
    // On unless the value is exactly false: a missing value, null or 0 still activates the model.
    const bool activate = !(activate_value && *activate_value == json(false));
    const json* background = param(params, "background");
    if (background && *background == json(true)) return start_install(session, fs::path(*path), std::string(LOCAL_INSTALL), activate, false);
    auto& state = session.denoise;
    if (state.install) return std::unexpected(bad(INSTALL_ID, "another model is being installed"));
    if (!state.models_dir) return std::unexpected(bad(INSTALL_ID, std::string(NO_MODELS_DIR)));
    // The last two values say that the licence is accepted and that the file isn't to be moved, so
    // the user's own file is copied and stays where it is.
    InstallRequest request{*state.models_dir, state.loader, state.seams, state.settings.run_on_choice(),
                           session.now(), std::string(INSTALL_ID), fs::path(*path), true, false};
    auto done = install_file(request);
    if (!done) return std::unexpected(std::move(done.error()));
    return activate_install(session, done->first, std::move(done->second), activate);
}

Outcome start_install(Session& session, const fs::path& path, const std::string& id, bool activate, bool moved) {
    auto& state = session.denoise;
    if (state.install) return std::unexpected(bad(INSTALL_ID, "another model is being installed"));
    if (!state.models_dir) return std::unexpected(bad(INSTALL_ID, std::string(NO_MODELS_DIR)));
    InstallRequest request{*state.models_dir, state.loader, state.seams, state.settings.run_on_choice(),
                           session.now(), std::string(INSTALL_ID), path, true, moved};
    auto [tx, rx] = preview::channel::make<dn::InstallJob::Result>();
    // A token owned by the worker's function. Once that function is destroyed the weak pointer
    // expires, which is how finish_downloads notices a worker that ended without sending anything.
    auto alive = std::make_shared<const int>(0);
    std::weak_ptr<const void> worker = alive;
    auto started = dn::start_detached(
        "denoise-model-install", INSTALL_STACK,
        [request = std::move(request), tx = std::move(tx), alive = std::move(alive)]() mutable {
            dn::InstallJob::Result result = std::unexpected(base::ErrorCause{});
            {
                // Waits here, on the worker, until the memory gate grants the permit. The inner
                // block gives it back before the result is sent.
                const memory::Permit permit = memory::work_gate().acquire(INSTALL_PERMIT);
                try {
                    auto done = install_file(request);
                    if (done) result = std::move(*done);
                    else result = std::unexpected(base::ErrorCause{done.error().kind(), error_text(done.error())});
                } catch (...) {
                    // An exception leaving the thread's function would terminate the program, so
                    // it becomes an error result.
                    result = std::unexpected(base::ErrorCause{base::ErrorKind::Internal, "the model installation stopped unexpectedly"});
                }
            }
            // A download is removed whether the install worked or not; it may still be there when
            // the rename fell back to a copy or when a check failed early. This happens before the
            // send, so the file has been dealt with when the result arrives.
            if (request.moved) remove_quietly(request.path);
            tx.send(std::move(result));
        });
    if (!started) return std::unexpected(bad(INSTALL_ID, "could not start installation: " + started.error()));
    state.install = dn::InstallJob{std::move(rx), id, activate, std::move(worker)};
    // Shows the install in the download list under its id; a local file uses the fixed
    // LOCAL_INSTALL id.
    state.downloads.set_outcome(id, model_download::Installing{});
    return json{{"started", id}};
}

// Finishes an install on the session: selects the model if asked, reloads the denoise state and
// hands over the model that is already loaded. The answer must hold installed.id as a string, or
// nothing is changed.
Outcome activate_install(Session& session, const json& answer, std::shared_ptr<Model> loaded, bool activate) {
    const auto& dir = session.denoise.models_dir;
    if (!dir) return std::unexpected(bad(INSTALL_ID, std::string(NO_MODELS_DIR)));
    const json* id_value = nullptr;
    if (answer.is_object() && answer.contains("installed") && answer["installed"].is_object() &&
        answer["installed"].contains("id") && answer["installed"]["id"].is_string())
        id_value = &answer["installed"]["id"];
    if (!id_value) return std::unexpected(bad(INSTALL_ID, "missing installed id"));
    const std::string id = id_value->get<std::string>();
    dn::Settings settings = dn::read_settings(*dir);
    if (activate) {
        settings.model = id;
        if (auto written = dn::write_settings(*dir, settings); !written) return std::unexpected(as_message(written.error()));
    }
    // Comes after the settings are written and before the slot is filled, since the reload decides
    // which model is active.
    DenoiseWork{session}.reload();
    // The active model may be a different one when activate is false; then the loaded object isn't
    // put in the slot. The slot's lock is held while its model is swapped.
    if (auto& active = session.denoise.active; active && active->id == id && active->slot) {
        std::lock_guard held(active->slot->lock);
        active->slot->model = std::move(loaded);
    }
    json out = answer;
    // Can be true even with activate false, when the settings already named this model.
    out["installed"]["selected"] = settings.model == id;
    // Replaces the installed id set by install_file with the id of the selected model, or null if
    // none is selected.
    out["model"] = settings.model ? json(*settings.model) : json(nullptr);
    return out;
}

}  // namespace zorva::engine::cmd::denoise
