// The bodies of the confirmation dialogs: a question, short explanations in the weak colour
// and at most one check box. Counted and named questions come from their own templates in the
// UI language (texts.h); plain sentences pass through `tr`.

#include <string>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/dialogs/bodies.h"
#include "zorva/ui/panels/dialogs/texts.h"
#include "zorva/ui/state/dialog.h"
#include "zorva/ui/widgets/widgets.h"

namespace zorva::ui::panels::dialogs {

namespace {

void said(kit::Ui& ui, std::string_view text, kit::Color32 colour) { ui.label(text, colour); }

}  // namespace

// The names listed in the question are the ones `confirm_dialog` sends to the delete command, so
// the user sees exactly what is requested.
bool delete_presets_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::DeleteEffectPresets& d) {
    said(ui, delete_presets_text(i18n::language(), d.names), tokens.text);
    said(ui, i18n::tr("Masks keep their sliders. Export presets first to keep a copy."), tokens.text_weak);
    return false;
}

// The count is only for the question: confirming sends the delete command without parameters.
bool delete_photos_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::DeletePhotos& d) {
    said(ui, delete_photos_text(i18n::language(), d.count), tokens.text);
    said(ui, i18n::tr("They can be restored from Recently Deleted until it is emptied."), tokens.text_weak);
    return false;
}

// Asks about emptying and offers to delete the files too. The tick lives in the dialog and is sent
// as `deleteFiles` on confirmation.
bool empty_trash_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::EmptyTrash& d) {
    said(ui, empty_trash_text(i18n::language(), d.count), tokens.text);
    // An empty result leaves the stored tick as it was.
    if (const auto ticked = widgets::check_box(ui, "checkbox:emptyDeleteFiles",
                                               empty_trash_check_text(i18n::language(), d.bytes), d.delete_files, {},
                                               false))
        d.delete_files = *ticked;
    // The sentence under the box follows the tick in the same frame.
    const TintedLine hint = empty_trash_hint(tokens, d.delete_files);
    said(ui, hint.text, hint.colour);
    return false;
}

// Uses the warning colour only when files will be removed for good. The text is copied into the
// returned line, so the caller owns it.
TintedLine empty_trash_hint(const theme::Tokens& tokens, bool delete_files) {
    if (delete_files)
        return {std::string(i18n::tr("The files and their XMP sidecars are deleted permanently: they don't go to the Trash or Recycle Bin.")),
                tokens.warning};
    return {std::string(i18n::tr("The files stay on disk; importing one again brings it back.")), tokens.text_weak};
}

// Both texts come ready-made from whoever opened the dialog and are shown as they are; an empty
// detail takes up no line.
bool confirm_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::Confirm& d) {
    said(ui, d.message, tokens.text);
    if (!d.detail.empty()) said(ui, d.detail, tokens.text_weak);
    return false;
}

// Shows the number of photos and the folder's display name; the move itself uses the stored ids
// and folder.
bool move_photos_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::MovePhotos& d) {
    said(ui, move_photos_text(i18n::language(), d.photos.size(), d.shown_name), tokens.text);
    said(ui, i18n::tr("Their files and XMP sidecars move on disk. Edit → Undo moves them back."), tokens.text_weak);
    ui.add_space(4);
    // The tick is kept only in the dialog for now. `move_photos` in confirm.cpp turns off the
    // setting on confirmation, so cancelling loses the tick and the question returns next time.
    if (const auto ticked =
            widgets::check_box(ui, "check:moveDontAsk", i18n::tr("Don't ask again"), d.dont_ask,
                               i18n::tr("Settings → Confirm before moving photos to another folder on disk turns it back on")))
        d.dont_ask = *ticked;
    return false;
}

// The path under the question tells apart folders that share a display name. `d.is_disk` chooses
// the sentence about what is included and is also sent with the command.
bool remove_folder_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::RemoveFolder& d) {
    said(ui, remove_folder_text(i18n::language(), d.shown_name, d.photos), tokens.text);
    said(ui, d.path, tokens.text_weak);
    said(ui,
         d.is_disk ? i18n::tr("All the photos imported from this disk are included.")
                   : i18n::tr("That includes the photos in the folders inside it."),
         tokens.text_weak);
    said(ui, i18n::tr("They move to Recently Deleted and can be restored; no file on disk is touched."), tokens.text_weak);
    return false;
}

}  // namespace zorva::ui::panels::dialogs
