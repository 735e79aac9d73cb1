#pragma once
// The modal dialog that is open, with the form state it edits while open. Every modal dialog
// of the application is one variant. Never stored: the UI state holds an open and a queued
// slot, both empty after ui.json is read. Copies are deep; equality is member by member.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zorva/catalog/ops/box.h"
#include "zorva/catalog/rules/rule_set.h"
#include "zorva/engine/export/options.h"
#include "zorva/engine/slideshow/export.h"
#include "zorva/json/boxed.h"
#include "zorva/print/contact_sheet.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/state/records.h"
#include "zorva/ui/tasks/import.h"

namespace zorva::ui::state {

struct Dialog;

namespace dialogs {

using Id = std::uint64_t;  // a catalog id
using Texts = std::vector<std::string>;

struct LightroomImport {
    std::optional<std::uint64_t> kept;  // set: the action shows all photos
    std::string heading;
    Texts summary;
    std::optional<std::string> destination;  // none: the photos are only in memory
    friend bool operator==(const LightroomImport&, const LightroomImport&) = default;
};
struct Print {
    friend bool operator==(const Print&, const Print&) = default;
};
struct ContactSheet {
    print::contact_sheet::Options options;
    friend bool operator==(const ContactSheet&, const ContactSheet&) = default;
};
struct SlideshowExport {
    engine::slideshow_export::ExportSettings settings;
    friend bool operator==(const SlideshowExport&, const SlideshowExport&) = default;
};
struct NewAlbum {
    std::optional<Id> parent;
    std::string name;
    bool is_folder = false;
    bool include_selected = false;
    friend bool operator==(const NewAlbum&, const NewAlbum&) = default;
};
struct RenameAlbum {
    std::string name;
    Id album = 0;
    friend bool operator==(const RenameAlbum&, const RenameAlbum&) = default;
};
struct Prompt {
    std::string title;
    std::string label;
    std::string text;
    std::string command;
    std::string param;  // the parameter that receives the text
    zorva::json::Boxed params;
    friend bool operator==(const Prompt&, const Prompt&) = default;
};
struct CaptureTime {
    std::string mode = "set";  // "set", "shift" or the time-zone change
    std::string date_time;
    std::int32_t shift_days = 0, shift_hours = 0, shift_minutes = 0;
    float hours = 0;
    friend bool operator==(const CaptureTime&, const CaptureTime&) = default;
};
struct Import {
    catalog::ops::Box<import::ImportDialog> state;
    friend bool operator==(const Import&, const Import&) = default;
};
struct LabelNames {
    Texts names;
    std::string save_as;
    friend bool operator==(const LabelNames&, const LabelNames&) = default;
};
struct RenamePhotos {
    std::string pattern;
    std::int32_t start = 1;
    friend bool operator==(const RenamePhotos&, const RenamePhotos&) = default;
};
struct RenameKeyword {
    std::string keyword;
    std::string name;
    friend bool operator==(const RenameKeyword&, const RenameKeyword&) = default;
};
struct RenamePerson {
    std::string person;
    std::string name;
    bool combine = false;
    friend bool operator==(const RenamePerson&, const RenamePerson&) = default;
};
struct KeywordTag {
    std::string name;
    std::string synonyms;
    std::optional<std::string> editing;  // none when creating
    std::optional<std::string> parent;
    bool inside = false, add_to_selected = false, include_on_export = true, export_containing = true,
         export_synonyms = true, person = false, seventh = false;
    friend bool operator==(const KeywordTag&, const KeywordTag&) = default;
};
struct KeywordSet {
    std::string name;
    Texts keywords;
    std::optional<std::string> editing;
    bool save_as_new = false;
    friend bool operator==(const KeywordSet&, const KeywordSet&) = default;
};
struct MergeKeyword {
    std::string keyword;
    std::optional<std::string> target;
    friend bool operator==(const MergeKeyword&, const MergeKeyword&) = default;
};
struct DeleteKeyword {
    std::string keyword;
    std::uint64_t photos = 0;
    friend bool operator==(const DeleteKeyword&, const DeleteKeyword&) = default;
};
struct MergeKeywords {
    Texts keywords;
    std::string target;
    friend bool operator==(const MergeKeywords&, const MergeKeywords&) = default;
};
struct AutoStack {
    float gap_seconds = 60;
    friend bool operator==(const AutoStack&, const AutoStack&) = default;
};
struct CreateSmartAlbum {
    std::optional<Id> parent;
    std::string name;
    friend bool operator==(const CreateSmartAlbum&, const CreateSmartAlbum&) = default;
};
struct WhatsNew {
    friend bool operator==(const WhatsNew&, const WhatsNew&) = default;
};
struct Culling {
    float reject_below = 0;  // 0 rejects nothing
    bool pick_sharpest = false;
    friend bool operator==(const Culling&, const Culling&) = default;
};
struct DenoiseModel {
    zorva::json::Boxed model;
    bool terms_accepted = false;
    friend bool operator==(const DenoiseModel&, const DenoiseModel&) = default;
};
struct FaceModel {
    std::string source;
    zorva::json::Boxed model;  // what "faces.models.inspect" returned
    bool terms_accepted = false;
    friend bool operator==(const FaceModel&, const FaceModel&) = default;
};
struct SystemInfo {
    std::vector<std::pair<std::string, std::string>> rows;
    friend bool operator==(const SystemInfo&, const SystemInfo&) = default;
};
struct AllMetadata {
    std::string heading;
    std::string filter;
    zorva::json::Boxed metadata;
    friend bool operator==(const AllMetadata&, const AllMetadata&) = default;
};
struct SmartAlbum {
    std::optional<Id> album;  // none: a new smart album
    std::optional<Id> parent;
    std::string name;
    catalog::rules::RuleSet rules;
    friend bool operator==(const SmartAlbum&, const SmartAlbum&) = default;
};
struct CreatePreset {
    std::string name;
    std::string group;
    Texts groups;
    friend bool operator==(const CreatePreset&, const CreatePreset&) = default;
};
struct CopySettings {
    Texts groups;
    friend bool operator==(const CopySettings&, const CopySettings&) = default;
};
struct SyncSettings {
    Texts groups;
    friend bool operator==(const SyncSettings&, const SyncSettings&) = default;
};
struct PasteSettings {
    Texts groups;
    friend bool operator==(const PasteSettings&, const PasteSettings&) = default;
};
struct Export {
    engine::export_::ExportOptions options;
    std::string preset_name;  // the name typed under "Save preset"
    std::string folder;
    engine::export_::Resize resize;  // edited by the size control; sent unless full size
    bool full_size = false;          // the settings asked for no size rule
    std::uint32_t limit_kb = 0;      // 0: no file-size limit
    friend bool operator==(const Export&, const Export&) = default;
};
struct Merge {
    merge::MergeDialog state;
    friend bool operator==(const Merge&, const Merge&) = default;
};
struct Settings {
    std::string tab = "general";
    friend bool operator==(const Settings&, const Settings&) = default;
};
struct SamModel {
    std::optional<std::pair<std::string, std::string>> request;  // the AI mask (kind, description) waiting
    std::optional<std::string> error;  // why the last download did not start
    friend bool operator==(const SamModel&, const SamModel&) = default;
};
struct LightroomCatalog {
    std::string path;
    std::optional<std::string> text;
    friend bool operator==(const LightroomCatalog&, const LightroomCatalog&) = default;
};
struct NewEffectPreset {
    std::string name;
    std::string group;
    Texts settings;
    bool include_amount = false;
    bool include_brush = false;
    friend bool operator==(const NewEffectPreset&, const NewEffectPreset&) = default;
};
struct ManageEffectPresets {
    std::string search;
    Texts selected;
    std::optional<std::pair<std::string, std::string>> renaming;  // preset, new name
    std::uint8_t filter = 0;  // all, or changed only
    std::string other;
    friend bool operator==(const ManageEffectPresets&, const ManageEffectPresets&) = default;
};
struct DeleteEffectPresets {
    Texts names;
    friend bool operator==(const DeleteEffectPresets&, const DeleteEffectPresets&) = default;
};
struct DeletePhotos {
    std::uint64_t count = 0;
    friend bool operator==(const DeletePhotos&, const DeletePhotos&) = default;
};
struct EmptyTrash {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
    bool delete_files = false;
    friend bool operator==(const EmptyTrash&, const EmptyTrash&) = default;
};
struct Confirm {
    std::string title;
    std::string message;
    std::string detail;
    std::string button;
    std::string command;
    zorva::json::Boxed params;
    std::optional<catalog::ops::Box<Dialog>> after;  // opened when this one closes
    friend bool operator==(const Confirm&, const Confirm&);
};
struct MovePhotos {
    std::vector<Id> photos;
    std::string folder;
    std::string shown_name;
    std::uint64_t carried = 0;
    bool dont_ask = false;
    friend bool operator==(const MovePhotos&, const MovePhotos&) = default;
};
struct RemoveFolder {
    std::string path;
    std::string shown_name;
    std::uint64_t photos = 0;
    bool is_disk = false;
    friend bool operator==(const RemoveFolder&, const RemoveFolder&) = default;
};
// The folder being synchronised: its label, the scan's numbers once they arrive (the folder
// being gone is `folder_missing`), the whole-disk permission the scan was started with and
// the four choices of what to apply.
struct SyncFolder {
    std::string path;
    std::string shown_name;
    std::optional<SyncCounts> scan;  // none while the scan runs
    bool disk = false;
    bool import_new = true, relink_moved = true, remove_missing = false, read_metadata = false;
    friend bool operator==(const SyncFolder&, const SyncFolder&) = default;
};
struct About {
    friend bool operator==(const About&, const About&) = default;
};
struct KeyboardShortcuts {
    friend bool operator==(const KeyboardShortcuts&, const KeyboardShortcuts&) = default;
};

}  // namespace dialogs

struct Dialog {
    using Value = std::variant<
        dialogs::LightroomImport, dialogs::Print, dialogs::ContactSheet, dialogs::SlideshowExport, dialogs::NewAlbum,
        dialogs::RenameAlbum, dialogs::Prompt, dialogs::CaptureTime, dialogs::Import, dialogs::LabelNames,
        dialogs::RenamePhotos, dialogs::RenameKeyword, dialogs::RenamePerson, dialogs::KeywordTag,
        dialogs::KeywordSet, dialogs::MergeKeyword, dialogs::DeleteKeyword, dialogs::MergeKeywords,
        dialogs::AutoStack, dialogs::CreateSmartAlbum, dialogs::WhatsNew, dialogs::Culling, dialogs::DenoiseModel,
        dialogs::FaceModel, dialogs::SystemInfo, dialogs::AllMetadata, dialogs::SmartAlbum, dialogs::CreatePreset,
        dialogs::CopySettings, dialogs::SyncSettings, dialogs::PasteSettings, dialogs::Export, dialogs::Merge,
        dialogs::Settings, dialogs::SamModel, dialogs::LightroomCatalog, dialogs::NewEffectPreset,
        dialogs::ManageEffectPresets, dialogs::DeleteEffectPresets, dialogs::DeletePhotos, dialogs::EmptyTrash,
        dialogs::Confirm, dialogs::MovePhotos, dialogs::RemoveFolder, dialogs::SyncFolder, dialogs::About,
        dialogs::KeyboardShortcuts>;
    static_assert(std::variant_size_v<Value> == 47);

    Value value;

    template <class V>
        requires std::is_constructible_v<Value, V&&>
    Dialog(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: a dialog is its variant
    Dialog() = default;
    // Compiled once, in the library: inline, every unit including this header compiled the
    // copy, move and comparison of all its alternatives.
    Dialog(const Dialog&);
    Dialog(Dialog&&) noexcept;
    Dialog& operator=(const Dialog&);
    Dialog& operator=(Dialog&&) noexcept;
    ~Dialog();

    // A deep copy: every text, list, JSON value and boxed part.
    Dialog clone() const { return *this; }

    // The window title in English (the host translates it). The SAM 3 model's title also
    // depends on the model's state: the host asks `dialogs::shown_title`.
    std::string_view title() const;

    // A new develop preset: no name, the group "User Presets" and the settings groups copied by
    // default, as their JSON texts.
    static Dialog create_preset();

    template <class V>
    const V* as() const {
        return std::get_if<V>(&value);
    }
    template <class V>
    V* as() {
        return std::get_if<V>(&value);
    }

    friend bool operator==(const Dialog&, const Dialog&);
};

}  // namespace zorva::ui::state
