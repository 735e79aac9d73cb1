// The crop, versions and history tabs' composed texts: each language's own sentence around
// the same values.

#include <array>

#include <fmt/format.h>

#include "panels/right/develop_tab_parts.h"
#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::panels::right {
namespace {

using Templates = std::array<std::string_view, i18n::Locale::COUNT>;

// In the order of Locale::ALL.
constexpr Templates GUIDES_DRAWN{
    "{} of 4 guides — drag along lines that should be vertical or horizontal.",
    "{}/4 条参考线 — 沿应为垂直或水平的线条拖动。",
    "{}/4 條參考線 — 沿應為垂直或水平的線條拖曳。",
    "ガイド {}/4 — 垂直または水平にしたい線に沿ってドラッグします。",
    "{} de 4 guias — arraste ao longo de linhas que devem ficar verticais ou horizontais.",
    "{} de 4 guías — arrastra a lo largo de líneas que deban quedar verticales u horizontales.",
    "{} von 4 Hilfslinien — entlang von Linien ziehen, die senkrecht oder waagerecht sein sollen.",
    "Направляющих: {} из 4 — проведите вдоль линий, которые должны быть вертикальными или горизонтальными.",
    "{} repère(s) sur 4 — faites glisser le long des lignes qui doivent être verticales ou horizontales.",
    "Напрямних: {} з 4 — проведіть уздовж ліній, які мають бути вертикальними або горизонтальними.",
    "Linie pomocnicze: {} z 4 — przeciągnij wzdłuż linii, które mają być pionowe lub poziome.",
    "Vodítka: {} ze 4 — táhněte podél čar, které mají být svislé nebo vodorovné.",
    "{} guide su 4 — trascina lungo le linee che devono essere verticali o orizzontali.",
    "გიდები: {} / 4 — გაატარეთ ხაზებზე, რომლებიც ვერტიკალური ან ჰორიზონტალური უნდა იყოს.",
};
// The position alone picks the language, so all four tables need their 14 entries in the same
// order. A missing entry would still compile and leave the last language with empty text, as
// std::array fills up what is not given.
constexpr Templates NAMED_VERSIONS{
    "Named ({})",    "已命名 ({})",   "已命名 ({})", "名前付き ({})", "Nomeadas ({})", "Con nombre ({})", "Benannt ({})",
    "Именованные ({})", "Nommées ({})", "Іменовані ({})", "Nazwane ({})", "Pojmenované ({})", "Con nome ({})",
    "სახელიანი ({})",
};
// Equal texts for neighbouring languages must both stay; merging them would shift every later
// language by one.
constexpr Templates AUTO_VERSIONS{
    "Auto ({})",        "自动 ({})",       "自動 ({})",     "自動 ({})",     "Automáticas ({})", "Automáticas ({})",
    "Automatisch ({})", "Автоматические ({})", "Automatiques ({})", "Автоматичні ({})", "Automatyczne ({})",
    "Automatické ({})", "Automatiche ({})", "ავტომატური ({})",
};
// The colon belongs to each template because languages space and shape it differently, so callers
// pass the bare name.
constexpr Templates VERSION_CAPTION{
    "Version: {}", "版本：{}",   "版本：{}",     "バージョン: {}", "Versão: {}", "Versión: {}", "Version: {}",
    "Версия: {}",  "Version : {}", "Версія: {}", "Wersja: {}",     "Verze: {}",  "Versione: {}", "ვერსია: {}",
};

// The lookup has no bounds check: language() must give a value below Locale::COUNT.
std::string_view tab_template(const Templates& templates) { return templates[static_cast<std::size_t>(i18n::language())]; }

}  // namespace

// The template is chosen while running, so fmt::runtime is needed and the placeholder is not
// checked at compile time; a malformed one throws when its language is used. In English, 2 gives
// "2 of 4 guides — …".
std::string guides_drawn(std::uint64_t n) { return fmt::format(fmt::runtime(tab_template(GUIDES_DRAWN)), n); }
// Only the braces are replaced; the round brackets are part of the text, so 3 gives "Named (3)".
std::string named_versions(std::uint64_t n) { return fmt::format(fmt::runtime(tab_template(NAMED_VERSIONS)), n); }
std::string auto_versions(std::uint64_t n) { return fmt::format(fmt::runtime(tab_template(AUTO_VERSIONS)), n); }
// The name is an argument and not part of the template, so braces in it are shown as they are.
std::string version_caption(std::string_view name) {
    return fmt::format(fmt::runtime(tab_template(VERSION_CAPTION)), name);
}

}  // namespace zorva::ui::panels::right
