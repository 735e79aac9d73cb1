#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/i18n/platform_words.h"

#include <cstdlib>

#include "zorva/base/unicode.h"
#include "zorva/json/codec.h"
#include "zorva/json/writer.h"

namespace zorva::ui::i18n {
namespace {

struct LocaleInfo {
    std::string_view code, native_name, script;
};

constexpr std::array<LocaleInfo, Locale::COUNT> INFO = {{
    {"en", "English", "Latn"},
    {"zh-hans", "简体中文", "Hans"},
    {"zh-hant", "繁體中文（台灣）", "Hant"},
    {"ja", "日本語", "Jpan"},
    {"pt-br", "Português (Brasil)", "Latn"},
    {"es", "Español", "Latn"},
    {"de", "Deutsch", "Latn"},
    {"ru", "Русский", "Cyrl"},
    {"fr", "Français", "Latn"},
    {"uk", "Українська", "Cyrl"},
    {"pl", "Polski", "Latn"},
    {"cs", "Čeština", "Latn"},
    {"it", "Italiano", "Latn"},
    {"ka", "ქართული", "Geor"},
}};

thread_local Locale current = Locale::English;

// The script a tag's second part names: region codes of the Chinese-speaking places, or a
// script subtag.
std::string_view script_of(std::string_view part) {
    if (part == "cn" || part == "sg" || part == "hans") return "Hans";
    if (part == "tw" || part == "hk" || part == "mo" || part == "hant") return "Hant";
    return {};
}

}  // namespace

std::string_view Locale::code() const { return INFO[value_].code; }
std::string_view Locale::native_name() const { return INFO[value_].native_name; }
std::string_view Locale::script() const { return INFO[value_].script; }

std::optional<Locale> Locale::parse(std::string_view text) {
    for (Locale l : ALL)
        if (l.code() == text) return l;
    return std::nullopt;
}

std::optional<Locale> Locale::parse_tag(std::string_view text) {
    std::string tag(text.substr(0, text.find_first_of(".@")));
    for (char& c : tag) {
        if (c == '_') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (auto exact = parse(tag)) return exact;
    const std::string_view t = tag;
    const auto dash = t.find('-');
    const std::string_view language = t.substr(0, dash);
    std::string_view script;
    if (dash != std::string_view::npos) {
        const std::string_view rest = t.substr(dash + 1);
        script = script_of(rest.substr(0, rest.find('-')));
    }
    for (Locale l : ALL) {
        const std::string_view code = l.code();
        if (code.substr(0, code.find('-')) == language && (script.empty() || l.script() == script)) return l;
    }
    return std::nullopt;
}

std::string_view Locale::tr(std::string_view text) const { return tr_in(*this, text); }

std::string_view lookup(const Catalog& catalog, std::string_view text) {
    const auto it = catalog.find(text);
    return it == catalog.end() ? text : std::string_view(it->second);
}

std::string_view lookup_ctx(const Catalog& catalog, std::string_view text) {
    static constexpr std::string_view CONTEXT = "smart album value|";
    // The key is composed on the stack: a lookup allocates nothing.
    std::array<char, 256> buffer;
    std::string long_key;
    std::string_view key;
    if (CONTEXT.size() + text.size() <= buffer.size()) {
        std::copy(CONTEXT.begin(), CONTEXT.end(), buffer.begin());
        std::copy(text.begin(), text.end(), buffer.begin() + CONTEXT.size());
        key = std::string_view(buffer.data(), CONTEXT.size() + text.size());
    } else {
        long_key.append(CONTEXT).append(text);
        key = long_key;
    }
    if (const auto it = catalog.find(key); it != catalog.end()) return it->second;
    return lookup(catalog, text);
}

std::string_view tr(std::string_view text) { return tr_in(current, text); }
// A macOS text is looked up, and shown, as this platform's.
std::string_view tr_in(Locale language, std::string_view text) {
    return lookup(language.catalog(), platform::english(text));
}
std::string_view tr_ctx_in(Locale language, std::string_view text) { return lookup_ctx(language.catalog(), text); }

void set_language(Locale language) { current = language; }
Locale language() { return current; }

Locale default_language() {
    const char* value = std::getenv("ZORVA_LANGUAGE");
    if (value == nullptr || !base::is_valid_utf8(value)) return Locale::English;
    return Locale::parse_tag(value).value_or(Locale::English);
}

}  // namespace zorva::ui::i18n

namespace zorva::json {

void Codec<ui::i18n::Locale>::write(Writer& w, ui::i18n::Locale v) { w.string(v.code()); }

Result<void> Codec<ui::i18n::Locale>::read(Source& s, ui::i18n::Locale& out) {
    std::string text;
    if (auto r = Codec<std::string>::read(s, text); !r) return r;
    auto locale = ui::i18n::Locale::parse(text);
    if (!locale) locale = ui::i18n::Locale::parse_tag(text);
    if (!locale) return fail("unknown language " + zorva::json::quoted(text));
    out = *locale;
    return {};
}

}  // namespace zorva::json
