// The credits' number forms, ordering, summaries and data.
#include "zorva/ui/panels/dialogs/credits.h"

#include <gtest/gtest.h>

#include <limits>

#include "zorva/ui/i18n/i18n.h"

namespace zorva::ui::credits {
namespace {

using i18n::Locale;

// Switches the interface language for one scope and puts back the one found at construction. The
// language is shared by the whole program, so a test that left it changed would alter the texts
// that later tests read.
struct InLanguage {
    // The initializer reads the old language before the body sets the new one; done the other way
    // round, the destructor would restore the new one.
    explicit InLanguage(Locale l) : before(i18n::language()) { i18n::set_language(l); }
    ~InLanguage() { i18n::set_language(before); }
    Locale before;
};

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();

// Covers the range ends as well as the comma places: 999 has no comma, 1000 gets its first, and
// the largest 64-bit value needs six.
TEST(Numbers, GroupAndSigned) {
    const std::pair<std::uint64_t, std::string_view> groups[] = {
        {0, "0"}, {12, "12"}, {999, "999"}, {1000, "1,000"}, {65536, "65,536"}, {1234567, "1,234,567"},
        {U64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const auto& [n, text] : groups) EXPECT_EQ(group(n), text);
    // Four times the largest 64-bit value fits only in 128 bits. Both signs of it are expected to
    // print as the largest 64-bit value, so the magnitude is capped and not cut to its low 64
    // bits.
    const __int128 big = static_cast<__int128>(U64_MAX) * 4;
    // Zero takes a plus, and negatives use U+2212, not the ASCII hyphen. The last row is the one
    // value whose negation does not fit in __int128, so its magnitude cannot be taken by simply
    // flipping the sign.
    const std::pair<__int128, std::string_view> signs[] = {
        {0, "+0"},
        {1500, "+1,500"},
        {-1500, "\u22121,500"},
        {static_cast<__int128>(U64_MAX), "+18,446,744,073,709,551,615"},
        {-static_cast<__int128>(U64_MAX), "\u221218,446,744,073,709,551,615"},
        {big, "+18,446,744,073,709,551,615"},
        {-big, "\u221218,446,744,073,709,551,615"},
        {std::numeric_limits<__int128>::min(), "\u221218,446,744,073,709,551,615"},
    };
    for (const auto& [n, text] : signs) EXPECT_EQ(signed_text(n), text);
}

// Fields that are not passed keep Contributor's defaults. An empty first commit means no date,
// while a missing real name is nullopt, which is not the same as an empty string.
Contributor person(std::string user, std::uint64_t commits, std::string first = "", std::optional<std::string> real = {}) {
    Contributor c;
    c.username = std::move(user);
    c.commits = commits;
    c.first_commit = std::move(first);
    c.real_name = std::move(real);
    return c;
}

// Reduces sorted rows to user names so that a failed comparison prints readable text. The rows are
// pointers, so the contributors behind them must still exist here.
std::vector<std::string> users(const std::vector<const Contributor*>& rows) {
    std::vector<std::string> out;
    for (const Contributor* c : rows) out.push_back(c->username);
    return out;
}

TEST(Sorted, OrdersAndTies) {
    // Two ties are built in: zed and bob with 5 commits, @Cat and cat with 1. Each of the five
    // first-commit dates differs, amy's being empty, so the date columns have no ties.
    std::vector<Contributor> people{
        person("zed", 5, "2024-01-02T00:00:00Z"), person("amy", 9, ""), person("bob", 5, "2023-05-01T00:00:00Z"),
        person("@Cat", 1, "2025-01-01T00:00:00Z"), person("cat", 1, "2022-01-01T00:00:00Z"),
    };
    struct Case {
        const char* name;
        NameShown shown;
        CreditColumn column;
        bool ascending;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        // Equal counts keep ascending names in both directions.
        {"commits_descending", NameShown::Username, CreditColumn::Commits, false, {"amy", "bob", "zed", "@Cat", "cat"}},
        {"commits_ascending", NameShown::Username, CreditColumn::Commits, true, {"@Cat", "cat", "bob", "zed", "amy"}},
        // "@@Cat" and "@cat" compare equal without at signs and case: user name bytes decide.
        {"names_without_at_and_case", NameShown::Username, CreditColumn::Name, true, {"amy", "bob", "@Cat", "cat", "zed"}},
        {"names_descending", NameShown::Username, CreditColumn::Name, false, {"zed", "@Cat", "cat", "bob", "amy"}},
        {"first_commit_empty_last", NameShown::Username, CreditColumn::FirstCommit, true, {"cat", "bob", "zed", "@Cat", "amy"}},
        {"first_commit_empty_first_descending", NameShown::Username, CreditColumn::FirstCommit, false,
         {"amy", "@Cat", "zed", "bob", "cat"}},
    };
    // Each case sorts the same list again, which works because sorting yields rows of pointers and
    // leaves the list in its order. The case name is printed on failure, as the orders alone do
    // not tell which column was tested.
    for (const Case& c : cases) EXPECT_EQ(users(sorted(people, c.shown, c.column, c.ascending)), c.order) << c.name;
}

// The deltas here are minus and plus the largest 64-bit value. Subtracting in unsigned 64 bits
// would turn 0 - U64_MAX into 1 and place "del" after "zero", so the expected order holds only if
// the difference is taken in a wider signed type.
TEST(Sorted, LineDeltaWithoutWrapAndRealNames) {
    Contributor deleter = person("del", 1);
    deleter.lines_deleted = U64_MAX;
    Contributor zero = person("zero", 1);
    Contributor adder = person("add", 1);
    adder.lines_added = U64_MAX;
    std::vector<Contributor> people{zero, adder, deleter};
    EXPECT_EQ(users(sorted(people, NameShown::Username, CreditColumn::LineDelta, true)),
              (std::vector<std::string>{"del", "zero", "add"}));
    EXPECT_EQ(cell_text(deleter, CreditColumn::LineDelta), "\u221218,446,744,073,709,551,615");

    // Only "b" and "c" have real names, and none of the three has a display name set.
    std::vector<Contributor> named{person("b", 0, "", "Ann"), person("a", 0), person("c", 0, "", "zoe")};
    // Without a real name the row shows the user name with an at sign.
    EXPECT_EQ(shown_name(named[1], NameShown::RealName), "@a");
    // A missing display name falls back to the user name, not to the real name: "b" has the real
    // name Ann and still shows as @b.
    EXPECT_EQ(shown_name(named[0], NameShown::DisplayName), "@b");
    // The shown names are @a, Ann and zoe. Compared without the at sign and case they are "a",
    // "ann" and "zoe", so "a" comes first as a prefix of "ann".
    EXPECT_EQ(users(sorted(named, NameShown::RealName, CreditColumn::Name, true)),
              (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Columns, DefaultsDirectionsAndCells) {
    // Walks the enum by number, so its values must run from 0 to COLUMN_COUNT - 1 without gaps. A
    // new column is expected to start descending unless it is added to the condition below.
    for (std::size_t i = 0; i < COLUMN_COUNT; ++i) {
        const auto c = static_cast<CreditColumn>(i);
        EXPECT_EQ(ascending_by_default(c), c == CreditColumn::Name || c == CreditColumn::FirstCommit ||
                                               c == CreditColumn::LastCommit);
    }
    EXPECT_EQ(header(CreditColumn::LinesDeleted), "\u2212LOC");
    EXPECT_EQ(long_label(CreditColumn::Name), "Name (A\u2013Z)");
    Contributor c = person("x", 1234, "2024-03-05T10:00:00Z");
    EXPECT_EQ(cell_text(c, CreditColumn::FirstCommit), "2024-03-05");
    // No last commit was set, and an empty date shows as an em dash, not as an empty cell.
    EXPECT_EQ(cell_text(c, CreditColumn::LastCommit), "\u2014");
    EXPECT_EQ(cell_text(c, CreditColumn::Commits), "1,234");
    // The nine ASCII bytes fill positions 0 to 8 and the two-byte é takes 9 and 10, so cutting
    // after ten bytes would leave half a character.
    c.first_commit = "2024-03-0\u00e9x";  // byte 10 inside a character: the whole text
    EXPECT_EQ(cell_text(c, CreditColumn::FirstCommit), "2024-03-0\u00e9x");
}

TEST(Summary, EveryLanguagesTemplate) {
    // The values make each part of the sentence traceable: 1500 added and 3000 deleted give a
    // delta of −1,500, and the last commit is left empty so that the date range ends in a dash.
    Contributor c = person("ada", 42, "2024-01-02T03:04:05Z");
    c.merged_prs = 7;
    c.lines_added = 1500;
    c.lines_deleted = 3000;
    c.binary_added = 2;
    c.binary_removed = 1;
    // The whole sentence is compared, punctuation included. The numbers keep the comma grouping in
    // each language.
    const std::pair<Locale, std::string_view> rows[] = {
        {Locale::English,
         "@ada: 7 PRs, 42 commits, +1,500 / \u22123,000 lines (\u0394 \u22121,500), +2 / \u22121 binary assets, 2024-01-02 \u2013 \u2014"},
        {Locale::SimplifiedChinese,
         "@ada：7 个 PR，42 次提交，+1,500 / \u22123,000 行（\u0394 \u22121,500），+2 / \u22121 个二进制资源，2024-01-02 \u2013 \u2014"},
        {Locale::TraditionalChinese,
         "@ada：7 個 PR，42 次提交，+1,500 / \u22123,000 行（\u0394 \u22121,500），+2 / \u22121 個二進位資產，2024-01-02 \u2013 \u2014"},
        {Locale::Japanese,
         "@ada：PR 7件、コミット 42件、+1,500 / \u22123,000 行（\u0394 \u22121,500）、バイナリアセット +2 / \u22121、2024-01-02 \u2013 \u2014"},
        {Locale::Portuguese,
         "@ada: 7 PRs, 42 commits, +1,500 / \u22123,000 linhas (\u0394 \u22121,500), +2 / \u22121 arquivos binários, 2024-01-02 \u2013 \u2014"},
        {Locale::Spanish,
         "@ada: 7 PR, 42 commits, +1,500 / \u22123,000 líneas (\u0394 \u22121,500), +2 / \u22121 recursos binarios, 2024-01-02 \u2013 \u2014"},
        {Locale::German,
         "@ada: 7 PRs, 42 Commits, +1,500 / \u22123,000 Zeilen (\u0394 \u22121,500), +2 / \u22121 Binärdateien, 2024-01-02 \u2013 \u2014"},
        {Locale::Russian,
         "@ada: PR: 7, коммитов: 42, строк: +1,500 / \u22123,000 (\u0394 \u22121,500), бинарных файлов: +2 / \u22121, 2024-01-02 \u2013 \u2014"},
        {Locale::French,
         "@ada : 7 PR, 42 commits, +1,500 / \u22123,000 lignes (\u0394 \u22121,500), +2 / \u22121 ressources binaires, 2024-01-02 \u2013 \u2014"},
        {Locale::Ukrainian,
         "@ada: PR: 7, комітів: 42, рядків: +1,500 / \u22123,000 (\u0394 \u22121,500), двійкових ресурсів: +2 / \u22121, 2024-01-02 \u2013 \u2014"},
        {Locale::Polish,
         "@ada: 7 PR, 42 zatwierdzeń, +1,500 / \u22123,000 wierszy (\u0394 \u22121,500), +2 / \u22121 zasobów binarnych, 2024-01-02 \u2013 \u2014"},
        {Locale::Czech,
         "@ada: 7 PR, 42 commitů, +1,500 / \u22123,000 řádků (\u0394 \u22121,500), +2 / \u22121 binárních souborů, 2024-01-02 \u2013 \u2014"},
        {Locale::Italian,
         "@ada: 7 PR, 42 commit, +1,500 / \u22123,000 righe (\u0394 \u22121,500), +2 / \u22121 risorse binarie, 2024-01-02 - \u2014"},
        {Locale::Georgian,
         "@ada: PR: 7, კომიტი: 42, სტრიქონი: +1,500 / \u22123,000 (\u0394 \u22121,500), ბინარული ფაილი: +2 / \u22121, 2024-01-02 \u2013 \u2014"},
    };
    // A new locale makes this fail until a row is added for it. Only the number of rows is
    // compared, so a repeated language would hide a missing one.
    ASSERT_EQ(std::size(rows), Locale::COUNT);
    for (const auto& [language, text] : rows) {
        // Lives for one pass of the loop, so each language is undone before the next is set.
        InLanguage in(language);
        EXPECT_EQ(c.summary(), text) << language.code();
    }
    InLanguage in(Locale::Japanese);
    EXPECT_EQ(summary_line(3, 1234), "コントリビューター 3人・コミット 1,234件");
    // Built while Japanese is active and destroyed first: it restores Japanese, then the guard
    // before it restores the language the test started with. Both need names, since an unnamed
    // guard would end with its own statement.
    InLanguage ru(Locale::Russian);
    EXPECT_EQ(summary_line(3, 1234), "Участников: 3 \u00b7 коммитов: 1,234");
}

TEST(Share, TheTotalRaisedToTheLargestRow) {
    // The largest row, 723, is below the total of 1000, so the total stays the divisor and 723 /
    // 1000 gives 72.3%.
    const std::vector<ModelCredit> models{{"A", "m1", "", 723, 0, 0}, {"B", "m2", "2", 100, 0, 0}};
    EXPECT_EQ(share(723, 1000, models), "72.3%");
    EXPECT_EQ(share(1000, 1000, {}), "100.0%");
    // Here a row exceeds the total, so the divisor becomes 1200. Dividing by 1000 would give
    // 120.0%.
    const std::vector<ModelCredit> over{{"A", "m1", "", 1200, 0, 0}};
    EXPECT_EQ(share(1200, 1000, over), "100.0%") << "no share above 100";
    // With no commits and no rows the divisor is 0, and the answer is a plain zero instead of a
    // division.
    EXPECT_EQ(share(0, 0, {}), "0.0%");
}

TEST(Data, ReadsTheCarriedShape) {
    // The contributor has no "realName" key, and the model's version is present but empty; the two
    // are told apart below.
    const auto data = parse(R"({"contributors": [{"username": "ada", "firstCommit": "2024-01-02T03:04:05Z",
        "lastCommit": "", "displayName": "Ada L.", "mergedPrs": 3, "commits": 9, "linesAdded": 10,
        "linesDeleted": 2, "binaryAdded": 1, "binaryRemoved": 0}],
        "models": [{"company": "M", "model": "x", "version": "", "commits": 9, "linesAdded": 1, "linesDeleted": 0}],
        "totalCommits": 12, "profilePrefix": "https://example.invalid/"})");
    // Stops the test here on a failed parse, as the lines below dereference the result.
    ASSERT_TRUE(data);
    ASSERT_EQ(data->contributors.size(), 1u);
    EXPECT_EQ(data->contributors[0].display_name, "Ada L.");
    EXPECT_EQ(data->contributors[0].real_name, std::nullopt);
    EXPECT_EQ(data->contributors[0].merged_prs, 3u);
    EXPECT_EQ(data->models.at(0).version, "");
    EXPECT_EQ(data->total_commits, 12u);
    // Valid JSON of the wrong shape, a contributor without its required key and broken JSON all
    // come back as an empty result, not as an exception.
    EXPECT_FALSE(parse("[1, 2]"));
    EXPECT_FALSE(parse(R"({"contributors": [{"commits": 1}]})")) << "a contributor needs a user name";
    EXPECT_FALSE(parse("{"));
    // What the build carries reads (the repository's own history, or the committed file).
    EXPECT_GE(built_in().total_commits, built_in().contributors.size());
}

TEST(Data, CarriesModelRows) {
    // The models tab lists what the build carries: an empty list draws a bare header row.
    const CreditsData& data = built_in();
    ASSERT_FALSE(data.models.empty());
    // Each row is held to the total on its own; the sum over the rows is not checked.
    for (const ModelCredit& m : data.models) {
        EXPECT_FALSE(m.company.empty());
        EXPECT_FALSE(m.model.empty());
        EXPECT_GT(m.commits, 0u) << m.model;
        EXPECT_LE(m.commits, data.total_commits) << m.model << " is credited with more commits than the history has";
    }
}

}  // namespace
}  // namespace zorva::ui::credits
