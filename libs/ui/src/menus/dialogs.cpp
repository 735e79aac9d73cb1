#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus/arms.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/export/request.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/app/command_error.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/faces/faces.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/dialogs/rules_editor.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

std::string text_or(const json& params, std::string_view key, std::string fallback) {
    const auto& value = member(params, key);
    return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

// A whole number of at least 0; a larger one keeps its low 32 bits, as the dialog's field does.
std::optional<std::uint32_t> unsigned_32(const json& value) {
    if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    return std::nullopt;
}

Outcome open(ZorvaApp& app, state::Dialog dialog) {
    app.state.dialog = std::move(dialog);
    return answer(nullptr);
}

kinds::Texts copy_group_names(const ZorvaApp& app) {
    kinds::Texts names;
    for (auto group : app.session.copy_groups) {
        const auto text = zorva::json::to_value(group);
        if (text.is_string()) names.push_back(text.get<std::string>());
    }
    return names;
}

// The active photo's capture time (its import time without one) as "YYYY-MM-DD HH:MM:SS".
std::string capture_time_text(const ZorvaApp& app) {
    const auto active = app.session.active();
    if (!active) return {};
    const auto photo = app.session.catalog.photo(*active);
    if (!photo) return {};
    std::string text = photo->captured.value_or(photo->imported);
    for (auto& c : text)
        if (c == 'T') c = ' ';
    // Cut only where a character starts (a UTF-8 continuation byte is 10xxxxxx).
    if (text.size() > 19 && (static_cast<unsigned char>(text[19]) & 0xC0) != 0x80) text.resize(19);
    return text;
}

// Edits the smart album `id` names; anything else (a plain album among them) starts a new one.
state::Dialog smart_album(const ZorvaApp& app, const json& params) {
    const auto& id = member(params, "id");
    const catalog::model::Album* album = nullptr;
    if (id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0))
        album = app.session.catalog.album(catalog::model::AlbumId{id.get<std::uint64_t>()});
    if (album && album->smart) {
        catalog::rules::RuleSet rules;
        if (album->smart->rule_set) {
            rules = *album->smart->rule_set;
            rules.upgrade();
        }
        return kinds::SmartAlbum{album->id.value, std::nullopt, album->name, std::move(rules)};
    }
    catalog::rules::RuleSet rules;
    rules.rules.push_back(panels::rules_editor::new_rule());
    return kinds::SmartAlbum{std::nullopt, parent_param(params), text_or(params, "name", ""), std::move(rules)};
}

Outcome all_metadata(ZorvaApp& app, const json& params) {
    auto metadata = app.session.execute("photo.allMetadata", params);
    if (!metadata) return refuse(CommandError::from_engine(metadata.error()).message);
    std::string heading;
    if (const auto active = app.session.active())
        if (const auto* photo = app.session.catalog.find_photo(*active)) heading = photo->file_name;
    return open(app, kinds::AllMetadata{std::move(heading), "", std::move(*metadata)});
}

// The remembered export settings as the dialog starts from them; they stay as they were.
kinds::Export export_dialog(const ZorvaApp& app) {
    using engine::export_::ExportOptions;
    const json remembered = app.session.last_export ? app.session.last_export->get() : json(nullptr);
    kinds::Export dialog;
    const auto& dir = member(remembered, "dir");
    dialog.folder = dir.is_string() ? dir.get<std::string>() : engine::export_::request::default_export_dir();
    dialog.options = ExportOptions::from_json(remembered);
    if (dialog.options.resize) {
        dialog.resize = *dialog.options.resize;
    } else {
        dialog.full_size = ExportOptions::has_size_param(remembered);
    }
    dialog.limit_kb = unsigned_32(member(remembered, "limitKb")).value_or(0);
    return dialog;
}

kinds::SlideshowExport slideshow_export(const json& params) {
    using engine::slideshow_export::ExportSettings;
    using engine::slideshow_export::Format;
    const auto asked = text_or(params, "format", "");
    const Format format = asked == "video" ? Format::Video : asked == "jpeg" ? Format::Jpeg : Format::Pdf;
    return {ExportSettings::for_format(format)};
}

// The chooser blocks this thread until the user closes it.
Outcome face_model(ZorvaApp& app, const json& params) {
    const auto& path = member(params, "path");
    if (path.is_string()) return panels::faces::open_dialog(app, path.get<std::string>());
    if (!app.services.pick_face_model) return answer(nullptr);
    const auto chosen = app.services.pick_face_model();
    if (chosen.empty()) return answer(nullptr);
    return panels::faces::open_dialog(app, chosen.front());
}

}  // namespace

Outcome dialog_command(ZorvaApp& app, std::string_view id, const json& params) {
    if (!id.starts_with("dialog.")) return std::nullopt;
    const auto name = id.substr(7);
    if (name == "newAlbum" || name == "newFolder") {
        const bool folder = name == "newFolder";
        const auto& include = member(params, "includeSelected");
        return open(app, kinds::NewAlbum{parent_param(params), text_or(params, "name", ""), folder,
                                         !folder && (include.is_boolean() ? include.get<bool>() : true)});
    }
    if (name == "smartAlbum") return open(app, smart_album(app, params));
    if (name == "newSmartAlbum")
        return open(app, kinds::CreateSmartAlbum{parent_param(params), text_or(params, "name", "")});
    if (name == "autoStack") {
        const auto& gap = member(params, "gap");
        return open(app, kinds::AutoStack{gap.is_number() ? gap.get<float>() : 60.0f});
    }
    if (name == "rename") {
        const auto start = unsigned_32(member(params, "start")).value_or(1);
        // The dialog's field is signed; the bits are kept as they are.
        return open(app, kinds::RenamePhotos{text_or(params, "template", "{name}"), static_cast<std::int32_t>(start)});
    }
    if (name == "labelNames") {
        kinds::LabelNames labels;
        using catalog::model::ColorLabel;
        for (auto label :
             {ColorLabel::Red, ColorLabel::Yellow, ColorLabel::Green, ColorLabel::Blue, ColorLabel::Purple})
            labels.names.push_back(app.session.catalog.custom_label_name(label).value_or(""));
        return open(app, std::move(labels));
    }
    if (name == "captureTime") {
        kinds::CaptureTime time;
        time.mode = text_or(params, "mode", "set");
        time.date_time = capture_time_text(app);
        return open(app, std::move(time));
    }
    if (name == "allMetadata") return all_metadata(app, params);
    if (name == "createPreset") return open(app, state::Dialog::create_preset());
    if (name == "copySettings") return open(app, kinds::CopySettings{copy_group_names(app)});
    if (name == "syncSettings") return open(app, kinds::SyncSettings{copy_group_names(app)});
    if (name == "pasteSettings") return open(app, kinds::PasteSettings{copy_group_names(app)});
    if (name == "export") return open(app, export_dialog(app));
    if (name == "print") {
        app.state.runtime.print_view = {};
        return open(app, kinds::Print{});
    }
    if (name == "contactSheet") return open(app, kinds::ContactSheet{});
    if (name == "slideshowExport") return open(app, slideshow_export(params));
    if (name == "mergeHdr") return merge::open(app, "merge.hdr");
    if (name == "mergePanorama") return merge::open(app, "merge.panorama");
    if (name == "mergeHdrPanorama") return merge::open(app, "merge.hdrPanorama");
    if (name == "faceModel") return face_model(app, params);
    if (name == "cull") return open(app, kinds::Culling{0.0f, true});
    if (name == "saveMetadataPreset") {
        panels::dialogs::prompt(app.state, "Save Metadata Preset", "Preset name", "", "metadata.savePreset",
                                json::object(), "name");
        return answer(nullptr);
    }
    if (name == "saveMaskEffect") {
        if (app.session.active_mask == 0) return refuse("select a mask first");
        panels::mask_effects::open_save(app);
        return answer(nullptr);
    }
    if (name == "manageMaskEffects") {
        panels::mask_effects::open_manage(app);
        return answer(nullptr);
    }
    if (name == "deletePreset") return confirm_delete_preset(app, params);
    if (name == "deletePermanently") {
        confirm_delete_permanently(app);
        return answer(nullptr);
    }
    return std::nullopt;
}

}  // namespace zorva::ui::menus
