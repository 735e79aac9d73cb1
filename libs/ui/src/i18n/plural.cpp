#include "zorva/ui/i18n/i18n.h"

#include <fmt/format.h>

namespace zorva::ui::i18n {

PluralForm plural_form(Locale language, std::uint64_t n) {
    const auto tens = n % 100, units = n % 10;
    switch (static_cast<Locale::Value>(language)) {
        case Locale::Russian:
        case Locale::Ukrainian:
            if (units == 1 && tens != 11) return PluralForm::one;
            return units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? PluralForm::few : PluralForm::many;
        case Locale::Polish:
            if (n == 1) return PluralForm::one;
            return units >= 2 && units <= 4 && (tens < 12 || tens > 14) ? PluralForm::few : PluralForm::many;
        case Locale::Czech:
            if (n == 1) return PluralForm::one;
            return n >= 2 && n <= 4 ? PluralForm::few : PluralForm::many;
        default: return n == 1 ? PluralForm::one : PluralForm::many;
    }
}

std::string counted(Locale language, const Counted& words, std::uint64_t n) {
    const auto form = plural_form(language, n);
    const auto pattern = form == PluralForm::one ? words.one : form == PluralForm::few ? words.few : words.many;
    return fmt::format(fmt::runtime(pattern), n);
}

}  // namespace zorva::ui::i18n
