/*
 * Supplies the dialogs' titles, their comparison and copying, and the slot that holds at most one
 * open dialog. Dialog wraps a variant, and title() visits it with the Title overloads below.
 * DialogSlot owns its Dialog through a unique_ptr yet behaves like a value: copies are deep,
 * comparison looks at the contents, and a null pointer means no dialog. Its destructor and moves
 * are defined here, where Dialog is a complete type, because unique_ptr must know the full type to
 * delete it.
 */
#include "zorva/ui/state/dialog_slot.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "zorva/develop/presets.h"
#include "zorva/json/write.h"
#include "zorva/ui/state/dialog.h"

namespace zorva::ui::state {

namespace dialogs {

// Compares field by field, so a field added to Confirm has to be added here too; otherwise two
// dialogs that differ only in it would count as equal.
bool operator==(const Confirm& a, const Confirm& b) {
    return a.title == b.title && a.message == b.message && a.detail == b.detail && a.button == b.button &&
           a.command == b.command && a.params == b.params && a.after == b.after;
}

}  // namespace dialogs

namespace {

using namespace dialogs;

// One overload per dialog type, with no catch-all: a type added to Dialog::Value without an
// overload here stops std::visit from compiling. Most titles are literals, but Prompt, Confirm and
// Merge take theirs from the dialog's own data, so treat a returned view as good only while that
// dialog lives unchanged.
struct Title {
    std::string_view operator()(const LightroomImport&) const { return "Lightroom Catalog Import"; }
    std::string_view operator()(const Print&) const { return "Print"; }
    std::string_view operator()(const ContactSheet&) const { return "Contact Sheet PDF"; }
    std::string_view operator()(const SlideshowExport&) const { return "Export Slideshow"; }
    std::string_view operator()(const NewAlbum& d) const { return d.is_folder ? "Create Folder" : "Create Album"; }
    std::string_view operator()(const RenameAlbum&) const { return "Rename Album"; }
    std::string_view operator()(const Prompt& d) const { return d.title; }
    std::string_view operator()(const CaptureTime&) const { return "Edit Capture Time"; }
    std::string_view operator()(const Import&) const { return "Import Photos"; }
    std::string_view operator()(const LabelNames&) const { return "Edit Color Label Names"; }
    std::string_view operator()(const RenamePhotos&) const { return "Rename Photos"; }
    std::string_view operator()(const RenameKeyword&) const { return "Rename Keyword"; }
    std::string_view operator()(const RenamePerson&) const { return "Rename Person"; }
    std::string_view operator()(const KeywordTag& d) const {
        return d.editing ? "Edit Keyword Tag" : "Create Keyword Tag";
    }
    std::string_view operator()(const KeywordSet&) const { return "Edit Keyword Set"; }
    std::string_view operator()(const MergeKeyword&) const { return "Merge Keywords"; }
    std::string_view operator()(const DeleteKeyword&) const { return "Delete Keyword"; }
    std::string_view operator()(const MergeKeywords&) const { return "Merge Keywords"; }
    std::string_view operator()(const AutoStack&) const { return "Auto-Stack by Capture Time"; }
    std::string_view operator()(const CreateSmartAlbum&) const { return "Create Smart Album"; }
    std::string_view operator()(const WhatsNew&) const { return "What's New"; }
    std::string_view operator()(const Culling&) const { return "Assisted Culling"; }
    std::string_view operator()(const DenoiseModel&) const { return "AI Denoise Model"; }
    std::string_view operator()(const FaceModel& d) const {
        const nlohmann::json& model = d.model;
        // A model that is not a JSON object gives end(), as does one without the key, so the test
        // below never dereferences a missing entry. A "download" that is null or a number still
        // counts as absent; only a string selects the download title.
        const auto it = model.is_object() ? model.find("download") : model.end();
        return it != model.end() && it->is_string() ? "Download Face Model" : "Add Face Model";
    }
    std::string_view operator()(const SystemInfo&) const { return "System Info"; }
    std::string_view operator()(const AllMetadata&) const { return "All Metadata"; }
    std::string_view operator()(const SmartAlbum& d) const { return d.album ? "Edit Smart Album" : "New Smart Album"; }
    std::string_view operator()(const CreatePreset&) const { return "Create Preset"; }
    std::string_view operator()(const CopySettings&) const { return "Choose Edit Settings to Copy"; }
    std::string_view operator()(const SyncSettings&) const { return "Sync Settings"; }
    std::string_view operator()(const PasteSettings&) const { return "Paste Selected Settings"; }
    std::string_view operator()(const Export&) const { return "Export"; }
    std::string_view operator()(const Merge& d) const { return d.state.title(); }
    std::string_view operator()(const Settings&) const { return "Settings"; }
    std::string_view operator()(const SamModel&) const { return "Download the SAM 3 Model?"; }
    std::string_view operator()(const LightroomCatalog&) const { return "Lightroom Classic Catalog"; }
    std::string_view operator()(const NewEffectPreset&) const { return "New Effect Preset"; }
    std::string_view operator()(const ManageEffectPresets&) const { return "Manage Effect Presets"; }
    // An empty list takes the plural title as well.
    std::string_view operator()(const DeleteEffectPresets& d) const {
        return d.names.size() == 1 ? "Delete Effect Preset" : "Delete Effect Presets";
    }
    std::string_view operator()(const DeletePhotos&) const { return "Delete Photos"; }
    std::string_view operator()(const EmptyTrash&) const { return "Empty Recently Deleted"; }
    std::string_view operator()(const Confirm& d) const { return d.title; }
    std::string_view operator()(const MovePhotos&) const { return "Move Photos"; }
    std::string_view operator()(const RemoveFolder& d) const {
        return d.is_disk ? "Remove Disk from Library" : "Remove Folder from Library";
    }
    std::string_view operator()(const SyncFolder&) const { return "Synchronize Folder"; }
    std::string_view operator()(const About&) const { return "About Kelvara Zorva"; }
    std::string_view operator()(const KeyboardShortcuts&) const { return "Keyboard Shortcuts"; }
};

}  // namespace

// The moves below are declared noexcept, so an exception from a dialog type's own move would end
// the program. This check turns such a type into a compile error instead.
static_assert(std::is_nothrow_move_constructible_v<Dialog::Value> && std::is_nothrow_move_assignable_v<Dialog::Value>);
Dialog::Dialog(const Dialog&) = default;
Dialog::Dialog(Dialog&&) noexcept = default;
Dialog& Dialog::operator=(const Dialog&) = default;
Dialog& Dialog::operator=(Dialog&&) noexcept = default;
Dialog::~Dialog() = default;
// Variant equality: dialogs of different types are unequal, and those of one type compare by that
// type's own operator.
bool operator==(const Dialog& a, const Dialog& b) { return a.value == b.value; }

// Assignments go into the held dialog when there is one, as std::optional's do.
DialogSlot::DialogSlot() noexcept = default;
DialogSlot::DialogSlot(std::nullopt_t) noexcept {}
DialogSlot::DialogSlot(DialogSlot&& other) noexcept = default;
// Allocates a Dialog of its own, so later changes to either slot do not show in the other.
DialogSlot::DialogSlot(const DialogSlot& other)
    : held_(other.held_ ? std::make_unique<Dialog>(*other.held_) : nullptr) {}
DialogSlot& DialogSlot::operator=(const DialogSlot& other) {
    if (this == &other) return *this;
    // An empty source clears this slot. Otherwise a held dialog is overwritten in place, which
    // keeps its address, and a new one is allocated only when this slot was empty.
    if (!other.held_)
        held_.reset();
    else if (held_)
        *held_ = *other.held_;
    else
        held_ = std::make_unique<Dialog>(*other.held_);
    return *this;
}
// The source ends up in one of two states. If this slot already held a dialog, the contents are
// moved across and the source still holds a moved-from dialog; if this slot was empty, the pointer
// itself changes hands and the source becomes empty. Call reset on the source where it must be
// empty afterwards.
DialogSlot& DialogSlot::operator=(DialogSlot&& other) noexcept {
    if (this == &other) return *this;
    if (!other.held_)
        held_.reset();
    else if (held_)
        *held_ = std::move(*other.held_);
    else
        held_ = std::move(other.held_);
    return *this;
}
DialogSlot::~DialogSlot() = default;
void DialogSlot::reset() noexcept { held_.reset(); }
// The dialog arrives by value, so a copy of the one already held can be passed in: it is complete
// before the held one is overwritten.
void DialogSlot::set(Dialog dialog) {
    if (held_)
        *held_ = std::move(dialog);
    else
        held_ = std::make_unique<Dialog>(std::move(dialog));
}
// With at least one side empty the pointers are compared, which is true only when both are null.
bool operator==(const DialogSlot& a, const DialogSlot& b) {
    return a.held_ && b.held_ ? *a.held_ == *b.held_ : a.held_ == b.held_;
}
bool operator==(const DialogSlot& a, const Dialog& b) { return a.held_ && *a.held_ == b; }

std::string_view Dialog::title() const { return std::visit(Title{}, value); }

// Starts the preset dialog with the groups from default_copy already chosen, in that order. Each
// group is stored as its JSON text, and one that does not serialize to a string is left out.
Dialog Dialog::create_preset() {
    CreatePreset preset;
    preset.group = "User Presets";
    for (auto group : develop::presets::default_copy()) {
        const auto text = zorva::json::to_value(group);
        if (text.is_string()) preset.groups.push_back(text.get<std::string>());
    }
    return preset;
}

}  // namespace zorva::ui::state
