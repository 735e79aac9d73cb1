#pragma once
// The counted lines of the rename, capture-time, auto-stack, culling, paste and sync dialogs,
// each from its own template in the UI language (English where a language has none).

#include <cstdint>
#include <string>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::panels::dialogs {

// "1 photo", "{n} photos".
std::string photo_count_text(i18n::Locale language, std::uint64_t n);
// "… and {k} more".
std::string more_rows_text(i18n::Locale language, std::uint64_t k);
// "All {n} selected photos move by the same amount."
std::string same_shift_text(i18n::Locale language, std::uint64_t n);
// "Creates {stacks} stacks from {photos} of {scope}": the counts as the preview gave them
// (empty when it gave none); the scope the selected photos or those in view.
std::string auto_stack_text(i18n::Locale language, std::string_view stacks, std::string_view photos, bool selection);
// "Scores the {n} selected photos …" or "Scores the {n} photos in view …".
std::string cull_intro_text(i18n::Locale language, std::uint64_t n, bool selection);
// "Paste into {n} photo{s} — only settings that were copied are pasted".
std::string paste_count_text(i18n::Locale language, std::uint64_t n);
// "Apply the active photo's settings to {n} other selected photo{s}".
std::string sync_count_text(i18n::Locale language, std::uint64_t n);

}  // namespace zorva::ui::panels::dialogs
