// The model dialog of both features: what the model is and under which terms it comes, the
// box that accepts them, and what confirming starts. Nothing is installed or fetched before
// the box is ticked, and every install and download says so to the engine.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/widgets/widgets.h"
#include "panels/json_fields.h"
#include "panels/models/parts.h"
#include "panels/models/twin.h"

namespace zorva::ui::panels {

namespace {

using nlohmann::json;
using json_fields::array_of;
using json_fields::is_true;
using json_fields::member;
using models::is_text;
using models::Look;
using models::text_of;
using models::Twin;

// Turns a missing, null or otherwise shaped value into an empty object, so that the lookups that
// follow find nothing instead of failing. The result is a copy.
json object_or_empty(const json* value) { return value && value->is_object() ? *value : json::object(); }

// Says what happens after the download, which differs by model: a face detector is only installed,
// while any other face model is also put to use and turns recognition on.
std::string download_sentence(const Twin& twin, const json& info, const json& model) {
    const std::string host = is_text(info, "host") ? text_of(info, "host") : std::string("its own repository");
    if (!twin.denoise) {
        const bool detector = text_of(model, "role") == "detector";
        return fmt::format("Downloads from {}. Once it has arrived and checked out, Kelvara Zorva installs it{}.", host,
                           detector ? "" : ", starts using it and turns face recognition on");
    }
    // download_info sets this domain for denoise models, so a dialog opened through it promises
    // that the model is put to use.
    const std::string ending(text_of(info, "domain") == "denoise" ? i18n::tr("starts using it for AI Denoise")
                                                                   : i18n::tr("makes AI Denoise available"));
    // The translated pattern is known only at run time, hence fmt::runtime. A translation may not
    // hold more placeholders than the two arguments given here, or formatting throws.
    return fmt::format(
        fmt::runtime(i18n::tr("Downloads from {}. Once it has arrived and checked out, Kelvara Zorva installs it, {}.")),
        host, ending);
}

// Shows the file's own reason when the info has one and a general sentence for the feature
// otherwise. There is no box to tick here, so the terms cannot be accepted for such a file.
void unsupported_body(const Twin& twin, kit::Ui& ui, const theme::Tokens& t, const json& info) {
    models::text(ui, i18n::tr("This file cannot be used yet"), t.warning, {.size = 13.5f, .semibold = true});
    std::string reason;
    if (is_text(info, "reason"))
        reason = twin.shown(text_of(info, "reason"));
    else
        reason = twin.denoise ? std::string(i18n::tr("It is not a denoise model Kelvara Zorva understands"))
                              : std::string("It is not a face recognition model Kelvara Zorva understands");
    models::text(ui, faces::sentence(reason), t.text_dim);
    const json* size = member(info, "sizeBytes");
    models::text(ui, fmt::format("{} · {}", text_of(info, "fileName"), size ? twin.mb(*size) : std::string()), t.text_weak);
}

// Draws the dialog for both features; the twin supplies what differs between them. The info is
// JSON whose fields may be missing or null, so each is tested before use, and an info without a
// kind is treated as unsupported.
void body(const Twin& twin, const ViewScope& scope, kit::Ui& ui, const theme::Tokens& t, const json& info, bool& accepted) {
    const std::string kind = is_text(info, "kind") ? text_of(info, "kind") : std::string("unsupported");
    if (kind == "unsupported") {
        unsupported_body(twin, ui, t, info);
        return;
    }
    // From here on both are objects, possibly empty ones, so a model without a licence still
    // draws, with the fields it lacks left out.
    const json model = object_or_empty(member(info, "model"));
    const json licence = object_or_empty(member(model, "licence"));
    const json* size = member(info, "sizeBytes");
    ui.horizontal([&](kit::Ui& line) {
        models::text(line, is_text(model, "name") ? text_of(model, "name") : text_of(info, "fileName"), t.text,
                     {.size = 14, .semibold = true, .wrap = false});
        models::text(line, size ? twin.mb(*size) : std::string(), t.text_weak, {.wrap = false});
    });
    if (is_true(member(info, "alreadyInstalled")))
        models::text(ui,
                     twin.denoise ? i18n::tr("Already installed. Remove it before installing a replacement.")
                                  : i18n::tr("Already installed. Installing again is harmless."),
                     t.text_weak);
    if (is_text(info, "download")) models::text(ui, download_sentence(twin, info, model), t.text_dim);
    // Only a plain "yes" to commercial use gets the normal text colour; any other answer, or none,
    // is drawn as a warning.
    models::text(ui, twin.licence_line(model), text_of(licence, "commercial") == "yes" ? t.text : t.warning,
                 {.size = 12.5f, .semibold = true});
    if (const std::string notice = text_of(licence, "notice"); !notice.empty()) models::text(ui, notice, t.text_dim);
    if (const std::string provenance = text_of(model, "provenance"); !provenance.empty())
        models::text(ui, fmt::format(fmt::runtime(i18n::tr("Trained on: {}")), provenance), t.text_weak);
    // A draft is a model whose details were partly assumed, so the assumptions are listed before
    // the user accepts. Entries that are not strings are skipped.
    if (kind == "draft") {
        ui.add_space(2);
        models::text(ui, i18n::tr("Kelvara Zorva does not know this model, so it assumed:"), t.text_dim);
        for (const json& assumption : array_of(info, "assumptions"))
            if (assumption.is_string())
                models::text(ui, fmt::format("•  {}", twin.shown(assumption.get_ref<const std::string&>())), t.text_weak,
                             {.size = 12});
    }
    // The model's own source comes before the licence's address. Without either there is no link,
    // and without an open_link service a click does nothing.
    const std::string page = is_text(model, "source") ? text_of(model, "source") : text_of(licence, "url");
    if (is_text(model, "source") || is_text(licence, "url")) {
        const kit::Response link = ui.link(twin.shown("Open the model's page"));
        widgets::register_widget(ui.ctx(), fmt::format("{}:page", twin.dialog), link.rect);
        if (link.clicked() && scope.services.open_link) (void)scope.services.open_link(page);
    }
    ui.add_space(4);
    // Writes through to the caller's flag, the value that install() later demands as accepted.
    settings::check(ui, twin.denoise ? "denoiseModel.accept" : "faceModel.accept", accepted,
                    "I have read these terms and accept them for my own use");
    const std::string_view privacy =
        is_text(info, "download")
            ? "Nothing is fetched until you accept. The model is kept on this computer only; Kelvara Zorva never uploads or shares it."
            : "The model is kept on this computer only. Kelvara Zorva never uploads or shares it.";
    models::text(ui, twin.shown(privacy), t.text_weak, {.size = 11.5f});
}

// Builds an info of the shape body() reads from a model in the list, so a download and a local
// file share one dialog. A field the model lacks becomes null, which is not text: without a
// downloadHost, for instance, the sentence names "its own repository". The id is stored under
// "download", and its presence there makes install() fetch the model instead of reading a file.
json download_info(const json& model, bool denoise) {
    const auto copied = [&](const char* key) { return model.is_object() && model.contains(key) ? model.at(key) : json(); };
    json info = {{"kind", "known"},
                 {"fileName", copied("id")},
                 {"sizeBytes", copied("sizeBytes")},
                 {"model", model},
                 {"alreadyInstalled", false},
                 {"download", copied("id")},
                 {"host", copied("downloadHost")},
                 {"assumptions", json::array()},
                 {"reason", nullptr}};
    if (denoise) info["domain"] = "denoise";
    return info;
}

void open_settings(const ViewScope& scope, std::string_view tab) {
    scope.state.dialog = state::Dialog(state::dialogs::Settings{std::string(tab)});
}

// Starts the download of the info's model and watches it; the command's answer or its error.
std::expected<json, std::string> download(const Twin& twin, const panels::models::ModelScope& scope, const std::string& id) {
    // Tells the engine that the terms were accepted without testing it here, so callers must have
    // checked the box first, as both install functions do.
    auto started = scope.commands.run_typed(twin.command("models.download"), json{{"id", id}, {"acknowledged", true}});
    if (!started) return std::unexpected(started.error().message);
    // Watched only once the command has started the download, so a refused one leaves no entry
    // behind and the dialog stays open with its error.
    twin.watched(scope).push_back(id);
    // Replaces the open dialog with the settings on this feature's tab. The answer is a local
    // value and outlives that change.
    open_settings(scope, twin.feature);
    return std::move(*started);
}

}  // namespace

namespace faces {

void model_dialog(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const json& info, bool& accepted) {
    body(models::faces_twin(), scope, ui, tokens, info, accepted);
}

void open_download_dialog(const ViewScope& scope, const json& model) {
    scope.state.dialog = state::Dialog(state::dialogs::FaceModel{std::string(), download_info(model, false), false});
}

std::expected<json, std::string> install(const panels::models::ModelScope& scope, std::string_view path, const json& info, bool accepted) {
    // Checked before anything else, so a refusal runs no command and changes no state.
    if (!accepted) return std::unexpected(std::string("Tick the box to accept the model's terms first"));
    // Whatever comes of it, the list is read again.
    ++scope.faces.generation;
    // A download takes its id from the info and ignores the path. It returns as soon as the
    // download has started, so the status line below is written only for local files.
    if (is_text(info, "download")) return download(models::faces_twin(), scope, text_of(info, "download"));
    // Here the answer already describes the installed model, which is why the status line can name
    // it.
    auto installed = scope.commands.run_typed("faces.models.install", json{{"path", path}, {"acknowledged", true}});
    if (!installed) return std::unexpected(installed.error().message);
    // If the answer lacks the model, this is an empty object: the name falls back to "The model"
    // and the role does not count as a detector.
    const json model = object_or_empty(member(*installed, "installed"));
    const std::string name = is_text(model, "name") ? text_of(model, "name") : std::string("The model");
    // A detector alone does not switch recognition on, so its message claims only the
    // installation.
    scope.state.runtime.status = text_of(model, "role") == "detector"
                                     ? fmt::format("{} is installed", name)
                                     : fmt::format("{} is installed and in use: face recognition is on", name);
    open_settings(scope, "faces");
    return std::move(*installed);
}

}  // namespace faces

namespace denoise {

void model_dialog(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, const json& info, bool& accepted) {
    body(models::denoise_twin(), scope, ui, tokens, info, accepted);
}

void open_download_dialog(const ViewScope& scope, const json& model) {
    scope.state.dialog = state::Dialog(state::dialogs::DenoiseModel{download_info(model, true), false});
}

// Works like faces::install, except that a local file's path comes from the info and that file is
// installed in the background.
std::expected<json, std::string> install(const panels::models::ModelScope& scope, const json& info, bool accepted) {
    if (!accepted) return std::unexpected(std::string(i18n::tr("Tick the box to accept the model's terms first")));
    // Moved on before any command runs, so the list is read again after a failure too.
    ++scope.denoise.generation;
    if (is_text(info, "download")) return download(models::denoise_twin(), scope, text_of(info, "download"));
    // An info that names neither a download nor a path leaves nothing to install, so it ends in an
    // error before the command.
    if (!is_text(info, "path")) return std::unexpected(std::string(i18n::tr("There is no model file to install")));
    // With "background" set, an answer means that the work has started, not that the model is
    // ready, so no status line announces an installation here.
    auto started = scope.commands.run_typed("denoise.models.install",
                                 json{{"path", text_of(info, "path")}, {"acknowledged", true}, {"background", true}});
    if (!started) return std::unexpected(started.error().message);
    // A local install has no download id, so it joins the list of downloads under a fixed name. As
    // with a download, this happens only after the command has succeeded.
    scope.denoise.downloads.emplace_back("local-install");
    open_settings(scope, "denoise");
    return std::move(*started);
}

}  // namespace denoise

}  // namespace zorva::ui::panels
