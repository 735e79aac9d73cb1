#include "zorva/ui/i18n/platform_words.h"

namespace zorva::ui::i18n::platform {

std::string_view english(std::string_view text) {
    if constexpr (!MAC) {
        for (const auto& row : TEXTS)
            if (row.mac == text) return row.linux_text;
    }
    return text;
}

}  // namespace zorva::ui::i18n::platform
