// The body of the open kind inside the host's window.

#include <imgui.h>

#include "zorva/base/overloaded.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/detail/mask_effects.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/dialogs.h"
#include "zorva/ui/panels/dialogs/export_form.h"
#include "zorva/ui/panels/dialogs/info.h"
#include "zorva/ui/panels/dialogs/output_forms.h"
#include "zorva/ui/panels/dialogs/person_rename.h"
#include "zorva/ui/panels/dialogs/photo_bodies.h"
#include "zorva/ui/panels/dialogs/merge.h"
#include "zorva/ui/panels/dialogs/sam_model.h"
#include "zorva/ui/panels/keymap/keymap.h"
#include "zorva/ui/panels/models/models.h"
#include "zorva/ui/panels/print_view/print_view.h"
#include "zorva/ui/panels/settings/rows.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/tasks/import_body.h"
#include "zorva/ui/tasks/sync.h"

namespace zorva::ui::panels::dialogs {

// Returns the result of the body drawn for the kind held in working. It must run while the host's
// window is the current ImGui window, because the keyword tag and keyword set bodies are told
// whether that window is just appearing.
bool body(ZorvaApp& app, kit::Ui& ui, const theme::Tokens& tokens, state::Dialog& working) {
    using namespace state::dialogs;
    // The handler is picked by the exact type held in working.value, and each takes it by
    // reference, so a body can edit the working dialog in place. The last handler takes any type
    // but loses to an exact match. A new kind without its own handler therefore still compiles,
    // draws nothing and returns false.
    return std::visit(
        base::Overloaded{
            [&](LightroomImport& d) { return lightroom_result_body(ui, tokens, d); },
            [&](NewAlbum& d) { return album_body(app, ui, d); },
            [&](RenameAlbum& d) { return dialog_field(ui, "field:albumName", d.name, i18n::tr("Name")); },
            [&](Prompt& d) { return dialog_field(ui, "field:prompt", d.text, d.label); },
            [&](SystemInfo& d) {
                system_info_body(ui, tokens, d);
                // std::visit needs the same return type from every handler, so a body whose result
                // is not used is followed by a plain false. All the handlers written as blocks
                // below do this.
                return false;
            },
            [&](AllMetadata& d) {
                all_metadata_body(ui, tokens, d);
                return false;
            },
            [&](WhatsNew&) {
                // This kind is matched by type alone: its handler leaves the value unnamed and
                // passes nothing from it.
                whats_new_body(ui, tokens);
                return false;
            },
            [&](About&) {
                about_body(app, ui, tokens);
                return false;
            },
            [&](RenameKeyword& d) { return rename_keyword_body(app, ui, tokens, d); },
            [&](RenamePerson& d) { return rename_person_body(app, ui, tokens, d); },
            [&](DeleteKeyword& d) { return delete_keyword_body(ui, tokens, d); },
            [&](MergeKeyword& d) { return move_merge_body(ui, tokens, d); },
            [&](MergeKeywords& d) { return merge_keywords_body(app, ui, tokens, d); },
            [&](LightroomCatalog& d) { return lightroom_catalog_body(ui, tokens, d); },
            [&](DeleteEffectPresets& d) { return delete_presets_body(ui, tokens, d); },
            [&](NewEffectPreset& d) { return mask_effects::save_body(app, ui, d); },
            [&](ManageEffectPresets& d) {
                // Managing effect presets yields false, while saving a new one, just above, passes
                // its body's result on.
                mask_effects::manage_body(app, ui, d);
                return false;
            },
            [&](DeletePhotos& d) { return delete_photos_body(ui, tokens, d); },
            [&](EmptyTrash& d) { return empty_trash_body(ui, tokens, d); },
            [&](Confirm& d) { return confirm_body(ui, tokens, d); },
            [&](MovePhotos& d) { return move_photos_body(ui, tokens, d); },
            [&](RemoveFolder& d) { return remove_folder_body(ui, tokens, d); },
            [&](CreateSmartAlbum& d) { return create_smart_album_body(app, ui, d); },
            [&](SmartAlbum& d) { return smart_album_body(app, ui, d); },
            [&](KeywordTag& d) { return keyword_tag_body(app, ui, tokens, d, ImGui::IsWindowAppearing()); },
            [&](KeywordSet& d) { return keyword_set_body(ui, d, ImGui::IsWindowAppearing()); },
            [&](RenamePhotos& d) { return rename_photos_body(app, ui, d); },
            [&](CaptureTime& d) { return capture_time_body(app, ui, d); },
            [&](LabelNames& d) { return label_names_body(app, ui, d); },
            [&](AutoStack& d) { return auto_stack_body(app, ui, d); },
            [&](Culling& d) { return culling_body(app, ui, d); },
            [&](CreatePreset& d) { return create_preset_body(ui, d); },
            [&](CopySettings& d) { return copy_settings_body(ui, d); },
            [&](PasteSettings& d) { return paste_settings_body(app, ui, d); },
            [&](SyncSettings& d) { return sync_settings_body(app, ui, d); },
            [&](KeyboardShortcuts&) {
                // The shortcuts live outside the dialog value, so the keymap body gets only the
                // app, the ui and the tokens.
                keymap::body(app, ui, tokens);
                return false;
            },
            [&](Settings& d) {
                // Only the tab is passed from the dialog value, not the whole of it.
                settings::body(app, ui, d.tab);
                return false;
            },
            [&](Export& d) {
                export_body(app, ui, d);
                return false;
            },
            [&](ContactSheet& d) {
                // Takes the options alone, so the form does not depend on the dialog type; the
                // slideshow form gets its settings the same way.
                contact_sheet_body(app, ui, d.options);
                return false;
            },
            [&](SlideshowExport& d) {
                slideshow_export_body(app, ui, d.settings);
                return false;
            },
            [&](Import& d) {
                import::body(app, ui, *d.state);
                import::note_dialog_bottom(ui.ctx(), ui.min_rect().max.y);
                // The bottom edge is noted after the import body has run, so that min_rect takes
                // in what the body laid out; noted before, it would miss this frame's content. The
                // state is dereferenced, so an Import dialog must hold one when it is shown.
                return false;
            },
            [&](SyncFolder& d) {
                sync::body(app, ui, d);
                return false;
            },
            [&](Merge& d) {
                // Passes the state held in the dialog value, so it lasts as long as the dialog
                // value does and not just for one frame.
                merge::body(app, ui, d.state);
                return false;
            },
            [&](SamModel& d) {
                sam_model_body(app, ui, tokens, d);
                return false;
            },
            [&](Print&) {
                print_view::body(app, ui, tokens);
                return false;
            },
            [&](FaceModel& d) {
                // get() passes a plain pointer while the dialog value goes on owning the model, so
                // the callee must not delete it. The pointer is null if the dialog holds no model.
                faces::model_dialog(app, ui, tokens, d.model.get(), d.terms_accepted);
                return false;
            },
            [&](DenoiseModel& d) {
                // The same arrangement as the face model, with the ownership left in the dialog
                // value, but drawn by the denoise namespace's own function.
                denoise::model_dialog(app, ui, tokens, d.model.get(), d.terms_accepted);
                return false;
            },
            [](auto&) { return false; },
        },
        working.value);
}

}  // namespace zorva::ui::panels::dialogs
