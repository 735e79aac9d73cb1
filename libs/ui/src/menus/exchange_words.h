#pragma once
// The exchange commands' toasts in each UI language. "{}" takes the next value in order.

#include <cstdint>
#include <string_view>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::menus {

using i18n::Counted;

struct ExchangeWords {
    Counted profiles_imported, presets_imported, files_unreadable;  // the last one is appended
    std::string_view not_carried_over;  // appended, with the names
    std::string_view no_new_presets;
    std::string_view some_failed;    // appended: the error count and the first errors
    std::string_view import_failed;  // the first errors
    Counted keywords_added;
    std::string_view gained_synonyms;  // appended, with the count
    Counted keywords_exported;
    std::string_view capture_one_refuses, unwritable;  // appended, with the keywords
    Counted curves_imported, presets_exported, curves_exported, effects_exported;
    std::string_view some_skipped;  // appended: the count of archive members skipped and the first ones
};

const ExchangeWords& exchange_words(i18n::Locale language);

}  // namespace zorva::ui::menus
