// The tool tabs' composed texts: each language's own sentence around the same values.

#include <array>

#include <fmt/format.h>

#include "panels/right/parts.h"
#include "panels/text.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::panels::right {
namespace {

using i18n::Locale;
using Templates = std::array<std::string_view, Locale::COUNT>;

// In the order of Locale::ALL.
constexpr Templates SPOTS_ON_PHOTO{
    "{} spot(s) on this photo",      "此照片上有 {} 个污点",           "此相片上有 {} 個污點",
    "この写真のスポット: {} 個",     "{} mancha(s) nesta foto",        "{} mancha(s) en esta foto",
    "{} Fleck(en) auf diesem Foto",  "Пятен на этом фото: {}",         "{} tache(s) sur cette photo",
    "Плям на цьому фото: {}",        "Plamki na tym zdjęciu: {}",      "Skvrny na této fotce: {}",
    "{} macchia/e in questa foto",   "ამ ფოტოზე ლაქები: {}",
};
// The second value is English's plural ending; the other languages do without it.
constexpr Templates HEALED_DUST{
    "Healed {} dust spot{}",               "已修复 {} 个灰尘点",               "已修復 {} 個灰塵點",
    "ほこり {} 個を修復しました",          "{} mancha(s) de poeira corrigida(s)", "{} mancha(s) de polvo corregida(s)",
    "{} Staubfleck(en) entfernt",          "Исправлено пятен пыли: {}",        "{} tache(s) de poussière corrigée(s)",
    "Виправлено плям пилу: {}",            "Usunięto plamki kurzu: {}",        "Opraveno prachových skvrn: {}",
    "{} macchia/e di polvere corrette",    "გასწორდა მტვრის ლაქები: {}",
};
// The values are the translated mode word, the spot's number and the count: "Heal", 2 and 5 give
// "Heal spot 2 of 5" in English. Each entry must take them in this order.
constexpr Templates SPOT_TITLE{
    "{} spot {} of {}",      "{}污点 {}/{}",         "{}污點 {}/{}",        "{}スポット {}/{}",
    "{}: mancha {} de {}",   "{}: mancha {} de {}",  "{}-Fleck {} von {}",  "{}: пятно {} из {}",
    "{} : tache {} sur {}",  "{}: пляма {} з {}",    "{}: plamka {} z {}",  "{}: skvrna {} z {}",
    "{}: macchia {} di {}",  "{}: ლაქა {} / {}",
};
// Same order of values as SPOT_TITLE, but the word stands alone, without a noun for the spot.
constexpr Templates EYE_TITLE{
    "{} {} of {}", "{} {}/{}",     "{} {}/{}",    "{} {}/{}",    "{} {} de {}", "{} {} de {}", "{} {} von {}",
    "{} {} из {}", "{} {} sur {}", "{} {} з {}",  "{} {} z {}",  "{} {} z {}",  "{} {} di {}", "{} {} / {}",
};

// The language's enum value is the index, so each table must follow the order of Locale::ALL.
std::string_view in_language(const Templates& templates) { return templates[static_cast<std::size_t>(i18n::language())]; }

}  // namespace

// The template is chosen while running, hence fmt::runtime. Its placeholders are then not checked
// at compile time, and a wrong one throws when the text is drawn.
std::string spots_on_photo(std::uint64_t n) { return fmt::format(fmt::runtime(in_language(SPOTS_ON_PHOTO)), n); }

// The ending is passed for every language; fmt ignores an argument that a template has no
// placeholder for.
std::string healed_dust(std::uint64_t n) { return fmt::format(fmt::runtime(in_language(HEALED_DUST)), n, plural_s(n)); }

// `index` is printed as given, so callers pass a number counted from 1: remove_body adds 1 to the
// active spot's index.
std::string spot_title(std::string_view word, std::uint64_t index, std::uint64_t count) {
    return fmt::format(fmt::runtime(in_language(SPOT_TITLE)), word, index, count);
}

// Prints `index` unchanged too, so it must already be counted from 1.
std::string eye_title(std::string_view word, std::uint64_t index, std::uint64_t count) {
    return fmt::format(fmt::runtime(in_language(EYE_TITLE)), word, index, count);
}

}  // namespace zorva::ui::panels::right
