/*
 * Builds the message shown after mask effects are imported, from the JSON answer of the import.
 * import_toast finds the list of effects, gathers the distinct group names and unmapped settings,
 * and joins up to three phrases in the current language. Input of an unexpected shape is skipped
 * without an error, so the worst case is a message that counts zero effects.
 */
#include <algorithm>
#include <array>
#include <set>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/detail/mask_effects.h"

namespace zorva::ui::panels::mask_effects {

namespace {

using nlohmann::json;

// One language's phrases, meant to be joined end to end: groups and kept bring their own leading
// space or punctuation, so nothing is inserted between them.
struct ImportWords {
    // Each has three plural forms, picked by the count; Polish uses all three, while Japanese
    // repeats one.
    i18n::Counted effects, groups;  // the groups are appended
    // Has exactly one placeholder, which takes the whole list of names already joined.
    std::string_view kept;          // appended, with the settings
};

// By locale order.
constexpr std::array<ImportWords, i18n::Locale::COUNT> WORDS = {{
    {{"Imported {} mask effect (Masking \u25B8 Effect)", "Imported {} mask effects (Masking \u25B8 Effect)",
      "Imported {} mask effects (Masking \u25B8 Effect)"},
     {" in {} group", " in {} groups", " in {} groups"},
     " \u2014 kept but not applied: {}"},
    {{"已导入 {} 个蒙版效果（蒙版 \u25B8 效果）", "已导入 {} 个蒙版效果（蒙版 \u25B8 效果）",
      "已导入 {} 个蒙版效果（蒙版 \u25B8 效果）"},
     {"，分为 {} 组", "，分为 {} 组", "，分为 {} 组"},
     " \u2014 已保留但未应用：{}"},
    {{"已匯入 {} 個遮色片效果（遮色片 \u25B8 效果）", "已匯入 {} 個遮色片效果（遮色片 \u25B8 效果）",
      "已匯入 {} 個遮色片效果（遮色片 \u25B8 效果）"},
     {"，分為 {} 組", "，分為 {} 組", "，分為 {} 組"},
     " \u2014 已保留但未套用：{}"},
    {{"{} 個のマスク効果を読み込みました（マスク \u25B8 効果）", "{} 個のマスク効果を読み込みました（マスク \u25B8 効果）",
      "{} 個のマスク効果を読み込みました（マスク \u25B8 効果）"},
     {"（{} グループ）", "（{} グループ）", "（{} グループ）"},
     " \u2014 保持されますが適用されません: {}"},
    {{"{} efeito de máscara importado (Máscaras \u25B8 Efeito)", "{} efeitos de máscara importados (Máscaras \u25B8 Efeito)",
      "{} efeitos de máscara importados (Máscaras \u25B8 Efeito)"},
     {" em {} grupo", " em {} grupos", " em {} grupos"},
     " \u2014 mantidos, mas não aplicados: {}"},
    {{"{} efecto de máscara importado (Máscaras \u25B8 Efecto)", "{} efectos de máscara importados (Máscaras \u25B8 Efecto)",
      "{} efectos de máscara importados (Máscaras \u25B8 Efecto)"},
     {" en {} grupo", " en {} grupos", " en {} grupos"},
     " \u2014 se conservan, pero no se aplican: {}"},
    {{"{} Maskeneffekt importiert (Maskieren \u25B8 Effekt)", "{} Maskeneffekte importiert (Maskieren \u25B8 Effekt)",
      "{} Maskeneffekte importiert (Maskieren \u25B8 Effekt)"},
     {" in {} Gruppe", " in {} Gruppen", " in {} Gruppen"},
     " \u2014 behalten, aber nicht angewendet: {}"},
    {{"Импортирован {} эффект маски (Маски \u25B8 Эффект)", "Импортировано {} эффекта маски (Маски \u25B8 Эффект)",
      "Импортировано {} эффектов маски (Маски \u25B8 Эффект)"},
     {" в {} группе", " в {} группах", " в {} группах"},
     " \u2014 сохранены, но не применяются: {}"},
    {{"{} effet de masque importé (Masquage \u25B8 Effet)", "{} effets de masque importés (Masquage \u25B8 Effet)",
      "{} effets de masque importés (Masquage \u25B8 Effet)"},
     {" dans {} groupe", " dans {} groupes", " dans {} groupes"},
     " \u2014 conservés mais non appliqués : {}"},
    {{"Імпортовано {} ефект маски (Маски \u25B8 Ефект)", "Імпортовано {} ефекти маски (Маски \u25B8 Ефект)",
      "Імпортовано {} ефектів маски (Маски \u25B8 Ефект)"},
     {" у {} групі", " у {} групах", " у {} групах"},
     " \u2014 збережено, але не застосовано: {}"},
    {{"Zaimportowano {} efekt maski (Maskowanie \u25B8 Efekt)", "Zaimportowano {} efekty maski (Maskowanie \u25B8 Efekt)",
      "Zaimportowano {} efektów maski (Maskowanie \u25B8 Efekt)"},
     {" w {} grupie", " w {} grupach", " w {} grupach"},
     " \u2014 zachowane, ale niezastosowane: {}"},
    {{"Importován {} efekt masky (Maskování \u25B8 Efekt)", "Importovány {} efekty masky (Maskování \u25B8 Efekt)",
      "Importováno {} efektů masky (Maskování \u25B8 Efekt)"},
     {" v {} skupině", " v {} skupinách", " v {} skupinách"},
     " \u2014 ponecháno, ale nepoužito: {}"},
    {{"{} effetto maschera importato (Mascheratura \u25B8 Effetto)", "{} effetti maschera importati (Mascheratura \u25B8 Effetto)",
      "{} effetti maschera importati (Mascheratura \u25B8 Effetto)"},
     {" in {} gruppo", " in {} gruppi", " in {} gruppi"},
     " \u2014 conservate ma non applicate: {}"},
    {{"იმპორტირებულია ნიღბის {} ეფექტი (ნიღბები \u25B8 ეფექტი)", "იმპორტირებულია ნიღბის {} ეფექტი (ნიღბები \u25B8 ეფექტი)",
      "იმპორტირებულია ნიღბის {} ეფექტი (ნიღბები \u25B8 ეფექტი)"},
     {" {} ჯგუფში", " {} ჯგუფში", " {} ჯგუფში"},
     " \u2014 შენახულია, მაგრამ არ გამოიყენება: {}"},
}};

// The pointer refers into the answer and is valid only as long as that is. Null means that no list
// was found.
const json* items_of(const json& answer) {
    if (!answer.is_object()) return nullptr;
    // "effects" is tried before "imported". A key whose value is not an array is passed over, but
    // an empty array counts as found.
    for (const char* key : {"effects", "imported"})
        if (auto found = answer.find(key); found != answer.end() && found->is_array()) return &*found;
    return nullptr;
}

}  // namespace

// Two effects in group "A", one with unmapped "x" and the other with "x" and "b", give in English:
// Imported 2 mask effects (Masking ▸ Effect) in 1 group — kept but not applied: b, x.
std::string import_toast(const json& answer) {
    // Stands in for a missing list so that the rest needs no null check.
    static const json NONE = json::array();
    const json* found = items_of(answer);
    const json& items = found ? *found : NONE;
    // The sets remove repeats, so a group shared by five effects counts once, and their order
    // makes the list of names the same whatever order the effects come in.
    std::set<std::string> groups, unmapped;  // byte order, once each
    for (const auto& item : items) {
        // An entry that is not an object adds no names, yet it is still part of items.size() in
        // the count below.
        if (!item.is_object()) continue;
        // A JSON text is never "empty" as a container: its characters are what count.
        if (auto group = item.find("group");
            group != item.end() && group->is_string() && !group->get_ref<const std::string&>().empty())
            groups.insert(group->get<std::string>());
        // A missing or malformed list is ignored, and within a good list only the strings are
        // taken.
        if (auto names = item.find("unmapped"); names != item.end() && names->is_array())
            for (const auto& name : *names)
                if (name.is_string()) unmapped.insert(name.get<std::string>());
    }
    const auto language = i18n::language();
    // The table is indexed by the locale's numeric value without a bounds check, so its rows must
    // stay in the same order as the locales. A new locale needs its row at the matching place.
    const auto& words = WORDS[static_cast<std::size_t>(static_cast<i18n::Locale::Value>(language))];
    // This phrase is always present, even for zero effects; the other two appear only when they
    // have something to name.
    std::string text = i18n::counted(language, words.effects, items.size());
    if (!groups.empty()) text += i18n::counted(language, words.groups, groups.size());
    // The pattern is chosen while running, so it needs fmt::runtime and is not checked at compile
    // time. A malformed translation would throw here.
    if (!unmapped.empty()) text += fmt::format(fmt::runtime(words.kept), fmt::join(unmapped, ", "));
    return text;
}

}  // namespace zorva::ui::panels::mask_effects
