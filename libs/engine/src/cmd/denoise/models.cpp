// Listing, inspecting, choosing, removing and testing the installed denoise models.

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "cmd/denoise/files.h"
#include "zorva/base/unicode.h"
#include "zorva/denoise_core/manifest/known.h"
#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/settings.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

namespace zorva::engine::denoise {

namespace known = denoise_core::known;

// An unset `entries` hands the lookup to the program's built-in table. Once `entries` is set it
// replaces that table completely, so an empty list finds nothing rather than falling back. If two
// entries share an id, the first wins.
std::optional<known::Known> KnownTable::find(std::string_view id) const {
    if (!entries) return known::find(id);
    for (const auto& entry : *entries)
        if (entry.manifest.id == id) return entry;
    return std::nullopt;
}

// An entry whose manifest gives no sha256 never matches, because an empty optional differs from
// every string.
std::optional<known::Known> KnownTable::by_sha256(std::string_view sha256) const {
    if (!entries) return known::by_sha256(sha256);
    for (const auto& entry : *entries)
        if (entry.manifest.sha256 == sha256) return entry;
    return std::nullopt;
}

// Compares the hash of the downloaded file, which is kept apart from the `manifest.sha256` that
// by_sha256() looks at. Entries without a download are passed over.
std::optional<known::Known> KnownTable::by_download_sha256(std::string_view sha256) const {
    if (!entries) return std::nullopt;  // the program's own table has no downloads
    for (const auto& entry : *entries)
        if (entry.download && entry.download->sha256 == sha256) return entry;
    return std::nullopt;
}

}  // namespace zorva::engine::denoise

namespace zorva::engine::cmd::denoise {
namespace {

namespace fs = std::filesystem;
namespace dn = engine::denoise;
namespace manifest = denoise_core::manifest;
using nlohmann::json;

constexpr std::string_view LIST_ID = "denoise.models.list";
// The ids given to bad() repeat the text in specs(), so renaming a command means changing both
// places.
constexpr std::string_view INSPECT_ID = "denoise.models.inspect";
constexpr std::string_view SELECT_ID = "denoise.models.select";
constexpr std::string_view REMOVE_ID = "denoise.models.remove";
constexpr std::string_view TEST_ID = "denoise.models.test";

json or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

// Builds one entry of the `models` array. Values the manifest may lack become null instead of
// being left out, so every row has the same keys. `known` and `installed` are constants here: the
// row describes a model found on disk, not one from the known table.
json row(const DenoiserManifest& m, const std::optional<std::string>& host, bool selected, const json& accepted) {
    json out = json::object();
    out["id"] = m.id;
    out["name"] = m.name;
    out["version"] = m.version;
    out["licence"] = denoise_core::licence::to_value(m.licence);
    out["provenance"] = m.provenance;
    out["source"] = or_null(m.source);
    out["sizeBytes"] = m.size_bytes ? json(*m.size_bytes) : json(nullptr);
    out["sha256"] = or_null(m.sha256);
    out["tile"] = m.tile;
    out["known"] = false;
    out["downloadHost"] = or_null(host);
    out["installed"] = true;
    out["selected"] = selected;
    out["accepted"] = accepted;
    return out;
}

EngineError fail(std::string_view context, const base::ErrorCause& error) { return as_message(prefixed(context, error)); }

Outcome list(Session& session, const json&) {
    DenoiseWork{session}.refresh_active(true);
    const auto& dir = session.denoise.models_dir;
    // Without a models folder the reply is still a success: default settings, a null `dir` and no
    // rows.
    const dn::Settings settings = dir ? dn::read_settings(*dir) : dn::Settings{};
    const dn::KnownTable& table = session.denoise.seams->known;
    json rows = json::array();
    if (dir)
        for (const auto& model : dn::installed_models(*dir)) {
            // Models whose id is in the known table get no row, which agrees with the constant
            // `known: false` that row() writes.
            if (table.find(model.manifest.id)) continue;
            rows.push_back(row(model.manifest, std::nullopt, settings.model == model.manifest.id, model.accepted));
        }
    const auto products = DenoiseFacts{session}.products_dir();
    // The cache size comes from a file, so it is brought into range for the reply: unset gives 20,
    // 0 gives 1 and 50000 gives 10000.
    return json{{"dir", dir ? json(dir->string()) : json(nullptr)},
                {"productsDir", products ? json(products->string()) : json(nullptr)},
                {"model", or_null(settings.model)},
                {"runtime", true},
                {"auto", settings.auto_make.value_or(true)},
                {"cacheGb", std::clamp<std::uint32_t>(settings.cache_gb.value_or(20), 1, 10000)},
                {"threads", settings.threads ? json(*settings.threads) : json(nullptr)},
                {"runOn", dn::run_on_text(settings.run_on_choice())},
                {"models", std::move(rows)}};
}

// Works from the description beside the model. The .onnx file itself is only asked for its size
// and is neither opened nor loaded here.
Outcome inspect(Session& session, const json& params) {
    const auto text = str_param(params, "path");
    if (!text) return std::unexpected(bad(INSPECT_ID, "missing `path`"));
    const fs::path path(*text);
    if (!onnx_extension(path)) return std::unexpected(bad(INSPECT_ID, "choose an .onnx file with denoise-model.json beside it"));
    const fs::path folder = path.parent_path();
    const fs::path description = folder / "denoise-model.json";
    const auto bytes = dn::read_capped(description, dn::MANIFEST_CAP);
    if (!bytes) {
        // read_capped() gives no bytes both for a missing file and for one it could not take, so
        // the checks that follow find out which message fits: present but unreadable or too large,
        // another app's model.json, or no description at all.
        if (is_file(description)) return std::unexpected(bad(INSPECT_ID, "denoise-model.json could not be read or is too large"));
        if (is_file(folder / "model.json"))
            return std::unexpected(bad(
                INSPECT_ID, "No denoise-model.json beside this .onnx file. The model.json there is another app's "
                            "description, which Kelvara Zorva does not read: it needs its own denoise-model.json (see "
                            "docs/denoise.md)"));
        return std::unexpected(bad(INSPECT_ID, "No denoise-model.json beside this .onnx file: Kelvara Zorva needs one "
                                               "that says how to use the model (see docs/denoise.md)"));
    }
    const auto parsed = manifest::parse(*bytes);
    if (!parsed)
        return std::unexpected(bad(INSPECT_ID, fmt::format("denoise-model.json: {} (see docs/denoise.md)", parsed.error().message())));
    // Checked after parsing, so a faulty description is reported even when there is no models
    // folder.
    const auto& dir = session.denoise.models_dir;
    if (!dir) return std::unexpected(bad(INSPECT_ID, std::string(NO_MODELS_DIR)));
    const std::string name = path.filename().string();
    std::error_code ec;
    // The error_code form does not throw. A failure leaves `ec` set and `sizeBytes` becomes null,
    // while the rest of the reply still goes out.
    const auto size = fs::file_size(path, ec);
    return json{{"kind", "model"},
                {"domain", "denoise"},
                {"path", *text},
                {"fileName", name.empty() ? json(nullptr) : json(base::to_valid_utf8(name))},
                {"model", manifest::to_value(*parsed)},
                {"sizeBytes", ec ? json(nullptr) : json(size)},
                {"alreadyInstalled", is_file(*dir / parsed->id / "model.onnx")}};
}

// A missing `id` and a null one mean the same: `id` stays empty and the stored choice is cleared.
// A string must name an installed model, and this is checked before the settings are touched.
Outcome select(Session& session, const json& params) {
    const auto& dir = session.denoise.models_dir;
    if (!dir) return std::unexpected(bad(SELECT_ID, std::string(NO_MODELS_DIR)));
    std::optional<std::string> id;
    if (const json* value = param(params, "id"); value && !value->is_null()) {
        if (!value->is_string()) return std::unexpected(bad(SELECT_ID, "`id` must be a model id or null"));
        id = value->get<std::string>();
        const auto models = dn::installed_models(*dir);
        if (std::ranges::none_of(models, [&](const dn::Installed& m) { return m.manifest.id == *id; }))
            return std::unexpected(bad(SELECT_ID, "that denoise model is not installed"));
    }
    // The whole settings record is read and written back with one field changed, so that the cache
    // size, threads and other choices survive.
    dn::Settings settings = dn::read_settings(*dir);
    settings.model = id;
    if (auto written = dn::write_settings(*dir, settings); !written) return std::unexpected(as_message(written.error()));
    DenoiseWork{session}.reload();
    return json{{"model", or_null(id)}};
}

Outcome remove(Session& session, const json& params) {
    const auto text = str_param(params, "id");
    if (!text) return std::unexpected(bad(REMOVE_ID, "missing `id`"));
    const auto& dir = session.denoise.models_dir;
    if (!dir) return std::unexpected(bad(REMOVE_ID, std::string(NO_MODELS_DIR)));
    const std::string id(*text);
    // The id becomes a folder name under the models folder, and that folder is deleted with all it
    // holds, so its form is checked before any path is built from it.
    if (!denoise_core::licence::valid_id(id)) return std::unexpected(bad(REMOVE_ID, "not a model id"));
    const fs::path folder = *dir / id;
    if (!is_file(folder / "denoise-model.json")) return std::unexpected(bad(REMOVE_ID, "that model is not installed"));
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) return std::unexpected(fail("could not remove the model", base::ErrorCause::of_errno(ec.value(), ec.message())));
    dn::Settings settings = dn::read_settings(*dir);
    // An empty choice never equals an id, so removing a model while none is selected, or while
    // another one is, leaves the settings file alone.
    if (settings.model == id) {
        settings.model.reset();
        // The choice moves to the first other model that installed_models() returns. With A, B and
        // C listed in that order and B in use, removing B selects A. If none is left, the choice
        // stays empty.
        for (const auto& model : dn::installed_models(*dir))
            if (model.manifest.id != id) {
                settings.model = model.manifest.id;
                break;
            }
        if (auto written = dn::write_settings(*dir, settings); !written)
            return std::unexpected(as_message(written.error()));
    }
    DenoiseWork{session}.reload();
    return json{{"removed", id}, {"model", or_null(settings.model)}};
}

// A model that fails to load or fails its self-test is still a successful command: the reply has
// `ok: false` and the message as `result`. Errors are kept for a bad request or a record that
// cannot be saved.
Outcome test(Session& session, const json& params) {
    const auto text = str_param(params, "id");
    if (!text) return std::unexpected(bad(TEST_ID, "missing `id`"));
    const auto& dir = session.denoise.models_dir;
    if (!dir) return std::unexpected(bad(TEST_ID, std::string(NO_MODELS_DIR)));
    // Not const, because the record of the model found is changed in place below.
    auto models = dn::installed_models(*dir);
    const auto found = std::ranges::find_if(models, [&](const dn::Installed& m) { return m.manifest.id == *text; });
    if (found == models.end()) return std::unexpected(bad(TEST_ID, "that model is not installed"));
    const RunOn run_on = session.denoise.settings.run_on_choice();
    // Loading and testing share one result, so a load error and a self-test error take the same
    // path into the record and the reply.
    std::expected<json, base::ErrorCause> outcome = [&]() -> std::expected<json, base::ErrorCause> {
        auto loaded = (*session.denoise.loader)(found->model, found->manifest);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        return (*loaded)->self_test(run_on);
    }();
    // A reference into the local `models` list. The change lasts only if it is written to
    // installed.json below.
    json& record = found->accepted;
    // Without a record object there is nothing to add the result to, so it goes into the reply
    // alone.
    if (record.is_object()) {
        record["selfTest"] = outcome ? *outcome : json{{"ok", false}, {"error", outcome.error().message}};
        std::string bytes;
        try {
            // dump() throws if a string in the record, such as an error message, is not valid
            // UTF-8. The exception is turned into an ordinary command error here.
            bytes = record.dump(2);
        } catch (const json::exception& error) {
            return std::unexpected(fail("record", {base::ErrorKind::Malformed, error.what()}));
        }
        if (auto written = dn::write_atomic(found->model.parent_path() / "installed.json", bytes); !written)
            return std::unexpected(as_message(written.error()));
    }
    return json{{"id", found->manifest.id},
                {"ok", outcome.has_value()},
                {"result", outcome ? *outcome : json(outcome.error().message)}};
}

}  // namespace zorva::engine::cmd::denoise
