/*
 * Turns the "dialog." commands into open dialogs, each starting from the command's parameters, the
 * session or the stored preferences. Most handlers build the value of their dialog and pass it to
 * `open`, which puts it into the one dialog slot of the UI state and answers null. Merges, the
 * face model, prompts, mask effects and the two deletions go through functions of their own
 * instead. Optional parameters that are missing or of the wrong type mostly fall back to a default
 * rather than refuse the command. What can fail is tried before `open`, so a refusal there leaves
 * the slot as it was.
 */
#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/cmd/params.h"
#include "zorva/engine/export/request.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/app/view_scope.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/task_scope.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

// An empty text counts as given and is kept; the fallback is only for a missing key or another
// type.
std::string text_or(const json& params, std::string_view key, std::string fallback) {
    const auto& value = member(params, key);
    return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

// A whole number of at least 0; a larger one keeps its low 32 bits, as the dialog's field does.
std::optional<std::uint32_t> unsigned_32(const json& value) {
    // 4294967297 is 2^32 + 1 and becomes 1. A value that is not a whole number gives none, so each
    // caller picks its own default.
    if (const auto n = engine::cmd::whole_number(value)) return static_cast<std::uint32_t>(*n);
    return std::nullopt;
}

// Replaces whatever dialog the slot holds, without asking.
Outcome open(const ViewScope& scope, state::Dialog dialog) {
    scope.state.dialog = std::move(dialog);
    return answer(nullptr);
}

// The names are the groups' JSON spellings, in the session's order; a group that is not written as
// text is left out.
kinds::Texts copy_group_names(const ViewScope& scope) {
    kinds::Texts names;
    for (auto group : scope.session.copy_groups) {
        const auto text = zorva::json::to_value(group);
        if (text.is_string()) names.push_back(text.get<std::string>());
    }
    return names;
}

// The active photo's capture time (its import time without one) as "YYYY-MM-DD HH:MM:SS".
std::string capture_time_text(const ViewScope& scope) {
    // Without an active photo, or when the catalog doesn't find it, the text is empty and the
    // dialog starts with no time.
    const auto active = scope.session.active();
    if (!active) return {};
    const auto photo = scope.session.library.catalog.photo(*active);
    if (!photo) return {};
    // Works on a copy, by text alone: no time zone is converted. "YYYY-MM-DDTHH:MM:SS.sss" has 23
    // characters; its T becomes a space and the last four go, leaving the 19 the dialog shows. A
    // shorter text stays as long as it is.
    std::string text = photo->captured.value_or(photo->imported);
    for (auto& c : text)
        if (c == 'T') c = ' ';
    // Cut only where a character starts (a UTF-8 continuation byte is 10xxxxxx).
    if (text.size() > 19 && (static_cast<unsigned char>(text[19]) & 0xC0) != 0x80) text.resize(19);
    return text;
}

// Edits the smart album `id` names; anything else (a plain album among them) starts a new one.
state::Dialog smart_album(const ViewScope& scope, const json& params) {
    // Stays null without a usable "id", which leads to the same new album as an id the catalog
    // doesn't know.
    const catalog::model::Album* album = nullptr;
    if (const auto id = engine::cmd::whole_number(member(params, "id")))
        album = scope.session.library.catalog.album(catalog::model::AlbumId{*id});
    if (album && album->smart) {
        catalog::rules::RuleSet rules;
        // The rules are copied before `upgrade`, so opening the dialog leaves the catalog's own
        // set unchanged. A smart album without a rule set opens with an empty one.
        if (album->smart->rule_set) {
            rules = *album->smart->rule_set;
            rules.upgrade();
        }
        // The id marks this as an edit; no parent is passed, and "name" in the parameters is
        // ignored in favour of the album's own name.
        return kinds::SmartAlbum{album->id.value, std::nullopt, album->name, std::move(rules)};
    }
    catalog::rules::RuleSet rules;
    // A new album starts with one rule, so the editor has a row to fill in.
    rules.rules.push_back(panels::rules_editor::new_rule());
    return kinds::SmartAlbum{std::nullopt, parent_param(params), text_or(params, "name", ""), std::move(rules)};
}

Outcome all_metadata(const ViewScope& scope, const json& params) {
    // Run first, with the caller's parameters unchanged: if the engine fails, its error is the
    // answer and no dialog opens.
    auto metadata = scope.session.execute("photo.allMetadata", params);
    if (!metadata) return refuse(CommandError::from_engine(metadata.error()));
    // Stays empty when no photo is active or the catalog doesn't find it.
    std::string heading;
    if (const auto active = scope.session.active())
        if (const auto* photo = scope.session.library.catalog.find_photo(*active)) heading = photo->file_name;
    return open(scope, kinds::AllMetadata{std::move(heading), "", std::move(*metadata)});
}

// The remembered export settings as the dialog starts from them; they stay as they were.
kinds::Export export_dialog(const ViewScope& scope) {
    using engine::export_::ExportOptions;
    // Null stands for no earlier export; `member` reads it as lacking every key, so the defaults
    // below apply. `dir` refers into this value, which therefore has to stay alive.
    const json remembered =
        scope.session.library.prefs.last_export ? scope.session.library.prefs.last_export->get() : json(nullptr);
    kinds::Export dialog;
    const auto& dir = member(remembered, "dir");
    dialog.folder = dir.is_string() ? dir.get<std::string>() : engine::export_::request::default_export_dir();
    dialog.options = ExportOptions::from_json(remembered);
    // Three cases: a remembered resize is taken over; a size parameter that yields no resize
    // decides for full size; with neither, `resize` and `full_size` keep the dialog's own
    // defaults.
    if (dialog.options.resize) {
        dialog.resize = *dialog.options.resize;
    } else {
        dialog.full_size = ExportOptions::has_size_param(remembered);
    }
    // 0 stands for no remembered limit.
    dialog.limit_kb = unsigned_32(member(remembered, "limitKb")).value_or(0);
    return dialog;
}

kinds::SlideshowExport slideshow_export(const json& params) {
    using engine::slideshow_export::ExportSettings;
    using engine::slideshow_export::Format;
    // Matched exactly, and anything unknown becomes a PDF: "jpeg" gives JPEG, but "JPEG" or a
    // missing format gives PDF.
    const auto asked = text_or(params, "format", "");
    const Format format = asked == "video" ? Format::Video : asked == "jpeg" ? Format::Jpeg : Format::Pdf;
    return {ExportSettings::for_format(format)};
}

// The chooser is asked in the background where the platform can, so the frames go on while
// it is open; its answer runs the command again with "path".
Outcome face_model(const TaskScope& scope, const json& params) {
    const auto path = path_or_ask(scope, "dialog.faceModel", params, "path",
                                  PickRequest::file(std::string(i18n::tr("Add a Face Recognition Model")),
                                                    std::string(i18n::tr("Face models (ONNX)")), {"onnx"}),
                                  pick::fallback_of(scope.services.pick_face_model));
    // None covers both a question still waiting and nothing chosen, so null here is no sign that
    // the dialog opened. An empty path is treated the same way.
    if (!path || path->empty()) return answer(nullptr);
    return panels::faces::open_dialog(scope, *path);
}

// A folder never takes the selected photos, whatever the parameters say. An album takes them
// unless "includeSelected" is the boolean false; the text "false" is not a boolean and still
// counts as true.
Outcome new_album(const ViewScope& scope, const json& params, bool folder) {
    const auto& include = member(params, "includeSelected");
    return open(scope, kinds::NewAlbum{parent_param(params), text_or(params, "name", ""), folder,
                                       !folder && (include.is_boolean() ? include.get<bool>() : true)});
}

}  // namespace

Outcome arm::dialog_new_album(const ViewScope& scope, std::string_view, const json& params) {
    return new_album(scope, params, false);
}
Outcome arm::dialog_new_folder(const ViewScope& scope, std::string_view, const json& params) {
    return new_album(scope, params, true);
}
Outcome arm::dialog_smart_album(const ViewScope& scope, std::string_view, const json& params) {
    return open(scope, smart_album(scope, params));
}
Outcome arm::dialog_new_smart_album(const ViewScope& scope, std::string_view, const json& params) {
    return open(scope, kinds::CreateSmartAlbum{parent_param(params), text_or(params, "name", "")});
}
Outcome arm::dialog_auto_stack(const ViewScope& scope, std::string_view, const json& params) {
    // Whole numbers and fractions both count; a number written as text is ignored and gives 60.
    const auto& gap = member(params, "gap");
    return open(scope, kinds::AutoStack{gap.is_number() ? gap.get<float>() : 60.0f});
}
Outcome arm::dialog_rename(const ViewScope& scope, std::string_view, const json& params) {
    // Numbering starts at 1 unless given. Keeping the bits means that 4294967295 arrives in the
    // signed field as -1.
    const auto start = unsigned_32(member(params, "start")).value_or(1);
    // The dialog's field is signed; the bits are kept as they are.
    return open(scope, kinds::RenamePhotos{text_or(params, "template", "{name}"), static_cast<std::int32_t>(start)});
}
Outcome arm::dialog_label_names(const ViewScope& scope, std::string_view, const json&) {
    kinds::LabelNames labels;
    using catalog::model::ColorLabel;
    // The list has no colours in it, only positions, so this order must match the one in which the
    // dialog reads it. A colour without a custom name adds an empty text to keep the later ones in
    // place.
    for (auto label : {ColorLabel::Red, ColorLabel::Yellow, ColorLabel::Green, ColorLabel::Blue, ColorLabel::Purple})
        labels.names.push_back(scope.session.library.catalog.custom_label_name(label).value_or(""));
    return open(scope, std::move(labels));
}
Outcome arm::dialog_capture_time(const ViewScope& scope, std::string_view, const json& params) {
    kinds::CaptureTime time;
    time.mode = text_or(params, "mode", "set");
    time.date_time = capture_time_text(scope);
    return open(scope, std::move(time));
}
Outcome arm::dialog_all_metadata(const ViewScope& scope, std::string_view, const json& params) {
    return all_metadata(scope, params);
}
Outcome arm::dialog_create_preset(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, state::Dialog::create_preset());
}
Outcome arm::dialog_copy_settings(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, kinds::CopySettings{copy_group_names(scope)});
}
Outcome arm::dialog_sync_settings(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, kinds::SyncSettings{copy_group_names(scope)});
}
Outcome arm::dialog_paste_settings(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, kinds::PasteSettings{copy_group_names(scope)});
}
Outcome arm::dialog_export(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, export_dialog(scope));
}
Outcome arm::dialog_print(const ViewScope& scope, std::string_view, const json&) {
    // Cleared first because this state lives outside the dialog value and would otherwise carry
    // over from an earlier print dialog.
    scope.state.runtime.print_view = {};
    return open(scope, kinds::Print{});
}
Outcome arm::dialog_contact_sheet(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, kinds::ContactSheet{});
}
Outcome arm::dialog_slideshow_export(const ViewScope& scope, std::string_view, const json& params) {
    return open(scope, slideshow_export(params));
}
Outcome arm::dialog_merge_hdr(const panels::dialogs::DialogScope& scope, std::string_view, const json&) {
    // The command id tells the shared merge dialog which of the three merges it is for, and its
    // outcome is passed on unchanged.
    return merge::open(scope, "merge.hdr");
}
Outcome arm::dialog_merge_panorama(const panels::dialogs::DialogScope& scope, std::string_view, const json&) {
    return merge::open(scope, "merge.panorama");
}
Outcome arm::dialog_merge_hdr_panorama(const panels::dialogs::DialogScope& scope, std::string_view, const json&) {
    return merge::open(scope, "merge.hdrPanorama");
}
Outcome arm::dialog_face_model(const TaskScope& scope, std::string_view, const json& params) {
    return face_model(scope, params);
}
Outcome arm::dialog_cull(const ViewScope& scope, std::string_view, const json&) {
    return open(scope, kinds::Culling{0.0f, true});
}
Outcome arm::dialog_save_metadata_preset(const ViewScope& scope, std::string_view, const json&) {
    // Saves nothing yet: the prompt starts with an empty name and is handed the command, its empty
    // parameters and the key "name".
    panels::dialogs::prompt(scope.state, "Save Metadata Preset", "Preset name", "", "metadata.savePreset",
                            json::object(), "name");
    return answer(nullptr);
}
Outcome arm::dialog_save_mask_effect(const ViewScope& scope, std::string_view, const json&) {
    // Tested before the panel opens, since there is nothing to save as an effect without an active
    // mask.
    if (!scope.session.library.active_mask) return refuse("select a mask first");
    panels::mask_effects::open_save(scope);
    return answer(nullptr);
}
Outcome arm::dialog_manage_mask_effects(const TaskScope& scope, std::string_view, const json&) {
    panels::mask_effects::open_manage(scope, scope.kit);
    return answer(nullptr);
}
Outcome arm::dialog_delete_preset(const ViewScope& scope, std::string_view, const json& params) {
    // An unknown kind or entry comes back as a refusal in plain text.
    return confirm_delete_preset(scope, params);
}
Outcome arm::dialog_delete_permanently(const ViewScope& scope, std::string_view, const json&) {
    confirm_delete_permanently(scope);
    // Null also when the selection held no deleted photo and no question was opened.
    return answer(nullptr);
}

}  // namespace zorva::ui::menus
