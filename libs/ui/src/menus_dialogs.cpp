/*
 * Turns "dialog." command ids into the dialog that the app state holds, filled with starting
 * values from the parameters, the catalog and the session. dialog_command matches the name after
 * the prefix and hands the finished dialog to `open`, which stores it and answers null. The
 * metadata preset prompt is the exception and is set up by its own helper. An id that matches
 * nothing gives an empty outcome, which is different from the null answer of a handled command.
 */
#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "menus_arms.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"
#include "zorva/ui/app.h"
#include "zorva/ui/panels/dialogs.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::menus {

namespace {

using nlohmann::json;
namespace kinds = state::dialogs;

// The fallback covers a missing key, null and any non-string value; an empty string counts as
// given.
std::string text_or(const json& params, std::string_view key, std::string fallback) {
    const auto& value = member(params, key);
    return value.is_string() ? value.get<std::string>() : std::move(fallback);
}

// A whole number of at least 0; a larger one keeps its low 32 bits, as the dialog's field does.
std::optional<std::uint32_t> unsigned_32(const json& value) {
    // nlohmann parses non-negative integers as unsigned, but a value built from a signed C++
    // integer stays signed, so both forms are accepted. 4294967297 becomes 1; a fraction such as
    // 2.5 gives none.
    if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint32_t>(value.get<std::int64_t>());
    return std::nullopt;
}

// Replaces whatever dialog was there, since the state holds one at a time.
Outcome open(ZorvaApp& app, state::Dialog dialog) {
    app.state.dialog = std::move(dialog);
    return answer(nullptr);
}

// Uses each group's JSON form as its name and skips a group whose form is not a string.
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
    // Without an active photo, or when the catalog does not have it, the text is empty.
    const auto active = app.session.active();
    if (!active) return {};
    const auto photo = app.session.catalog.photo(*active);
    if (!photo) return {};
    // For example, "2024-03-05T14:22:10.123" becomes "2024-03-05 14:22:10": the T turns into a
    // space and everything after 19 characters is cut.
    std::string text = photo->captured.value_or(photo->imported);
    for (auto& c : text)
        if (c == 'T') c = ' ';
    // Cut only where a character starts (a UTF-8 continuation byte is 10xxxxxx).
    if (text.size() > 19 && (static_cast<unsigned char>(text[19]) & 0xC0) != 0x80) text.resize(19);
    return text;
}

}  // namespace

Outcome dialog_command(ZorvaApp& app, std::string_view id, const json& params) {
    if (!id.starts_with("dialog.")) return std::nullopt;
    // The prefix "dialog." is 7 characters long, and the check above ensures they are there.
    const auto name = id.substr(7);
    if (name == "newAlbum" || name == "newFolder") {
        const bool folder = name == "newFolder";
        const auto& include = member(params, "includeSelected");
        // The selection is included unless the caller says otherwise, but for a folder the flag is
        // always false.
        return open(app, kinds::NewAlbum{parent_param(params), text_or(params, "name", ""), folder,
                                         !folder && (include.is_boolean() ? include.get<bool>() : true)});
    }
    if (name == "newSmartAlbum")
        return open(app, kinds::CreateSmartAlbum{parent_param(params), text_or(params, "name", "")});
    if (name == "autoStack") {
        const auto& gap = member(params, "gap");
        return open(app, kinds::AutoStack{gap.is_number() ? gap.get<float>() : 60.0f});
    }
    if (name == "rename") {
        // A missing, negative or non-integer start falls back to 1.
        const auto start = unsigned_32(member(params, "start")).value_or(1);
        // The dialog's field is signed; the bits are kept as they are.
        return open(app, kinds::RenamePhotos{text_or(params, "template", "{name}"), static_cast<std::int32_t>(start)});
    }
    if (name == "labelNames") {
        kinds::LabelNames labels;
        using catalog::model::ColorLabel;
        // The order here fixes each name's position, and a label without a custom name adds an
        // empty string so that later ones do not shift.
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
    if (name == "createPreset") return open(app, state::Dialog::create_preset());
    if (name == "copySettings") return open(app, kinds::CopySettings{copy_group_names(app)});
    if (name == "syncSettings") return open(app, kinds::SyncSettings{copy_group_names(app)});
    if (name == "pasteSettings") return open(app, kinds::PasteSettings{copy_group_names(app)});
    if (name == "contactSheet") return open(app, kinds::ContactSheet{});
    if (name == "cull") return open(app, kinds::Culling{0.0f, true});
    if (name == "saveMetadataPreset") {
        // The prompt receives the app state directly, so this branch answers by itself and does
        // not go through `open`.
        panels::dialogs::prompt(app.state, "Save Metadata Preset", "Preset name", "", "metadata.savePreset",
                                json::object(), "name");
        return answer(nullptr);
    }
    return std::nullopt;
}

}  // namespace zorva::ui::menus
