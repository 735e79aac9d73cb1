#pragma once
// The bodies the dialog host draws for the confirmation, name and Lightroom dialogs; each
// edits its form state and returns true when it asks for the dialog to be confirmed.

#include <cstdint>
#include <string>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"
#include "zorva/ui/panels/dialogs/dialog_scope.h"
#include "zorva/ui/theme/theme.h"

namespace zorva::ui::state::dialogs {
struct LightroomImport;
struct LightroomCatalog;
struct NewAlbum;
struct DeleteEffectPresets;
struct DeletePhotos;
struct EmptyTrash;
struct Confirm;
struct MovePhotos;
struct RemoveFolder;
struct KeywordSet;
struct KeywordTag;
struct RenameKeyword;
struct DeleteKeyword;
struct MergeKeyword;
struct MergeKeywords;
struct CreateSmartAlbum;
struct SmartAlbum;
}  // namespace zorva::ui::state::dialogs

namespace zorva::ui::panels::dialogs {

bool album_body(const ViewScope& scope, kit::Ui& ui, state::dialogs::NewAlbum& d);
bool lightroom_result_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::LightroomImport& d);
bool lightroom_catalog_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::LightroomCatalog& d);

// The sentence under Empty Recently Deleted's box, in its colour: it follows the tick.
struct TintedLine {
    std::string text;
    kit::Color32 colour;
};
TintedLine empty_trash_hint(const theme::Tokens& tokens, bool delete_files);

bool delete_presets_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::DeleteEffectPresets& d);
bool delete_photos_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::DeletePhotos& d);
bool empty_trash_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::EmptyTrash& d);
bool confirm_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::Confirm& d);
bool move_photos_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::MovePhotos& d);
// The keyword's name and synonyms, where a new one goes and whether the selected photos get
// it (only with a selection), its export attributes; the name field takes the keyboard when
// the form opens.
bool keyword_tag_body(const ViewScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::KeywordTag& d,
                      bool opening);
// The set's name and its nine slots, and, for a saved set, whether it is saved as a new one;
// the name field takes the keyboard when the form opens. Return in any field confirms.
bool keyword_set_body(kit::Ui& ui, state::dialogs::KeywordSet& d, bool opening);
// The new name's field and what the rename does to how many photos (counted again only when
// the library changes).
bool rename_keyword_body(const DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::RenameKeyword& d);
// The question and how many photos lose the keyword.
bool delete_keyword_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::DeleteKeyword& d);
// A keyword moved onto one of the same name: whether the two merge.
bool move_merge_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::MergeKeyword& d);
// The keywords to replace, the one they become and the library's suggestions for it.
bool merge_keywords_body(const DialogScope& scope, kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::MergeKeywords& d);
bool remove_folder_body(kit::Ui& ui, const theme::Tokens& tokens, state::dialogs::RemoveFolder& d);

// "12 photos now · updates automatically as photos change" ("match" in place of "now" for
// the rules editor); the other languages' lines are their own sentences around the count.
std::string smart_count_line(std::uint64_t count, bool editing, i18n::Locale language = i18n::language());
// Saves the current view: its name field, what it matches and how many photos that is now.
bool create_smart_album_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::CreateSmartAlbum& d);
// The name, the rules tree and the live count, or the request to fix the marked rules.
bool smart_album_body(const DialogScope& scope, kit::Ui& ui, state::dialogs::SmartAlbum& d);

}  // namespace zorva::ui::panels::dialogs
