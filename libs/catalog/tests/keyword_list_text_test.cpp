/*
 * Checks the text form of a keyword list, in which tabs give the level, braces a synonym and
 * square brackets a keyword that isn't exported. Parsing turns the text into entries, importing
 * compares those with a library and builds a batch, and writing turns the library's keyword tree
 * back into text. The import changes nothing by itself, so the round trip applies the batch to the
 * list and builds the tree again before it writes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyword_library.h"
#include "zorva/catalog/keywords/list_ops.h"
#include "zorva/catalog/keywords/list_text.h"
#include "zorva/catalog/keywords/paths.h"
#include "zorva/catalog/keywords/tree.h"

namespace {

namespace kw = zorva::catalog::keywords;
namespace ops = zorva::catalog::ops;
using zorva_test::TestLibrary;

using zorva_test::keyword_list_fixture;

// The search goes on behind the inserted text. Otherwise replacing "\n" with "\r\n" would find its
// own "\n" again and never end: in "a\nb" the match is at 1 and the next search starts at 3. An
// empty from would match at each position, so it must not be passed.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// What a name in square brackets reads as, such as [Private].
kw::KeywordInfo hidden() {
    kw::KeywordInfo i;
    i.include_on_export = false;
    return i;
}

kw::KeywordInfo with_synonyms(std::vector<std::string> s) {
    kw::KeywordInfo i;
    i.synonyms = std::move(s);
    return i;
}

// Applies the setKeyword operations of a batch as the catalog files them.
void apply_list(kw::KeywordList& list, const ops::Batch& batch) {
    for (const auto& op : batch.ops) {
        // std::get throws for any other kind of operation, so a batch that holds more than keyword
        // changes fails the test.
        const auto& set = std::get<ops::SetKeyword>(op.value);
        const std::string path = kw::clean(set.path);
        if (set.info)
            list[kw::key_of(path)] = {path, *set.info};
        else
            list.erase(kw::key_of(path));
    }
}

// Each entry carries its full path, put together from the lines above it with fewer tabs; synonym
// lines add to an entry and make none of their own.
TEST(KeywordListText, ReadsTheFixture) {
    auto entries = kw::parse_keyword_list(keyword_list_fixture());
    ASSERT_TRUE(entries) << entries.error().message();
    const std::vector<kw::ListEntry> expected = {
        {"Animals", with_synonyms({"Fauna"})},
        {"Animals|Birds", {}},
        {"Animals|Birds|Sparrow", {}},
        {"Animals|Dog", with_synonyms({"Canine", "Hound"})},
        {"Clients", hidden()},
        {"Clients|Acme", {}},
        {"Clients|Globex", hidden()},
        {"People", {}},
        {"People|Anna", {}},
        {"People|Bob", with_synonyms({"Robert"})},
        {"Places", with_synonyms({"Locations"})},
        {"Places|Europe", {}},
        {"Places|Europe|France", {}},
        {"Places|Europe|France|Paris", with_synonyms({"Lut\u00e8ce"})},
        {"Places|Europe|Italy", {}},
        {"Places|Europe|Italy|Rome", {}},
        {"Zoo", {}},
        {"\u00c4pfel", {}},
    };
    EXPECT_EQ(*entries, expected);

    // The same list with a byte order mark and each kind of line end.
    const std::string lf = keyword_list_fixture();
    for (const std::string& variant :
         {"\xEF\xBB\xBF" + lf, replace_all(lf, "\n", "\r\n"), replace_all(lf, "\n", "\r"),
          "\xEF\xBB\xBF" + replace_all(lf, "\n", "\r")}) {
        auto again = kw::parse_keyword_list(variant);
        ASSERT_TRUE(again) << again.error().message();
        EXPECT_EQ(*again, expected);
    }
}

TEST(KeywordListText, ImportThenExportGivesTheSameBytes) {
    const std::string text = keyword_list_fixture();
    auto entries = kw::parse_keyword_list(text);
    ASSERT_TRUE(entries);
    TestLibrary lib;
    // The library is empty and has no photos, so each entry counts as added and none as updated.
    auto import = kw::import_keywords(kw::keyword_tree(lib.list, lib.walk()), lib.list, *entries);
    EXPECT_EQ(import.added, entries->size());
    EXPECT_EQ(import.updated, 0u);
    apply_list(lib.list, import.batch);

    // The tree is built anew because the list has changed since the import.
    const auto file = kw::write_keyword_list(kw::keyword_tree(lib.list, lib.walk()), lib.list);
    EXPECT_EQ(file.text, text);
    EXPECT_TRUE(file.unwritable.empty());
    ASSERT_EQ(file.written.size(), entries->size());
    // The written paths must also come in the order in which the entries were read.
    for (std::size_t i = 0; i < entries->size(); ++i) EXPECT_EQ(file.written[i], (*entries)[i].path);

    // Importing it again changes nothing.
    auto twice = kw::import_keywords(kw::keyword_tree(lib.list, lib.walk()), lib.list, *entries);
    EXPECT_TRUE(twice.batch.ops.empty());
    EXPECT_EQ(twice.added, 0u);
    EXPECT_EQ(twice.updated, 0u);
}

TEST(KeywordListText, ReadingRules) {
    struct Case {
        std::string text;
        std::vector<kw::ListEntry> entries;
        // Given without the "invalid: " that the loop puts in front.
        std::string error;  // set: the reading fails with it
    };
    std::string deep;
    // Line d has d tabs, so the levels run from k0 to k63, exactly the 64 allowed. One more line
    // with 64 tabs is refused.
    for (int d = 0; d < 64; ++d) deep += std::string(d, '\t') + "k" + std::to_string(d) + "\n";
    std::string deepest_path = "k0";
    for (int d = 1; d < 64; ++d) deepest_path += "|k" + std::to_string(d);

    const std::vector<Case> cases = {
        {"Places\n\tEurope\n\t\tParis\n", {{"Places", {}}, {"Places|Europe", {}}, {"Places|Europe|Paris", {}}}, ""},
        {"A\n\n  \n\t\t\tB\n", {}, "line 4: indented more than one tab below the keyword above it"},
        {"  Paris\n", {}, "line 1: keywords are indented with tabs, one per level, not spaces"},
        {"A\n\t Paris\n", {}, "line 2: keywords are indented with tabs, one per level, not spaces"},
        {"Paris\t\n", {}, "line 1: a control character in a keyword"},
        {"Pa\u0085ris\n", {}, "line 1: a control character in a keyword"},
        {"Pa\x7Fris\n", {}, "line 1: a control character in a keyword"},
        {"[Private]\nPrivate\n", {{"Private", hidden()}}, ""},
        {"[ ]\n", {}, "line 1: a keyword needs a name"},
        {"A|B\n", {}, "line 1: \u201C|\u201D separates a keyword's levels: a name can't hold one"},
        {"Places\nPLACES\n\tRome\n", {{"Places", {}}, {"Places|Rome", {}}}, ""},
        {"{Syn}\n", {}, "line 1: a synonym (in braces) goes one tab under its keyword"},
        {"A\n\t\t{Syn}\n", {}, "line 2: a synonym (in braces) goes one tab under its keyword"},
        {"A\n\t{}\n\t{ }\n", {{"A", {}}}, ""},
        {"A\n\t{a|b}\n", {}, "line 2: \u201C|\u201D separates a keyword's levels: a synonym can't hold one"},
        {"A\n\t{Lut\u00e8ce}\n\t{lut\u00e8ce}\n\t{LUTE\u0300CE}\n", {{"A", with_synonyms({"Lut\u00e8ce"})}}, ""},
        // A synonym line may follow its keyword's children.
        {"A\n\tB\n\t{S}\n", {{"A", with_synonyms({"S"})}, {"A|B", {}}}, ""},
        {"A\n\tB\n\t\t{S}\n\tC\n", {{"A", {}}, {"A|B", with_synonyms({"S"})}, {"A|C", {}}}, ""},
        {"[", {{"[", {}}}, ""},
        {"", {}, ""},
        {"\xEF\xBB\xBF", {}, ""},
        {deep, {}, ""},
        {deep + std::string(64, '\t') + "k64\n", {}, "line 65: keywords nest 64 levels deep at most"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto read = kw::parse_keyword_list(c.text);
        if (!c.error.empty()) {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().message(), "invalid: " + c.error);
            continue;
        }
        ASSERT_TRUE(read) << read.error().message();
        // The table leaves this case's entries empty; the count and the last path stand in for a
        // list of 64 entries.
        if (c.text == deep) {
            ASSERT_EQ(read->size(), 64u);
            EXPECT_EQ(read->back().path, deepest_path);
        } else {
            EXPECT_EQ(*read, c.entries);
        }
    }
}

// What the text form can't express is left out and reported, and the rest is still written. A
// keyword that is left out takes those below it along, but only the topmost is reported: {later}
// appears, its Child doesn't.
TEST(KeywordListText, WriterReportsWhatItCannotHold) {
    TestLibrary lib;
    // Written as it is, this name would read back as a synonym, just as [old] would read back as a
    // hidden keyword named old.
    lib.listed("Tags|{later}");
    lib.listed("Tags|{later}|Child");
    lib.listed("Tags|[old]");
    // Spaced loses its outer spaces, and the empty synonym and the repeated spaced are dropped
    // without a report. The line break and the "|" can't be written, so those two are reported as
    // the path with the synonym in braces.
    lib.listed("Tags|Fine", with_synonyms({" Spaced ", "", "spaced", "line\nbreak", "a|b", "Fine2"}));
    // The literal is split because a hex escape takes in as many hex digits as follow, and the B
    // of Bom is one.
    lib.listed("Tags|\xEF\xBB\xBF" "Bom");
    std::string deep = "d0";
    // Gives 66 levels, d0 to d65, two more than the text form holds. Only the deepest path is
    // listed; the levels above it come from the tree.
    for (int d = 1; d < 66; ++d) deep += "|d" + std::to_string(d);
    lib.listed(deep);

    const auto file = kw::write_keyword_list(kw::keyword_tree(lib.list, lib.walk()), lib.list);
    std::string expected_text = "Tags\n\tFine\n\t\t{Spaced}\n\t\t{Fine2}\n";
    std::string deep_text = "d0\n";
    for (int d = 1; d < 64; ++d) deep_text += std::string(d, '\t') + "d" + std::to_string(d) + "\n";
    EXPECT_EQ(file.text, deep_text + expected_text);
    // d64 is the first level past the limit, so its path is the one reported; d65 below it isn't.
    std::string d64 = "d0";
    for (int d = 1; d <= 64; ++d) d64 += "|d" + std::to_string(d);
    EXPECT_EQ(file.unwritable,
              (std::vector<std::string>{d64, "Tags|[old]", "Tags|Fine {line\nbreak}", "Tags|Fine {a|b}",
                                        "Tags|{later}", "Tags|\xEF\xBB\xBF" "Bom"}));
    // The 64 levels d0 to d63, then Tags and Tags|Fine. Tags has no entry of its own but is
    // written as the parent.
    EXPECT_EQ(file.written.size(), 64u + 2u);
}

TEST(KeywordListText, ImportKeepsTheLibrarysKeywords) {
    TestLibrary lib;
    lib.listed("Places|Europe", with_synonyms({"EU"}));
    lib.listed("Private");
    // Animals is in the library only through this photo, with no list entry. Importing a synonym
    // for it therefore counts as an update, not an addition.
    lib.add(1, {"Animals|Dog"});

    // The spellings differ from the library's on purpose of matching: PLACES, europe and eu must
    // find Places, Europe and EU. Private is already listed as exported, and the brackets don't
    // change that.
    auto entries = kw::parse_keyword_list("PLACES\n\teurope\n\t\t{eu}\n\t\t{Continent}\n\t\tParis\n"
                                          "[Private]\n[Secret]\nanimals\n\t{Beasts}\n");
    ASSERT_TRUE(entries);
    auto import = kw::import_keywords(kw::keyword_tree(lib.list, lib.walk()), lib.list, *entries);
    EXPECT_EQ(import.added, 2u);    // Places|Europe|Paris, Secret
    EXPECT_EQ(import.updated, 2u);  // Places|Europe gains Continent, Animals gains Beasts
    // The library's synonyms come first and in their own spelling, and the imported ones that are
    // new follow.
    kw::KeywordInfo europe = with_synonyms({"EU", "Continent"});
    kw::KeywordInfo animals = with_synonyms({"Beasts"});
    const std::vector<zorva::catalog::Op> expected = {
        ops::SetKeyword{"Animals", animals},  // spelled as the library spells it
        ops::SetKeyword{"Places|Europe", europe},
        ops::SetKeyword{"Places|Europe|Paris", kw::KeywordInfo{}},
        ops::SetKeyword{"Secret", hidden()},
    };
    // The exact comparison also shows what must not be there: no operation for Places, which gains
    // nothing, and none for Private.
    EXPECT_EQ(import.batch.ops, expected);
}

}  // namespace
