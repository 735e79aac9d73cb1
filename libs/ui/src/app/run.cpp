// The typed command runner, the toast, and the crop aspect the crop tool remembers.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/log.h"
#include "zorva/catalog/model/labels.h"
#include "zorva/engine/cmd/spec.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "app/follow_ups.h"
#include "zorva/ui/docking/docking.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/helpers.h"
#include "zorva/ui/app/ui_commands.h"
#include "zorva/ui/menus/menus.h"
#include "menus/arms.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/panels/notices/toast.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/texts/system_errors.h"

namespace zorva::ui {

namespace {

using nlohmann::json;
using i18n::tr;
using catalog::model::PhotoId;

constexpr double ERROR_TOAST = 6.0;

// A crop that is in use: mirrored, turned, not the whole picture, or with a stored aspect.
bool crop_in_use(const develop::settings::Crop& crop) {
    const auto& r = crop.geometry.rect;
    return crop.flip_h || crop.flip_v || crop.geometry.angle != 0 || r.x0 != 0 || r.y0 != 0 || r.x1 != 1 ||
           r.y1 != 1 || crop.aspect.has_value();
}

std::optional<develop::settings::Crop> active_crop(engine::Session& session) {
    const auto active = session.active();
    if (!active) return std::nullopt;
    const auto settings = engine::DevelopReads{session}.develop_of(*active);
    if (!settings) return std::nullopt;
    return (*settings)->crop;
}

// "{} Label" in each language, by locale order.
constexpr std::array<std::string_view, i18n::Locale::COUNT> LABEL_TOAST = {
    "{} Label",         "{}标签",    "{}標籤",    "{}ラベル",          "Rótulo {}", "Etiqueta {}", "Farbmarkierung {}",
    "Метка «{}»",       "Étiquette {}", "Мітка «{}»", "Etykieta {}", "Štítek {}", "Etichetta {}", "ჭდე „{}“",
};

const json& member(const json& params, std::string_view key) {
    static const json NONE;
    if (!params.is_object()) return NONE;
    auto found = params.find(key);
    return found == params.end() ? NONE : *found;
}

// The engine's record of the entry, then the UI's follow-up.
std::expected<json, CommandError> engine_run(ZorvaApp& app, const engine::cmd::Table::Entry& entry, json params) {
    auto& session = app.session();
    auto& state = app.state();
    const auto id = entry.engine->id;
    const auto* record = session.command_table.front<commands::UiHandlers>(entry);
    // Kept only for a follow-up that reads them: a command's parameters may be large (every id
    // of the library).
    const json sent = record && record->notify ? params : json();
    auto result = session.execute(*entry.engine, std::move(params));
    if (!result) {
        auto error = CommandError::from_engine(result.error());
        base::log::warn("zorva_ui", fmt::format("{}: {}", id, error.message));
        state.runtime.status = error.message;
        // Detection that failed for want of a detector offers its download.
        if (id == "faces.detect") panels::faces::offer_detector(app);
        return std::unexpected(std::move(error));
    }
    if (record && record->notify) record->notify(app, sent, *result);
    return std::move(*result);
}

// What a command was given to work on, kept before the parameters go to the runner: the
// first photos of its "ids" (or its "id") and its "path" (or "folder").
struct FailureSubject {
    std::vector<PhotoId> photos;
    std::size_t count = 0;
    std::optional<std::string> path;
};

constexpr std::size_t NAMED_PHOTOS = 256;

FailureSubject failure_subject(const json& params) {
    FailureSubject s;
    if (const json& ids = member(params, "ids"); ids.is_array()) {
        s.count = ids.size();
        for (const json& id : ids) {
            if (s.photos.size() == NAMED_PHOTOS) break;
            if (id.is_number_unsigned()) s.photos.push_back(PhotoId{id.get<std::uint64_t>()});
        }
    } else if (const json& id = member(params, "id"); id.is_number_unsigned()) {
        s.photos.push_back(PhotoId{id.get<std::uint64_t>()});
        s.count = 1;
    }
    for (const char* key : {"path", "folder"})
        if (const json& path = member(params, key); path.is_string() && !s.path) s.path = path.get<std::string>();
    return s;
}

// The name a failure gives what it failed on: the photo whose file the message names (of
// those the command was given, else of the selection), else the first photo given ("and 2
// more" for several), the path's last part, or the active photo's file name.
std::optional<std::string> failure_subject_name(const ZorvaApp& app, const FailureSubject& s,
                                                std::string_view message) {
    const auto& catalog = app.session().library.catalog;
    const auto& view = app.session().library.view;
    const auto named = [&](PhotoId id) -> std::optional<std::string> {
        const auto* photo = catalog.find_photo(id);
        if (!photo || photo->file_name.empty()) return std::nullopt;
        return photo->file_name;
    };
    std::vector<PhotoId> candidates = s.photos;
    if (candidates.empty()) {
        const std::size_t n = std::min(view.selection.size(), NAMED_PHOTOS);
        candidates.assign(view.selection.begin(), view.selection.begin() + static_cast<std::ptrdiff_t>(n));
        if (view.active) candidates.insert(candidates.begin(), *view.active);
    }
    for (const PhotoId id : candidates)
        if (auto name = named(id); name && message.find("/" + *name) != std::string_view::npos) return name;
    if (!s.photos.empty())
        if (auto name = named(s.photos.front())) {
            if (s.count <= 1) return name;
            return fmt::format(fmt::runtime(tr("{} and {} more")), *name, s.count - 1);
        }
    if (s.path) {
        const std::filesystem::path p = std::filesystem::path(*s.path).lexically_normal();
        const std::string last = (p.has_filename() ? p.filename() : p.parent_path().filename()).string();
        if (!last.empty()) return last;
    }
    if (view.active) return named(*view.active);
    return std::nullopt;
}

// Whether the session's table (the UI's records and the engine's) knows the command.
bool known_command(const ZorvaApp& app, std::string_view id) {
    return app.session().command_table.find(id) || commands::family(id);
}

// Whether the command works on the active photo or the selection when it names none.
bool photo_command(std::string_view id) {
    namespace cmd = engine::cmd;
    for (const auto& spec : cmd::command_specs())
        if (spec.id == id)
            return spec.by_ids || spec.enabled == &cmd::has_active || spec.enabled == &cmd::has_selection ||
                   spec.enabled == &cmd::has_library_selection || spec.enabled == &cmd::has_clipboard;
    return false;
}

// The command's label as the menus show it, without its trailing "…"; its id when it has none.
std::string failure_command_label(const ZorvaApp& app, std::string_view id) {
    if (const auto* row = commands::record(app.session().command_table, id); row && !row->label.empty())
        return std::string(tr(row->label));
    for (const auto& spec : engine::cmd::command_specs())
        if (spec.id == id && !spec.label.empty()) return std::string(tr(spec.label));
    return std::string(id);
}

// The failure as the user reads it (see ZorvaApp::shown_failure).
std::string failure_text(const ZorvaApp& app, std::string_view id, const FailureSubject& subject,
                         const CommandError& error) {
    const std::string& message = error.message;
    // Named when the command's photo, file or folder is what failed.
    using K = base::ErrorKind;
    const bool of_a_file = error.kind == K::NotFound || error.kind == K::Io || error.kind == K::TooLarge ||
                           error.kind == K::Corrupt || error.kind == K::Malformed;
    const bool given = !subject.photos.empty() || subject.path || photo_command(id);
    const bool named = texts::holds_system_error(message) || (of_a_file && known_command(app, id) && given);
    return texts::failure_for_user(failure_command_label(app, id),
                                   named ? failure_subject_name(app, subject, message) : std::nullopt, message);
}

}  // namespace

void ZorvaApp::toast_for(std::string text, double seconds) {
    // The system's own words stay in the log.
    std::string shown = texts::in_words(text);
    if (shown != text) base::log::info("zorva_ui", fmt::format("toast \"{}\": {}", shown, text));
    state().runtime.toast = state::Toast{std::move(shown), input_time_ + seconds, state::NO_LABEL};
}

void ZorvaApp::toast_error(std::string text) { toast_for(std::move(text), ERROR_TOAST); }

std::expected<json, CommandError> ZorvaApp::run_for_user(std::string_view id, json params) {
    const FailureSubject subject = failure_subject(params);
    auto result = run_typed(id, std::move(params));
    if (!result) toast_error(failure_text(*this, id, subject, result.error()));
    return result;
}

std::string ZorvaApp::shown_failure(std::string_view id, const json& params, const CommandError& error) const {
    return failure_text(*this, id, failure_subject(params), error);
}

std::expected<json, CommandError> ZorvaApp::run_typed(std::string_view id, json params) {
    // One look-up: the UI's record of the id (its own command, or its part in the engine's),
    // the engine's record, or the family the id belongs to.
    const auto* entry = session().command_table.find(id);
    const auto* record = entry ? session().command_table.front<commands::UiHandlers>(*entry) : nullptr;
    auto run = record ? record->run : nullptr;
    if (!entry)
        if (const auto* family = commands::family(id)) run = family->run;
    if (run) {
        if (auto outcome = run(*this, id, params)) {
            if (!*outcome) return std::unexpected(std::move(outcome->error()));
            // A panel, section or tool command brings the panel it needs forward.
            if (auto revealed = docking::reveal_command(*this, id); !revealed)
                return std::unexpected(CommandError(std::move(revealed.error())));
            return std::move(**outcome);
        }
    }
    if (!entry || !entry->engine) {
        auto error = CommandError::from_engine(engine::EngineError::UnknownCommand{std::string(id)});
        base::log::warn("zorva_ui", fmt::format("{}: {}", id, error.message));
        state().runtime.status = error.message;
        return std::unexpected(std::move(error));
    }
    return engine_run(*this, *entry, std::move(params));
}

std::expected<json, CommandError> ZorvaApp::run_engine(std::string_view id, json params) {
    const auto* entry = session().command_table.find(id);
    if (!entry || !entry->engine) return run_typed(id, std::move(params));
    return engine_run(*this, *entry, std::move(params));
}

// Toggling the aspect of an untouched crop leaves it free: the tool's aspect then comes from
// the remembered default, not from the photo.
menus::Outcome menus::arm::crop_aspect(ZorvaApp& app, std::string_view id, const json& params) {
    if (member(params, "aspect") != "toggle" || !app.crop_tool_aspect()) return std::nullopt;
    const auto crop = active_crop(app.session());
    if (!crop || crop_in_use(*crop)) return std::nullopt;
    return app.run_engine(id, json{{"aspect", "free"}});
}

namespace follow_up {

namespace {

void remember_crop_aspect(ZorvaApp& app) {
    auto& remembered = app.state().crop_default_aspect;
    if (auto crop = active_crop(app.session())) {
        remembered = crop->aspect
                         ? zorva::json::Boxed(json::array({crop->aspect->first / 100.0, crop->aspect->second / 100.0}))
                         : zorva::json::Boxed(json("free"));
    } else {
        remembered.reset();
    }
}

}  // namespace

void crop_aspect(ZorvaApp& app, const json& sent, const json&) {
    if (member(sent, "aspect") == "original")
        app.state().crop_default_aspect = zorva::json::Boxed(json("original"));
    else
        remember_crop_aspect(app);
}

void crop_rotate_aspect(ZorvaApp& app, const json&, const json&) { remember_crop_aspect(app); }

void mask_adjust(ZorvaApp& app, const json&, const json&) { app.state().mask_overlay = false; }

void clear_previews(ZorvaApp& app, const json&, const json& answer) {
    std::string text = fmt::format("\u2713 {}", tr("Clear Preview Cache"));
    const json& freed = member(answer, "freed");
    if (freed.is_number_unsigned() && freed.get<std::uint64_t>() > 0)
        text += fmt::format(" · {}", fmt::format(fmt::runtime(tr("{} freed")),
                                                  panels::dialogs::size_text(freed.get<std::uint64_t>())));
    app.toast_for(std::move(text), panels::toast::SHORT_SECONDS);
}

void save_metadata(ZorvaApp& app, const json&, const json& answer) {
    const json& written = member(answer, "written");
    const json& failed = member(answer, "failed");
    const std::size_t ok = written.is_array() ? written.size() : 0;
    const std::size_t bad = failed.is_array() ? failed.size() : 0;
    if (bad > 0) {
        // A save the user asked for that wrote nothing must not pass for one that did.
        const json& why = member(failed[0], "error");
        app.toast_error(fmt::format(fmt::runtime(tr("{} of {} XMP sidecars could not be written: {}")), bad, ok + bad,
                                    why.is_string() ? why.get<std::string>() : std::string()));
        return;
    }
    if (ok > 0) app.toast_for(fmt::format("\u2713 {}", tr("Save Metadata to File")), panels::toast::SHORT_SECONDS);
}

void compact(ZorvaApp& app, const json&, const json&) {
    app.toast_for(fmt::format("\u2713 {}", tr("Optimize Library")), panels::toast::SHORT_SECONDS);
}

void auto_sync(ZorvaApp& app, const json&, const json&) {
    app.toast_for(fmt::format("{}: {}", tr("Auto Sync"), tr(app.session().auto_sync ? "On" : "Off")),
                  panels::toast::SHORT_SECONDS);
}

void photo_label(ZorvaApp& app, const json& sent, const json&) {
    const json& text = member(sent, "label");
    const auto label =
        text.is_string() ? catalog::model::parse_color_label(text.get_ref<const std::string&>()) : std::nullopt;
    if (!label) {
        app.toast_for(std::string(tr("Color label cleared")), panels::toast::SHORT_SECONDS);
        return;
    }
    auto name = app.session().library.catalog.custom_label_name(*label);
    const std::string shown = name ? *name : std::string(tr(catalog::model::display_name(*label)));
    app.toast_for(fmt::format(fmt::runtime(LABEL_TOAST[static_cast<std::size_t>(i18n::language())]), shown),
                  panels::toast::SHORT_SECONDS);
    app.state().runtime.toast->label = static_cast<std::uint8_t>(*label);
}

void rename_person(ZorvaApp& app, const json& sent, const json&) {
    const json& to = member(sent, "to");
    const json& from = member(sent, "from");
    if (to.is_string() && !to.get_ref<const std::string&>().empty())
        app.follow_renamed_person(from.is_string() ? from.get_ref<const std::string&>() : std::string(),
                                  to.get_ref<const std::string&>());
}

void detect_faces(ZorvaApp& app, const json&, const json& answer) { app.state().runtime.status = detect_summary(answer); }

void clear_filter(ZorvaApp& app, const json&, const json&) { app.state().search.clear(); }

void convert_to_dng(ZorvaApp& app, const json&, const json& answer) {
    // Photos that were not converted are told: a run of JPEGs or DNGs would otherwise do
    // nothing visible.
    if (auto summary = convert_summary(answer))
        app.toast_for(std::move(summary->first), summary->second ? ERROR_TOAST : panels::toast::SHORT_SECONDS);
}

}  // namespace follow_up

void offer_sam_download(state::UiState& state, std::optional<std::pair<std::string, std::string>> request) {
    if (state.dialog && !std::holds_alternative<state::dialogs::SamModel>(state.dialog->value)) return;
    state.dialog = state::Dialog(state::dialogs::SamModel{std::move(request), std::nullopt});
}

void ZorvaApp::offer_sam_download(std::optional<std::pair<std::string, std::string>> request) {
    ui::offer_sam_download(state(), std::move(request));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ZorvaApp::crop_tool_aspect() {
    const auto active = session().active();
    if (!active) return std::nullopt;
    const auto settings = engine::DevelopReads{session()}.develop_of(*active);
    if (!settings) return std::nullopt;
    const auto& crop = (*settings)->crop;
    if (crop_in_use(crop)) return crop.aspect;
    if (!state().crop_default_aspect) return std::nullopt;
    const json& remembered = *state().crop_default_aspect;
    if (remembered == "original") {
        const auto photo = session().library.catalog.photo(*active);
        if (!photo) return std::nullopt;
        // Quarter-turned orientations show the picture on its side.
        if (static_cast<unsigned>(photo->develop->orientation) >= 4) return std::pair{photo->height, photo->width};
        return std::pair{photo->width, photo->height};
    }
    if (remembered.is_array() && remembered.size() >= 2 && remembered[0].is_number() && remembered[1].is_number()) {
        const double a = 100.0 * remembered[0].get<double>(), b = 100.0 * remembered[1].get<double>();
        const auto term = [](double v) -> std::optional<std::uint32_t> {
            if (!std::isfinite(v) || v < 1 || v > 4294967295.0) return std::nullopt;
            return static_cast<std::uint32_t>(std::round(v));
        };
        auto x = term(a), y = term(b);
        if (x && y) return std::pair{*x, *y};
    }
    return std::nullopt;
}

void begin_crop(engine::Session& session, state::UiState& state) {
    if (!session.library.interaction) return;
    auto crop = active_crop(session);
    if (!crop || crop_in_use(*crop)) return;
    if (!state.crop_default_aspect || state.crop_default_aspect->get() == "free") return;
    auto done = session.execute("crop.aspect", json{{"aspect", state.crop_default_aspect->get()}});
    if (!done) {
        state.crop_default_aspect.reset();
        state.runtime.status = done.error().message();
    }
}

void ZorvaApp::begin_crop() { ui::begin_crop(session(), state()); }

void ZorvaApp::follow_renamed_person(std::string_view from, std::string_view to) {
    const auto same = [&](std::string_view name) { return same_person_name(name, from); };
    auto& rt = state().runtime;
    if (rt.library.shown_person && same(*rt.library.shown_person)) rt.library.shown_person = std::string(to);
    if (rt.library.last_person && same(*rt.library.last_person)) rt.library.last_person = std::string(to);
    if (auto& back = rt.library.return_to_person; back && back->first && same(*back->first)) back->first = std::string(to);
}

}  // namespace zorva::ui
