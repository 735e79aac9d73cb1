#pragma once
// The UI's languages and the translation lookup. English texts are the keys: each language's
// catalog maps an English text to its translation, and a text a catalog lacks shows in
// English. The current language belongs to the calling thread; the catalogs are read once
// per process from the texts carried in the program and never change afterwards.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zorva/json/describe.h"
#include "zorva/json/error.h"

namespace zorva::ui::i18n {

// English text to translation; looked up by string_view without a copy.
using Catalog = std::map<std::string, std::string, std::less<>>;

class Locale {
public:
    enum Value : std::uint8_t {
        English,
        SimplifiedChinese,
        TraditionalChinese,
        Japanese,
        Portuguese,
        Spanish,
        German,
        Russian,
        French,
        Ukrainian,
        Polish,
        Czech,
        Italian,
        Georgian,
    };
    static constexpr std::size_t COUNT = 14;
    // Every language in number order; searches walk this order, so the lower number wins.
    static const std::array<Locale, COUNT> ALL;

    constexpr Locale(Value v = English) : value_(v) {}  // NOLINT: a Locale is its value
    constexpr operator Value() const { return value_; }  // NOLINT

    // Stored and logged form, all lower case: "en", "zh-hans", "pt-br".
    std::string_view code() const;
    // The language's own name, shown untranslated wherever a language is picked.
    std::string_view native_name() const;
    // ISO 15924 script code ("Latn", "Hans", ...).
    std::string_view script() const;

    // The language whose code is exactly `text` (case-sensitive).
    static std::optional<Locale> parse(std::string_view text);
    // Tolerant matching of a language tag or a POSIX locale name ("zh_TW.UTF-8", "pt-BR").
    static std::optional<Locale> parse_tag(std::string_view text);

    // `text` in this language rather than the thread's current one.
    std::string_view tr(std::string_view text) const;
    // This language's catalog; the catalogs are read on the first call in the process.
    const Catalog& catalog() const;

private:
    Value value_;
};

inline constexpr std::array<Locale, Locale::COUNT> Locale::ALL = {
    Locale::English, Locale::SimplifiedChinese, Locale::TraditionalChinese, Locale::Japanese, Locale::Portuguese,
    Locale::Spanish, Locale::German,            Locale::Russian,            Locale::French,   Locale::Ukrainian,
    Locale::Polish,  Locale::Czech,             Locale::Italian,            Locale::Georgian,
};

// One catalog per language, English's empty.
using Catalogs = std::map<Locale, Catalog>;

// The catalogs from their JSON texts, one per language (English and languages without a text
// get an empty catalog). A text that is not an object of strings is logged ("Invalid message
// catalog for de: ...") and its language gets an empty catalog; the others are unaffected.
Catalogs build_catalogs(const std::map<Locale, std::string_view>& texts);

// The catalog texts carried in the program, by language.
std::map<Locale, std::string_view> carried_catalog_texts();

// Lookups in a given catalog: the translation, or `text` itself (the same view) on a miss.
std::string_view lookup(const Catalog& catalog, std::string_view text);
// With the context "smart album value": "smart album value|" + text first, then the plain text.
std::string_view lookup_ctx(const Catalog& catalog, std::string_view text);

// `text` in the calling thread's current language. The result is a view of the catalog
// (valid until the process ends) or `text` itself.
std::string_view tr(std::string_view text);
// `text` in `language`.
std::string_view tr_in(Locale language, std::string_view text);
// `text` as a smart-album rule value in `language` (yes/no words differ in some languages).
std::string_view tr_ctx_in(Locale language, std::string_view text);

// Which of a language's forms a counted noun takes: Russian, Ukrainian, Polish and Czech
// have a form for 2 to 4 ("few"); the others only tell 1 ("one") from the rest ("many").
enum class PluralForm : std::uint8_t { one, few, many };
PluralForm plural_form(Locale language, std::uint64_t n);
// A text with a count ("{}"), in the forms a plural rule picks from.
struct Counted {
    std::string_view one, few, many;
};
// The form of `words` that `n` takes in `language`, with `n` filled in.
std::string counted(Locale language, const Counted& words, std::uint64_t n);

// The calling thread's current language; English on a thread that never set one.
void set_language(Locale language);
Locale language();

// For tests: while it lives, lookups in `language` on the calling thread read `catalog`
// instead of the carried one. Scopes nest; the innermost for a language wins.
class ScopedCatalog {
public:
    ScopedCatalog(Locale language, Catalog catalog);
    ~ScopedCatalog();
    ScopedCatalog(const ScopedCatalog&) = delete;
    ScopedCatalog& operator=(const ScopedCatalog&) = delete;

private:
    friend class Locale;
    Locale language_;
    Catalog catalog_;
    const ScopedCatalog* outer_;
};

// The language of a first start: ZORVA_LANGUAGE read as a language tag; English when it is
// unset, not UTF-8 or names no language we have. The system's own settings are not consulted.
Locale default_language();

}  // namespace zorva::ui::i18n

namespace zorva::json {

// A language is stored as its code; reading also takes a language tag ("zh-Hans", "de_DE").
template <>
struct Codec<ui::i18n::Locale> {
    static void write(Writer& w, ui::i18n::Locale v);
    static Result<void> read(Source& s, ui::i18n::Locale& out);
};

}  // namespace zorva::json
