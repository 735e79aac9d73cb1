// The texts the model dialogs, rows and AI Denoise panels share: sizes in each language's
// units, licence lines, counts, and the per-language templates as each language shows them.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/denoise/work.h"
#include "zorva/ui/panels/faces/settings_tab.h"
#include "zorva/ui/panels/models/models.h"

namespace zorva::ui::model_texts_tests {
namespace {

using nlohmann::json;
using i18n::Locale;
namespace faces = panels::faces;
namespace denoise = panels::denoise;

// The language for one scope, English again afterwards.
struct InLanguage {
    // The language is one setting for the whole process, so two of these must not overlap: the
    // inner one would leave the outer scope in English.
    explicit InLanguage(Locale l) { i18n::set_language(l); }
    // Goes back to English and not to the language found on entry. The other tests compare English
    // texts and rely on that.
    ~InLanguage() { i18n::set_language(Locale::English); }
};

// Only AI Denoise says the units in the UI's language; the numbers stay as they are.
TEST(ModelTexts, DenoiseSizesInTheLanguagesUnits) {
    // The three texts are for 499, 2'540'000 and 10'000'000 bytes. A size under one kilobyte still
    // reads "1 KB" and not zero, 2.54 is shown as 2.5, and ten megabytes drop the decimal. French
    // keeps the decimal point, and German shows the same units as English.
    const std::tuple<Locale, std::string, std::string, std::string> units[] = {
        {Locale::English, "1 KB", "2.5 MB", "10 MB"},
        {Locale::French, "1 Ko", "2.5 Mo", "10 Mo"},
        {Locale::Ukrainian, "1 КБ", "2.5 МБ", "10 МБ"},
        {Locale::German, "1 KB", "2.5 MB", "10 MB"},
    };
    for (const auto& [language, small, middle, large] : units) {
        // Lives for one pass of the loop, so each language is undone before the next is set.
        InLanguage in(language);
        EXPECT_EQ(denoise::mb(json(499)), small) << language.code();
        EXPECT_EQ(denoise::mb(json(2'540'000)), middle) << language.code();
        EXPECT_EQ(denoise::mb(json(10'000'000)), large) << language.code();
        // A negative size has no text at all, in whichever language; callers get an empty string
        // and not a number with a unit.
        EXPECT_EQ(denoise::mb(json(-1)), "") << language.code();
        // Checked inside the same language scope, so it shows that `faces::mb` ignores the
        // language that `denoise::mb` follows.
        EXPECT_EQ(faces::mb(json(2'540'000)), "2.5 MB") << "face models keep their units";
    }
}

TEST(ModelTexts, LicenceLines) {
    // Wraps the licence in the one field both functions read; the last two cases bypass it to
    // leave the field out or give it the wrong type.
    const auto model = [](json licence) { return json{{"licence", std::move(licence)}}; };
    // Two expected lines per model, since the face and denoise functions agree except on GPL
    // licences.
    struct Case {
        json model;
        const char* face;
        const char* denoise;
    };
    // An empty name counts as unknown. `commercial` must be exactly the string "yes" or "no":
    // "Yes" and the boolean true both give "terms unclear". Only the denoise line singles out
    // "GPL-3.0", and the shorter "GP" must not be taken for it. A licence that is a plain string
    // instead of an object is treated like a missing one, so even its name is not used.
    const Case cases[] = {
        {model({{"name", ""}, {"commercial", "yes"}}), "Unknown licence · commercial use allowed",
         "Unknown licence · commercial use allowed"},
        {model({{"name", "CC BY-NC 4.0"}, {"commercial", "no"}}), "CC BY-NC 4.0 · non-commercial use only",
         "CC BY-NC 4.0 · non-commercial use only"},
        {model({{"name", "MIT"}, {"commercial", "Yes"}}), "MIT · terms unclear", "MIT · terms unclear"},
        {model({{"name", "MIT"}, {"commercial", true}}), "MIT · terms unclear", "MIT · terms unclear"},
        {model({{"name", "GPL-3.0"}, {"commercial", "yes"}}), "GPL-3.0 · commercial use allowed",
         "GPL-3.0 · commercial use subject to GPL conditions"},
        {model({{"name", "GP"}, {"commercial", "yes"}}), "GP · commercial use allowed", "GP · commercial use allowed"},
        {json::object(), "Unknown licence · terms unclear", "Unknown licence · terms unclear"},
        {json{{"licence", "MIT"}}, "Unknown licence · terms unclear", "Unknown licence · terms unclear"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(faces::licence_line(c.model), c.face) << c.model;
        EXPECT_EQ(denoise::licence_line(c.model), c.denoise) << c.model;
    }
}

TEST(ModelTexts, CountsPutTheWordWhereTheLanguageDoes) {
    // The last text is a format string. In English it is already complete, and the word passed to
    // it goes unused; in the other languages `{}` takes the translated word, so Czech with 3
    // expects that word followed by ": 3".
    const std::tuple<Locale, std::uint64_t, std::string> cases[] = {
        {Locale::English, 1, "1 photo waiting"}, {Locale::English, 2, "2 photos waiting"},
        {Locale::English, 0, "0 photos waiting"}, {Locale::Czech, 3, "{}: 3"},
        {Locale::Ukrainian, 1, "{}: 1"},        {Locale::Georgian, 5, "{}: 5"},
    };
    for (const auto& [language, n, shown] : cases) {
        InLanguage in(language);
        // Only exactly 1 takes the singular, so 0 reads "0 photos waiting". The word is translated
        // under the language set just above, which is why the scope has to come first.
        const std::string word(i18n::tr(n == 1 ? "photo waiting" : "photos waiting"));
        // `fmt::runtime` is needed because the format string comes from the table and is not known
        // when compiling.
        EXPECT_EQ(denoise::count(n, "photo waiting", "photos waiting"), fmt::format(fmt::runtime(shown), word))
            << language.code() << " " << n;
    }
}

// The templates as the Parts give them, by language; a language not named shows English.
TEST(ModelTexts, TemplatesInEveryLanguage) {
    struct Template {
        std::string_view english;
        // Pairs a language with its text. A language appears at most once per template, so the
        // order within a list does not matter.
        std::vector<std::pair<Locale, std::string_view>> translated;
    };
    // The placeholders are unnumbered, so each language fixes its own order of values. For "{} of
    // {} from {}", Japanese has "{} から {} / {}", which puts the source first, ahead of the two
    // sizes. Moving a placeholder in a translation therefore also changes which value belongs in
    // it. Only the unfilled templates are compared here.
    const Template templates[] = {
        {"Trained on: {}",
         {{Locale::Japanese, "学習データ：{}"}, {Locale::Portuguese, "Treinado com: {}"}, {Locale::Spanish, "Entrenado con: {}"},
          {Locale::German, "Trainiert mit: {}"}, {Locale::French, "Entraîné sur : {}"}, {Locale::Ukrainian, "Навчено на: {}"},
          {Locale::Polish, "Wytrenowano na: {}"}, {Locale::Czech, "Trénováno na: {}"}, {Locale::Italian, "Addestrato su: {}"},
          {Locale::Georgian, "გაწვრთნილია: {}"}}},
        {"{} of {} from {}",
         {{Locale::Czech, "{} z {} z {}"}, {Locale::Portuguese, "{} de {} de {}"}, {Locale::Italian, "{} di {} da {}"},
          {Locale::Ukrainian, "{} із {} з {}"}, {Locale::Japanese, "{} から {} / {}"}, {Locale::Spanish, "{} de {} desde {}"},
          {Locale::Georgian, "{} / {} — {}-დან"}, {Locale::German, "{} von {} von {}"}, {Locale::Polish, "{} z {} z serwera {}"},
          {Locale::French, "{} sur {} depuis {}"}}},
        {"Downloads from {}. Once it has arrived and checked out, Kelvara Zorva installs it, {}.",
         {{Locale::Japanese, "{} からダウンロードします。届いて確認が済むと、Kelvara Zorva がインストールし、{}。"},
          {Locale::Portuguese, "Faz o download de {}. Depois que chegar e for verificado, o Kelvara Zorva o instala e {}."},
          {Locale::Spanish, "Se descarga desde {}. Cuando llega y se comprueba, Kelvara Zorva lo instala y {}."},
          {Locale::German, "Lädt von {} herunter. Sobald es angekommen und geprüft ist, installiert Kelvara Zorva es und {}."},
          {Locale::French,
           "Téléchargement depuis {}. Une fois le téléchargement terminé et vérifié, Kelvara Zorva l’installe, {}."},
          {Locale::Ukrainian, "Завантажується з {}. Після отримання й перевірки Kelvara Zorva установлює модель, {}."},
          {Locale::Polish, "Pobieranie z {}. Po pobraniu i weryfikacji Kelvara Zorva zainstaluje plik, {}."},
          {Locale::Czech, "Stahuje se z {}. Po stažení a ověření jej Kelvara Zorva nainstaluje a {}."},
          {Locale::Italian, "Scaricato da {}. Quando è arrivato ed è stato verificato, Kelvara Zorva lo installa e {}."},
          {Locale::Georgian, "ჩამოიტვირთება {}-დან. მიღებისა და შემოწმების შემდეგ Kelvara Zorva მას დააყენებს, {}."}}},
        {"Shows the model's terms, then downloads {} from {}, installs it and starts using it. Nothing else is sent.",
         {{Locale::Czech, "Zobrazí podmínky modelu, poté stáhne {} z {}, nainstaluje jej a začne používat. Nic dalšího se neodesílá."},
          {Locale::Portuguese, "Mostra os termos do modelo, depois baixa {} de {}, instala e começa a usá-lo. Nada mais é enviado."},
          {Locale::Italian,
           "Mostra le condizioni del modello, poi scarica {} da {}, lo installa e comincia a usarlo. Non viene inviato nient'altro."},
          {Locale::Ukrainian,
           "Показує умови моделі, потім завантажує {} з {}, установлює й починає використовувати її. Більше нічого не надсилається."},
          {Locale::Japanese,
           "モデルの条件を表示してから、{} から {} をダウンロードし、インストールして使用を開始します。それ以外は何も送信しません。"},
          {Locale::Spanish, "Muestra las condiciones del modelo, descarga {} desde {}, lo instala y empieza a usarlo. No se envía nada más."},
          {Locale::Georgian,
           "აჩვენებს მოდელის პირობებს, შემდეგ ჩამოტვირთავს {}-ს {}-დან, დააყენებს და დაიწყებს მის გამოყენებას. სხვა არაფერი იგზავნება."},
          {Locale::German,
           "Zeigt die Bedingungen des Modells, lädt dann {} von {} herunter, installiert es und verwendet es. Sonst wird nichts gesendet."},
          {Locale::Polish, "Wyświetla warunki modelu, następnie pobiera {} z {}, instaluje go i zaczyna używać. Żadne inne dane nie są wysyłane."},
          {Locale::French,
           "Affiche les conditions du modèle, puis télécharge {} depuis {}, l’installe et commence à l’utiliser. Aucune autre donnée n’est envoyée."}}},
    };
    // Runs each template through all of `Locale::ALL`, so a language added there is checked too
    // and has to show English until it is named in the table.
    for (const Template& t : templates)
        for (const Locale language : Locale::ALL) {
            // Starts as the English text and is replaced only when the table names the language,
            // which is how the fallback is expected.
            std::string_view expected = t.english;
            for (const auto& [l, text] : t.translated)
                if (l == language) expected = text;
            // Asks the language object directly, so the process-wide language is not touched and
            // no scope guard is needed.
            EXPECT_EQ(language.tr(t.english), expected) << language.code() << ": " << t.english;
        }
}

}  // namespace
}  // namespace zorva::ui::model_texts_tests
