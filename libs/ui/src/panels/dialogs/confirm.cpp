// What confirming each dialog does: most run one command with the form's values, a few
// run nothing. Kinds whose action belongs to a part of the UI not built yet say so.

#include <array>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/base/overloaded.h"
#include "zorva/base/unicode.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::panels::dialogs {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;
using Result = std::expected<json, std::string>;

std::string trimmed(std::string_view text) { return std::string(base::trim_white(text)); }

bool blank(std::string_view text) { return base::trim_white(text).empty(); }

json optional_id(const std::optional<kinds::Id>& id) { return id ? json(*id) : json(nullptr); }

Result run(ZorvaApp& app, std::string_view command, json params) {
    auto result = app.run_typed(command, std::move(params));
    if (!result) return std::unexpected(result.error().message);
    return std::move(*result);
}

Result label_names(ZorvaApp& app, const kinds::LabelNames& d) {
    static constexpr std::array<std::string_view, 5> LABELS{"red", "yellow", "green", "blue", "purple"};
    json names = json::object();
    for (std::size_t i = 0; i < d.names.size() && i < LABELS.size(); ++i)
        names[std::string(LABELS[i])] = blank(d.names[i]) ? json(nullptr) : json(trimmed(d.names[i]));
    auto result = run(app, "label.setNames", {{"names", std::move(names)}});
    if (!result || blank(d.save_as)) return result;
    return run(app, "label.saveSet", {{"name", trimmed(d.save_as)}});
}

Result capture_time(ZorvaApp& app, const kinds::CaptureTime& d) {
    if (d.mode == "set") return run(app, "photo.setCaptureTime", {{"time", d.date_time}});
    if (d.mode == "shift") {
        const std::int64_t seconds = std::int64_t{d.shift_days} * 86400 + std::int64_t{d.shift_hours} * 3600 +
                                     std::int64_t{d.shift_minutes} * 60;
        return run(app, "photo.setCaptureTime", {{"shift", seconds}});
    }
    return run(app, "photo.setCaptureTime", {{"hours", d.hours}});
}

Result prompt(ZorvaApp& app, const kinds::Prompt& d) {
    json params = d.params.get();
    if (!params.is_object()) params = json::object();
    params[d.param] = trimmed(d.text);
    return run(app, d.command, std::move(params));
}

// A failed confirmation leaves these open with their form, so the user can mend it.
bool stays_open_on_failure(const state::Dialog& dialog) {
    using namespace kinds;
    return dialog.as<Import>() || dialog.as<SmartAlbum>() || dialog.as<SamModel>() || dialog.as<NewEffectPreset>();
}

Result not_yet(const state::Dialog& dialog) {
    return std::unexpected(fmt::format("confirming “{}” is not available yet", i18n::tr(dialog.title())));
}

}  // namespace

std::expected<json, std::string> confirm_dialog(ZorvaApp& app, const state::Dialog& dialog) {
    using namespace kinds;
    const auto close_only = [](const auto&) -> Result { return json(nullptr); };
    return std::visit(
        base::Overloaded{
            [&](const Print&) { return run(app, "app.print", json::object()); },
            [&](const NewAlbum& d) {
                return run(app, "album.create",
                           {{"name", d.name},
                            {"folder", d.is_folder},
                            {"addSelected", d.is_folder ? false : d.include_selected},
                            {"parent", optional_id(d.parent)}});
            },
            [&](const RenameAlbum& d) { return run(app, "album.rename", {{"id", d.album}, {"name", d.name}}); },
            [&](const Prompt& d) { return prompt(app, d); },
            [&](const CaptureTime& d) { return capture_time(app, d); },
            [&](const LabelNames& d) { return label_names(app, d); },
            [&](const RenamePhotos& d) { return run(app, "photo.rename", {{"template", d.pattern}, {"start", d.start}}); },
            [&](const RenameKeyword& d) { return run(app, "keyword.rename", {{"from", d.keyword}, {"to", d.name}}); },
            [&](const RenamePerson& d) {
                return run(app, "faces.renamePerson", {{"from", d.person}, {"to", trimmed(d.name)}, {"merge", d.combine}});
            },
            [&](const DeleteKeyword& d) { return run(app, "keyword.delete", {{"keyword", d.keyword}}); },
            [&](const MergeKeywords& d) { return run(app, "keyword.merge", {{"from", d.keywords}, {"into", d.target}}); },
            [&](const AutoStack& d) { return run(app, "stack.auto", {{"gap", d.gap_seconds}}); },
            [&](const CreateSmartAlbum& d) {
                return run(app, "album.createSmart",
                           {{"name", blank(d.name) ? std::string("Smart Album") : d.name}, {"parent", optional_id(d.parent)}});
            },
            [&](const Culling& d) {
                json params{{"pickBest", d.pick_sharpest}};
                if (d.reject_below > 0) params["rejectBelow"] = d.reject_below;
                return run(app, "photo.analyze", std::move(params));
            },
            [&](const LightroomCatalog& d) {
                return run(app, "file.importLightroom", d.path.empty() ? json::object() : json{{"path", d.path}});
            },
            [&](const DeleteEffectPresets& d) { return run(app, "mask.deleteEffect", {{"names", d.names}}); },
            [&](const DeletePhotos&) { return run(app, "photo.delete", json::object()); },
            [&](const EmptyTrash& d) { return run(app, "library.emptyRecentlyDeleted", {{"deleteFiles", d.delete_files}}); },
            [&](const Confirm& d) { return run(app, d.command, d.params.get()); },
            [&](const RemoveFolder& d) { return run(app, "library.removeFolder", {{"path", d.path}, {"disk", d.is_disk}}); },
            [&](const WhatsNew& d) { return close_only(d); },
            [&](const SystemInfo& d) { return close_only(d); },
            [&](const AllMetadata& d) { return close_only(d); },
            [&](const Settings& d) { return close_only(d); },
            [&](const ManageEffectPresets& d) { return close_only(d); },
            [&](const About& d) { return close_only(d); },
            [&](const KeyboardShortcuts& d) { return close_only(d); },
            [&](const auto&) { return not_yet(dialog); },
        },
        dialog.value);
}

std::expected<json, std::string> confirm_open(ZorvaApp& app) {
    if (!app.state.dialog) return std::unexpected("no dialog open");
    state::Dialog confirmed = std::move(*app.state.dialog);
    app.state.dialog.reset();
    auto result = confirm_dialog(app, confirmed);
    // No segmentation model can be installed yet, so a confirmed download never keeps its
    // dialog open for that reason.
    if (!result && stays_open_on_failure(confirmed)) {
        app.state.dialog = std::move(confirmed);
    } else if (!app.state.dialog) {
        app.state.dialog = dialog_after(confirmed);
    }
    return result;
}

void cancel_open(state::UiState& ui) {
    if (ui.dialog) ui.dialog = dialog_after(*ui.dialog);
}

}  // namespace zorva::ui::panels::dialogs
