#pragma once
// The dialogs' messages that hold a count or a name, each from its own template in the UI
// language (English where a language has no wording of its own), and the size text of
// Empty Recently Deleted.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::panels::dialogs {

// One template a UI language, in locale order; a language without wording of its own
// repeats the English template.
using LanguageTemplates = std::array<std::string_view, i18n::Locale::COUNT>;
inline std::string_view in_language(const LanguageTemplates& templates, i18n::Locale language) {
    return templates[static_cast<std::size_t>(language)];
}
// The English plural ending of a count, which the templates that take {s} share.
inline std::string_view plural_s(std::uint64_t n) { return n == 1 ? "" : "s"; }

// "Delete the effect preset “{name}”?" for one name, else "Delete these {n} effect presets?".
std::string delete_presets_text(i18n::Locale language, std::span<const std::string> names);
// "Move this photo to Recently Deleted?" or "Move these {n} photos to Recently Deleted?".
std::string delete_photos_text(i18n::Locale language, std::uint64_t count);
// "Remove {n} photos in Recently Deleted from the library?" (no singular).
std::string empty_trash_text(i18n::Locale language, std::uint64_t count);
// "Also delete their original files from disk ({size})".
std::string empty_trash_check_text(i18n::Locale language, std::uint64_t bytes);
// "1023 B", "1.5 KB", … up to "TB".
std::string size_text(std::uint64_t bytes);
// "Move {n} photo{s} to “{name}”?".
std::string move_photos_text(i18n::Locale language, std::uint64_t count, std::string_view name);
// "Remove “{name}” and its {n} photo{s} from the library?".
std::string remove_folder_text(i18n::Locale language, std::string_view name, std::uint64_t count);
// "There is a keyword set “{name}” already".
std::string keyword_set_taken_text(i18n::Locale language, std::string_view name);

// "Renames “{path}” on {n} photo{s} (keywords below it too). …", the path as stored.
std::string rename_keyword_text(i18n::Locale language, std::string_view path, std::uint64_t photos);
// "Delete the keyword “{path}”?", the path as shown (levels joined by " › ").
std::string delete_keyword_text(i18n::Locale language, std::string_view shown_path);
// "It is taken off {n} photo{s}, with the keywords below it. Undo brings it back."
std::string keyword_taken_off_text(i18n::Locale language, std::uint64_t photos);
// The question of a move onto a keyword of the same name: at the top level without a parent,
// else under the parent as shown.
std::string move_merge_text(i18n::Locale language, std::string_view leaf, std::optional<std::string_view> shown_parent);
// "Replace “a”, “b” with:".
std::string merge_list_text(i18n::Locale language, std::span<const std::string> paths);

}  // namespace zorva::ui::panels::dialogs
