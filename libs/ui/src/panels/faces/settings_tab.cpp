// The Faces tab from "faces.models.list": the no-folder hint when the engine has nowhere to
// keep face models (or could not answer), else the recognition switch and the scan's progress,
// the processor the models run on, the model rows, a model file of the user's own, and what the
// catalog file and the detector say.

#include "zorva/ui/panels/faces/settings_tab.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/models/model_scope.h"
#include "zorva/ui/panels/models/models.h"
#include "panels/models/parts.h"
#include "zorva/engine/session.h"
#include "panels/json_fields.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/texts/labels.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::faces {

namespace {

using nlohmann::json;
using json_fields::array_of;
using json_fields::is_true;
using json_fields::member;

// Draws the whole tab from one JSON list fetched at the top of settings_tab; the helpers read
// fields of that list or the scan reading in the shared face state. Controls do not change the
// list themselves: they send a command, and a successful switch raises the generation number that
// is passed along when the list is next asked for. What is drawn therefore follows the engine's
// answer, not the click. Missing or mistyped fields are expected and mostly fall back to a plain
// text or an unticked box.
constexpr std::size_t CATALOG_ERRORS_SHOWN = 3;
constexpr float SCAN_BAR_WIDTH = 380;

// Recognition can run: the build runs the models and the chosen one is installed.
bool usable(const json& list) {
    // All of these must hold: a runtime, a chosen embedder given as text, and a listed model with
    // that id marked installed. A null embedder counts as no choice.
    if (!is_true(member(list, "runtime"))) return false;
    const json* embedder = member(list, "embedder");
    if (!embedder || !embedder->is_string()) return false;
    for (const json& m : array_of(list, "models"))
        if (member(m, "id") && *member(m, "id") == *embedder && is_true(member(m, "installed"))) return true;
    return false;
}

// A switch sent at once; after a failure the list still holds the old value.
void send_switch(const panels::models::ModelScope& scope, std::string_view command, json params) {
    if (auto done = scope.commands.run_typed(command, std::move(params)))
        ++scope.faces.generation;
    else
        scope.commands.toast_for(done.error().message, toast::SHORT_SECONDS);
}

void device_line(kit::Ui& ui, const theme::Tokens& t, const json* gpu, const char* stage, std::string_view label) {
    const json* entry = gpu ? member(*gpu, stage) : nullptr;
    std::string device;
    std::string reason;
    // The order of the cases matters: no entry means nothing is loaded, a running check hides any
    // device already named, and without a device name the CPU is shown. The reason is filled in
    // that last case alone and becomes the hover text.
    if (!entry || entry->is_null()) {
        device = i18n::tr("Not loaded yet");
    } else if (is_true(member(*entry, "checking"))) {
        device = i18n::tr("Checking the GPU…");
    } else if (const json* d = member(*entry, "device"); d && d->is_string()) {
        device = d->get<std::string>();
    } else {
        device = i18n::tr("CPU");
        if (const json* why = member(*entry, "why"); why && why->is_string()) reason = sentence(why->get_ref<const std::string&>());
    }
    ui.horizontal([&](kit::Ui& line) {
        (void)settings::row_text(line, i18n::tr(label), t.text_weak);
        line.add_space(8);
        const kit::Response r = settings::row_text(line, device, t.text);
        widgets::register_widget(line.ctx(), "faces:device:", stage, r.rect);
        if (!reason.empty()) line.on_hover_text(r, reason);
    });
}

// The scan's progress while recognition runs, from the face pump's latest reading.
void scan_line(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& t, bool running) {
    const PumpReading& r = scope.faces.reading;
    // Recognition being switched on is not enough: without an active reading there are no numbers
    // to show.
    if (!running || !r.active) return;
    if (r.pending_photos == 0) {
        settings::note(ui, fmt::format(fmt::runtime(i18n::tr("{} faces learned.")), r.indexed_faces), t.text_weak);
        return;
    }
    // The share still to do, against the peak: 30 pending of 120 gives 0.25, so the bar stands at
    // 0.75. The lower limit of 1 avoids dividing by zero.
    const double left = static_cast<double>(r.pending_photos) / static_cast<double>(std::max<std::uint64_t>(r.peak, 1));
    models::bar(ui, "faces:scanProgress", 1 - left,
                fmt::format(fmt::runtime(i18n::tr("Scanning photos for faces: {} left · {} faces so far")), r.pending_photos,
                            r.indexed_faces),
                SCAN_BAR_WIDTH, 11.5f);
}

// Draws the models of one role in list order, each paired with its download record, so the
// detector and the embedder sections can share the same entries and records.
void rows_of(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& t, const json& entries, const json& records,
             std::string_view role, bool runtime) {
    for (const json& m : entries)
        if (const json* r = member(m, "role"); r && *r == role) model_row(scope, ui, t, m, models::record_of(records, m), runtime);
}

// Asks for an installed detector, whereas first_detector takes the first one listed, installed or
// not.
bool has_installed_detector(const json& models) {
    for (const json& m : models)
        if (member(m, "role") && *member(m, "role") == "detector" && is_true(member(m, "installed"))) return true;
    return false;
}

// The pointer leads into the given array and is valid no longer than that array; null means that
// no detector is listed.
const json* first_detector(const json& models) {
    for (const json& m : models)
        if (member(m, "role") && *member(m, "role") == "detector") return &m;
    return nullptr;
}

}  // namespace

void settings_tab(const panels::models::ModelScope& scope, kit::Ui& ui, const theme::Tokens& tokens) {
    // Held by value for the whole function, because the pointers and references taken below lead
    // into it.
    const json list = models(scope, scope.faces, ui.ctx());
    settings::heading(ui, tokens, "Face recognition");
    const json* dir = member(list, "dir");
    // A missing dir is handled like a null one, so a list without it ends here with a single hint
    // and no controls.
    if (!dir || dir->is_null()) {
        settings::hint(ui, tokens, "This build has nowhere to keep face models, so the model list is not available. (The desktop app has.)");
        return;
    }
    const bool can_run = usable(list);
    const bool enabled = is_true(member(list, "enabled"));
    const bool runtime = is_true(member(list, "runtime"));
    // A scope of its own, so that disabling the check box does not carry over to the controls
    // below.
    ui.scope([&](kit::Ui& box) {
        // Always possible to turn off; turning on needs a usable model.
        const bool changeable = can_run || enabled;
        box.set_enabled(changeable);
        // The box is drawn from the list's value, and a result comes back only when the user asks
        // for a change.
        if (const auto want = widgets::check_box(box, "check:settings.facesEnabled", "Recognise faces (experimental)", enabled))
            send_switch(scope, "faces.enable", json{{"enabled", *want}});
        // A box that cannot be ticked says why (the box's own hover text is for enabled ones).
        if (!changeable)
            box.on_disabled_hover_text(box.interact(box.min_rect(), box.id().with("why"), kit::Sense::hover()),
                                       i18n::tr("Choose a model below (Use) to start."));
    });
    settings::hint(ui, tokens, "Suggests who is in a photo from the faces you have named. Everything stays on your computer.");
    // Two different obstacles: with a runtime the user can still choose a model, without one no
    // choice would make recognition run.
    if (!can_run) {
        if (runtime)
            settings::hint(ui, tokens, "Choose a model below (Use) to start.");
        else
            settings::hint(ui, tokens, "This build cannot run recognition models: they can be added and chosen, not used.");
    }

    // Needs both, as the switch can still be on after the chosen model has gone.
    scan_line(scope, ui, tokens, can_run && enabled);
    // Fetched once and used for both groups of model rows.
    const json records = models::downloads(scope, "faces");

    settings::heading(ui, tokens, "Processor");
    // May be null: the CPU box is then unticked and both device lines say that nothing is loaded
    // yet.
    const json* gpu = member(list, "gpu");
    if (const auto want = widgets::check_box(ui, "check:settings.facesCpuOnly", "Run face models on the CPU only",
                                             gpu ? is_true(member(*gpu, "cpuOnly")) : false))
        send_switch(scope, "faces.gpu", json{{"cpuOnly", *want}});
    device_line(ui, tokens, gpu, "detection", "Detection");
    device_line(ui, tokens, gpu, "recognition", "Recognition");
    settings::hint(ui, tokens, "A face model uses the GPU only when a check shows it gives the same results faster.");

    const json& entries = array_of(list, "models");
    settings::heading(ui, tokens, "Face detector");
    rows_of(scope, ui, tokens, entries, records, "detector", runtime);
    if (!has_installed_detector(entries)) settings::hint(ui, tokens, "Detect Faces (Photo menu) needs it: a small one-time download.");
    settings::heading(ui, tokens, "Recognition models");
    rows_of(scope, ui, tokens, entries, records, "embedder", runtime);

    ui.add_space(6);
    ui.horizontal([&](kit::Ui& line) {
        // Either picker is enough to enable this row.
        line.set_enabled(static_cast<bool>(scope.services.pick) || static_cast<bool>(scope.services.pick_face_model));
        if (models::button(line, "faces:addModel", i18n::tr("Add a model file…")).clicked())
            (void)scope.commands.run_typed("dialog.faceModel", json::object());
        models::text(line, i18n::tr("or drop a .onnx file on the window"), tokens.text_weak, {.wrap = false});
    });
    if (const json* catalog = member(list, "catalog")) {
        std::size_t shown = 0;
        for (const json& error : array_of(*catalog, "errors")) {
            // Counts before comparing, so three entries pass and the fourth ends the loop. Entries
            // that are not text count as well, though they draw nothing.
            if (shown++ == CATALOG_ERRORS_SHOWN) break;
            if (error.is_string())
                models::text(ui, fmt::format("catalog.json: {}", error.get_ref<const std::string&>()), tokens.warning,
                             {.size = 11.5f});
        }
    }
    if (const json* detector = first_detector(entries)) {
        ui.add_space(4);
        const json* name = member(*detector, "name");
        const json* size = member(*detector, "sizeBytes");
        settings::note(ui,
                       fmt::format(fmt::runtime(i18n::tr("Faces are found by {} ({}, included).")),
                                   name && name->is_string() ? name->get<std::string>() : std::string(i18n::tr("the detector")),
                                   size ? mb(*size) : std::string()),
                       tokens.text_weak);
    }
}

}  // namespace zorva::ui::panels::faces
