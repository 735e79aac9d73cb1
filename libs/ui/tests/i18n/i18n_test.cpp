/*
 * Checks the interface languages from a Locale's code and number up to the text a caller gets
 * back. The lookup tests read small catalogs from JSON text and query them directly, so they don't
 * depend on the wording of the catalogs the program carries. The functions that take a language,
 * or use the current one, go to the program's own catalogs instead. The current language is state
 * of the thread, so a test that sets it has to put English back for the tests that run after it.
 */
#include "zorva/ui/i18n/i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "count_allocations.h"
#include "in_child.h"
#include "zorva/base/log_capture.h"
#include "zorva/json/json.h"

namespace zorva::ui::i18n {
namespace {

// A locale's number is its index in Locale::ALL, so these rows must stand in that same order:
// Japanese is row 3 and has to cast to 3. A new language needs its row at the matching position.
TEST(Locale, TableInNumberOrder) {
    struct Row {
        Locale locale;
        std::string_view code, native_name, script;
    };
    const Row rows[] = {
        {Locale::English, "en", "English", "Latn"},
        {Locale::SimplifiedChinese, "zh-hans", "简体中文", "Hans"},
        {Locale::TraditionalChinese, "zh-hant", "繁體中文（台灣）", "Hant"},
        {Locale::Japanese, "ja", "日本語", "Jpan"},
        {Locale::Portuguese, "pt-br", "Português (Brasil)", "Latn"},
        {Locale::Spanish, "es", "Español", "Latn"},
        {Locale::German, "de", "Deutsch", "Latn"},
        {Locale::Russian, "ru", "Русский", "Cyrl"},
        {Locale::French, "fr", "Français", "Latn"},
        {Locale::Ukrainian, "uk", "Українська", "Cyrl"},
        {Locale::Polish, "pl", "Polski", "Latn"},
        {Locale::Czech, "cs", "Čeština", "Latn"},
        {Locale::Italian, "it", "Italiano", "Latn"},
        {Locale::Georgian, "ka", "ქართული", "Geor"},
    };
    static_assert(sizeof(Locale) == 1);
    // Ends the test when the counts differ, because the loop runs over Locale::ALL and would read
    // past the end of the rows.
    ASSERT_EQ(std::size(rows), Locale::ALL.size());
    for (std::size_t i = 0; i < Locale::ALL.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Locale::ALL[i], row.locale);
        EXPECT_EQ(static_cast<std::size_t>(row.locale), i);
        EXPECT_EQ(row.locale.code(), row.code);
        EXPECT_EQ(row.locale.native_name(), row.native_name);
        EXPECT_EQ(row.locale.script(), row.script);
        EXPECT_EQ(Locale::parse(row.code), row.locale);
    }
    EXPECT_EQ(Locale::parse("zh-Hans"), std::nullopt) << "codes compare case-sensitively";
    EXPECT_EQ(Locale::parse("DE"), std::nullopt);
    EXPECT_EQ(Locale::parse(""), std::nullopt);
}

// parse_tag is the lenient counterpart of parse: it takes system locale names, ignores case ("KA")
// and drops an encoding or modifier ("de_DE@euro" gives German). For Chinese the script or region
// decides: Hant, TW, HK and MO give Traditional, while the other tags here, even the unknown
// "zh-XX", give Simplified. An unsupported language gives nullopt and not English, so the fallback
// is left to the caller.
TEST(Locale, ParseTag) {
    struct Case {
        std::string_view tag;
        std::optional<Locale> expected;
    };
    const Case cases[] = {
        {"zh", Locale::SimplifiedChinese},
        {"zh_TW.UTF-8", Locale::TraditionalChinese},
        {"zh-HK", Locale::TraditionalChinese},
        {"zh-Hant-HK", Locale::TraditionalChinese},
        {"zh_MO", Locale::TraditionalChinese},
        {"zh-SG", Locale::SimplifiedChinese},
        {"zh-Hans", Locale::SimplifiedChinese},
        {"zh_CN.GB18030", Locale::SimplifiedChinese},
        {"pt", Locale::Portuguese},
        {"pt_PT", Locale::Portuguese},
        {"pt-BR", Locale::Portuguese},
        {"en_GB.UTF-8", Locale::English},
        {"ja-JP", Locale::Japanese},
        {"de_DE.UTF-8", Locale::German},
        {"de_DE@euro", Locale::German},
        {"uk_UA.utf8", Locale::Ukrainian},
        {"KA", Locale::Georgian},
        {"C", std::nullopt},
        {"POSIX", std::nullopt},
        {"nb-NO", std::nullopt},
        {"", std::nullopt},
        {".UTF-8", std::nullopt},
        {"zh-Latn", Locale::SimplifiedChinese},
        {"zh-XX", Locale::SimplifiedChinese},
        {"dé", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(Locale::parse_tag(c.tag), c.expected);
    }
}

TEST(Locale, JsonForm) {
    // Reading JSON accepts a spelling that Locale::parse refuses, and writing it out again gives
    // the canonical code: "zh-Hans" goes in, "zh-hans" comes out.
    auto read = zorva::json::from_text<Locale>(R"("zh-Hans")");
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, Locale::SimplifiedChinese);
    EXPECT_EQ(zorva::json::to_text(*read), R"("zh-hans")");
    EXPECT_EQ(zorva::json::to_text(Locale(Locale::Portuguese)), R"("pt-br")");

    struct Bad {
        std::string_view text, error;
    };
    // In the last row the JSON escape becomes a real tab when read, and the message has to show it
    // escaped again.
    const Bad bad[] = {
        {"7", "invalid type: integer `7`, expected a string"},
        {R"("klingon")", R"(unknown language "klingon")"},
        {R"("tab\there")", R"(unknown language "tab\there")"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        auto r = zorva::json::from_text<Locale>(b.text);
        ASSERT_FALSE(r);
        // Compares the start of the message, as it may go on after the expected text.
        EXPECT_EQ(r.error().message().substr(0, b.error.size()), b.error) << r.error().message();
    }
}

// German has "Yes" both plain and with the smart album prefix, but "No" only plain; Russian has no
// prefixed key at all. These gaps are what the fallback tests rely on. English gets no text here,
// yet its catalog can still be asked for.
Catalogs test_catalogs() {
    return build_catalogs({
        {Locale::German, R"json({"Yes": "Ja", "No": "Nein", "smart album value|Yes": "Ja (Regel)",
                            "  (library default)": "  (Bibliotheksstandard)", "Rename {date}": "{date} umbenennen"})json"},
        {Locale::Russian, R"({"Yes": "Да", "No": "Нет"})"},
    });
}

TEST(Lookup, TranslatesExactKeysAndReturnsTheArgumentOnAMiss) {
    const Catalogs catalogs = test_catalogs();
    const Catalog& de = catalogs.at(Locale::German);
    const Catalog& en = catalogs.at(Locale::English);
    EXPECT_TRUE(en.empty());
    EXPECT_EQ(lookup(en, "Yes"), "Yes") << "English gives back even the keys of other catalogs";
    EXPECT_EQ(lookup(de, "Yes"), "Ja");
    EXPECT_EQ(lookup(de, "Rename {date}"), "{date} umbenennen") << "braced tokens are literal text";

    const std::string missing = "Nothing like this";
    // Comparing the pointers shows that a miss returns a view of the caller's own characters and
    // no copy. The result of a miss is therefore valid only as long as the argument is.
    EXPECT_EQ(lookup(de, missing).data(), missing.data()) << "a miss is the very argument";
    EXPECT_EQ(lookup(de, missing).size(), missing.size());

    EXPECT_EQ(lookup(de, "  (library default)"), "  (Bibliotheksstandard)");
    EXPECT_EQ(lookup(de, "(library default)"), "(library default)") << "spaces are part of the key";
    EXPECT_EQ(lookup(de, "yes"), "yes") << "case is part of the key";
}

// lookup_ctx tries the key with the prefix "smart album value|" first, then the plain text, then
// gives the argument back. German "Yes" stops at the first step with "Ja (Regel)", "No" at the
// second with "Nein", and English "Yes" reaches the third.
TEST(Lookup, SmartAlbumContextFallsBackToThePlainText) {
    const Catalogs catalogs = test_catalogs();
    EXPECT_EQ(lookup_ctx(catalogs.at(Locale::German), "Yes"), "Ja (Regel)");
    EXPECT_EQ(lookup_ctx(catalogs.at(Locale::German), "No"), "Nein");
    EXPECT_EQ(lookup_ctx(catalogs.at(Locale::Russian), "Yes"), "Да");
    EXPECT_EQ(lookup_ctx(catalogs.at(Locale::English), "Yes"), "Yes");
    // A text far longer than a usual label must also come back whole as the caller's own view,
    // however the prefixed key is put together.
    const std::string long_text(400, 'x');
    EXPECT_EQ(lookup_ctx(catalogs.at(Locale::German), long_text).data(), long_text.data());
}

TEST(Lookup, AllocatesNothingAfterTheCatalogsAreRead) {
    const Catalogs catalogs = test_catalogs();
    const Catalog& de = catalogs.at(Locale::German);
    (void)tr_in(Locale::German, "warm up");
    // Counting starts after the test's catalogs are built and after one tr_in call, as the first
    // use of the program's catalogs may allocate. That one German call has to be enough for Czech
    // too, which the loop asks for without a warm-up of its own.
    zorva_test::AllocationCount count;
    std::size_t total = 0;
    for (int i = 0; i < 100; ++i) {
        total += lookup(de, "Yes").size() + lookup(de, "absent").size();
        total += lookup_ctx(de, "Yes").size() + lookup_ctx(de, "No").size();
        total += tr_in(Locale::German, "Yes").size() + tr("No").size() + tr_ctx_in(Locale::Czech, "Yes").size();
    }
    EXPECT_EQ(count.count(), 0u);
    // Uses the summed sizes, which also shows that the calls returned text.
    EXPECT_GT(total, 0u);
}

// Each case pairs a broken German text with a good French one. The German catalog must end up
// present but empty, so its lookups give back the English argument, while French still translates.
// "truncated" and "bad_utf8" fix only the beginning of the message, since the rest is the parser's
// wording.
TEST(Catalogs, ABrokenCatalogIsLoggedAndOnlyItsLanguageFallsBack) {
    struct Case {
        const char* name;
        std::string_view text, error;
    };
    const Case cases[] = {
        {"truncated", R"({"Yes": "Ja")", "Invalid message catalog for de: "},
        {"array", R"(["Ja"])", "Invalid message catalog for de: invalid type: sequence, expected a map"},
        {"number_value", R"({"Yes": 1})", "Invalid message catalog for de: invalid type: integer `1`, expected a string"},
        {"nested_object", R"({"Yes": {"a": "b"}})", "Invalid message catalog for de: invalid type: map, expected a string"},
        {"bad_utf8", "{\"Yes\": \"J\xff\"}", "Invalid message catalog for de: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, made before the build, so the single expected line belongs
        // to this case.
        base::log::Capture capture;
        const Catalogs catalogs = build_catalogs({{Locale::German, c.text}, {Locale::French, R"({"Yes": "Oui"})"}});
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("ERROR"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("zorva_ui::i18n: " + std::string(c.error)), std::string::npos) << lines[0];
        EXPECT_TRUE(catalogs.at(Locale::German).empty());
        EXPECT_EQ(lookup(catalogs.at(Locale::French), "Yes"), "Oui");
        EXPECT_EQ(catalogs.size(), Locale::COUNT);
    }
}

TEST(Catalogs, EveryLanguageButEnglishCarriesAReadableCatalog) {
    const auto texts = carried_catalog_texts();
    for (Locale l : Locale::ALL) {
        SCOPED_TRACE(l.code());
        EXPECT_EQ(texts.contains(l), l != Locale::English);
    }
    // The capture has to exist before the build: an empty log is the proof that the carried texts
    // were all readable, because a broken one is logged and not returned as an error.
    base::log::Capture capture;
    const Catalogs catalogs = build_catalogs(texts);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(catalogs.size(), Locale::COUNT);
    for (Locale l : Locale::ALL) EXPECT_EQ(&l.catalog(), &l.catalog()) << "read once, kept for the process";
}

TEST(Language, BelongsToTheThread) {
    EXPECT_EQ(language(), Locale::English);
    set_language(Locale::German);
    EXPECT_EQ(language(), Locale::German);
    // Starts as a value the new thread must not report, so finding English afterwards proves that
    // the thread wrote it.
    Locale other = Locale::Georgian;
    std::string_view translated;
    // The main thread is set to German here, yet the new thread must begin in English. The join
    // comes before the results are read, and the returned view outlives the thread because a miss
    // gives back the literal itself.
    std::thread([&] {
        other = language();
        translated = tr("Yes");
    }).join();
    EXPECT_EQ(other, Locale::English);
    EXPECT_EQ(translated, "Yes");
    EXPECT_EQ(Locale(Locale::German).tr("Yes"), tr_in(Locale::German, "Yes"));
    // Later tests in this thread expect the English default.
    set_language(Locale::English);
}

// Anything that can't be used falls back to English: an unset variable, an unsupported language,
// and bytes that aren't UTF-8, even when they begin with a valid code as in "de\xff".
TEST(Language, DefaultFromTheEnvironment) {
    struct Case {
        const char* name;
        const char* value;  // null: unset
        Locale expected;
    };
    const Case cases[] = {
        {"posix_name", "de_DE.UTF-8", Locale::German},
        {"tag", "zh-Hant-TW", Locale::TraditionalChinese},
        {"unsupported", "nb-NO", Locale::English},
        {"not_utf8", "de\xff", Locale::English},
        {"unset", nullptr, Locale::English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is changed inside the callback and the answer comes back as the text of the
        // code, so the test compares codes and not Locale objects.
        const std::string got = zorva_test::in_child([&](std::string& out) {
            if (c.value) {
                setenv("ZORVA_LANGUAGE", c.value, 1);
            } else {
                unsetenv("ZORVA_LANGUAGE");
            }
            out = default_language().code();
        });
        EXPECT_EQ(got, c.expected.code());
    }
}

}  // namespace
}  // namespace zorva::ui::i18n
