// Photo info through "photo.setMeta": the text fields, the copyright status, the keyword
// edits and the GPS reader, all target photos in one undo step; the coordinate tokenizer,
// checked against Python on random degrees, minutes and seconds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "../src/cmd/library/library.h"
#include "library_commands.h"
#include "zorva/engine/cmd/library/keywords.h"
#include "zorva/json/value_dump.h"
#include "shared_tools.h"

namespace library_meta {
namespace {

using namespace library_cmds;
using nlohmann::json;
namespace lib = zorva::engine::cmd::library;

// Reads straight from the catalog by reference and dereferences what find_photo gives without a
// check, so the id must be of a photo that is there. A caller that wants to edit takes a copy
// first, as two_photos does with `auto`.
const zm::Meta& meta_of(const Session& s, std::uint64_t id) {
    return s.library.catalog.find_photo(zm::PhotoId{id})->meta;
}

// The start of both SetMeta tables: photos 1 and 2, titled "Title 1" and "Title 2", each with the
// keyword "Sea" and the position 1, 2. The expected values in the rows lean on these, so a change
// here changes what "left alone" means there.
Session two_photos() {
    Session s = shown_in_order(2);
    for (std::uint64_t id : {1, 2}) {
        auto meta = meta_of(s, id);
        meta.title = "Title " + std::to_string(id);
        meta.keywords = {"Sea"};
        meta.gps = *zm::finite_pair(1.0, 2.0, "gps");
        // Applied to the catalog itself and not through a command, since FieldsStatusAndKeywords
        // later expects the undo stack to hold just the step of the command it runs.
        EXPECT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{id}, meta}));
    }
    // Both photos are selected, so a "photo.setMeta" without "ids" reaches both; the rows that
    // give no ids expect `changed` to be 2 for this reason.
    select_ids(s, {1, 2}, 1);
    return s;
}

// The accepted rows show how a text becomes two signed numbers: it splits at a comma, after the
// latitude's hemisphere mark or at a space, and S or W negates its half. "33.8688 S 151.2093 E"
// gives -33.8688 and 151.2093. A half takes one mark at most, of its own axis, so "10, 20 S" is
// refused. Arrays skip the text reader and have two refusals of their own: one for the wrong
// shape, as [10], one for elements that are no number or out of range, as [0, 181].
TEST(SetMeta, GpsCases) {
    const struct {
        const char* name;
        json gps;  // the "gps" value; a discarded value: the key left out
        std::optional<std::pair<double, double>> position;  // after; none: cleared
        // Empty marks a row that must be accepted. Otherwise it holds just the part after the
        // command's common prefix, with the text quoted as it was given, outer spaces included.
        std::string message;                                  // a refusal
    } cases[] = {
        {"decimal_with_comma", "51.5072, -0.1276", std::pair{51.5072, -0.1276}, ""},
        {"degrees_minutes_seconds", "51\u00b030'26\"N 0\u00b07'39\"W",
         std::pair{51 + 30 / 60.0 + 26 / 3600.0, -(0 + 7 / 60.0 + 39 / 3600.0)}, ""},
        {"hemisphere_letters", "33.8688 S 151.2093 E", std::pair{-33.8688, 151.2093}, ""},
        {"split_at_space", "-33.86 151.21", std::pair{-33.86, 151.21}, ""},
        {"lower_case_letters", "10 s, 20 w", std::pair{-10.0, -20.0}, ""},
        {"letters_attached", "51.5N 0.1w", std::pair{51.5, -0.1}, ""},
        {"letters_before_the_numbers", "S 33.86, E 151.21", std::pair{-33.86, 151.21}, ""},
        {"d_for_degrees", "12d30's 0d6'W", std::pair{-12.5, -0.1}, ""},
        {"hemisphere_words", "51.5 North, 0.1 West", std::pair{51.5, -0.1}, ""},
        {"hemisphere_words_any_case_split_after_the_latitude", "33.86 SOUTH 151.21 east", std::pair{-33.86, 151.21},
         ""},
        {"hemisphere_words_before_the_numbers", "south 10, west 20", std::pair{-10.0, -20.0}, ""},
        {"no_break_spaces", "51.5\u00a0N, 0.1\u00a0W", std::pair{51.5, -0.1}, ""},
        {"array", json::array({45.5, -120}), std::pair{45.5, -120.0}, ""},
        {"empty_text_clears", "", std::nullopt, ""},
        {"blank_text_clears", "   ", std::nullopt, ""},
        {"null_clears", nullptr, std::nullopt, ""},
        {"latitude_91", "91, 0", std::nullopt, "can't read `91, 0` as coordinates (e.g. 51.5072, -0.1276)"},
        {"word_north", "north", std::nullopt, "can't read `north` as coordinates (e.g. 51.5072, -0.1276)"},
        {"latitude_marked_west", "51.5 W, 0.1 E", std::nullopt,
         "can't read `51.5 W, 0.1 E` as coordinates (e.g. 51.5072, -0.1276)"},
        {"latitude_marked_east_in_words", "10 East, 20 West", std::nullopt,
         "can't read `10 East, 20 West` as coordinates (e.g. 51.5072, -0.1276)"},
        {"longitude_marked_south", "10, 20 S", std::nullopt,
         "can't read `10, 20 S` as coordinates (e.g. 51.5072, -0.1276)"},
        {"longitude_marked_north_in_words", "10 South 20 north", std::nullopt,
         "can't read `10 South 20 north` as coordinates (e.g. 51.5072, -0.1276)"},
        {"hemisphere_word_cut_short", "51.5 Nor, 0.1", std::nullopt,
         "can't read `51.5 Nor, 0.1` as coordinates (e.g. 51.5072, -0.1276)"},
        {"no_place_to_split", "51.5", std::nullopt, "can't read `51.5` as coordinates (e.g. 51.5072, -0.1276)"},
        {"stray_word", "2.0 somewhere", std::nullopt,
         "can't read `2.0 somewhere` as coordinates (e.g. 51.5072, -0.1276)"},
        {"stray_word_with_a_w", "51.5, 2.0 somewhere", std::nullopt,
         "can't read `51.5, 2.0 somewhere` as coordinates (e.g. 51.5072, -0.1276)"},
        {"stray_word_with_an_s", "10 boats 20", std::nullopt,
         "can't read `10 boats 20` as coordinates (e.g. 51.5072, -0.1276)"},
        {"two_marks_for_the_latitude", "51.5 N S, 0.1 W", std::nullopt,
         "can't read `51.5 N S, 0.1 W` as coordinates (e.g. 51.5072, -0.1276)"},
        {"marks_on_both_sides_of_the_latitude", "N 51.5 S, 0.1 W", std::nullopt,
         "can't read `N 51.5 S, 0.1 W` as coordinates (e.g. 51.5072, -0.1276)"},
        {"two_marks_for_the_longitude", "51.5 N, 0.1 E W", std::nullopt,
         "can't read `51.5 N, 0.1 E W` as coordinates (e.g. 51.5072, -0.1276)"},
        {"the_same_mark_twice", "S 33.86 South, 151.21 E", std::nullopt,
         "can't read `S 33.86 South, 151.21 E` as coordinates (e.g. 51.5072, -0.1276)"},
        {"two_letters", "51.5 NE, 0.1", std::nullopt,
         "can't read `51.5 NE, 0.1` as coordinates (e.g. 51.5072, -0.1276)"},
        {"d_without_a_number", "d 12, 5", std::nullopt,
         "can't read `d 12, 5` as coordinates (e.g. 51.5072, -0.1276)"},
        {"word_in_another_script", "35.68, 139.69 \u6771\u4eac", std::nullopt,
         "can't read `35.68, 139.69 \u6771\u4eac` as coordinates (e.g. 51.5072, -0.1276)"},
        {"untrimmed_text_quoted", " 1.2.3, 4 ", std::nullopt,
         "can't read ` 1.2.3, 4 ` as coordinates (e.g. 51.5072, -0.1276)"},
        {"four_numbers", "1 2 3 4, 5", std::nullopt,
         "can't read `1 2 3 4, 5` as coordinates (e.g. 51.5072, -0.1276)"},
        {"array_longitude_181", json::array({0, 181}), std::nullopt, "gps is [latitude, longitude] in degrees"},
        {"array_of_one", json::array({10}), std::nullopt, "gps is \"lat, lon\", [lat, lon] or null"},
        {"array_with_text", json::array({"10", 20}), std::nullopt, "gps is [latitude, longitude] in degrees"},
        {"a_number", 5, std::nullopt, "gps is \"lat, lon\", [lat, lon] or null"},
        {"an_object", json::object(), std::nullopt, "gps is \"lat, lon\", [lat, lon] or null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row, so that a position set or cleared by one row can't make the
        // next one pass.
        Session s = two_photos();
        const std::string before = state_of(s);
        // Names photo 1 alone although both are selected. It starts with a position, so a row that
        // expects none proves that the command cleared it.
        const auto r = s.execute("photo.setMeta", {{"ids", {1}}, {"gps", c.gps}});
        if (!c.message.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "invalid parameters for `photo.setMeta`: " + c.message);
            // A refusal must leave no trace: the state after it is compared with the one taken
            // just before the command.
            EXPECT_EQ(state_of(s), before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        const auto& gps = meta_of(s, 1).gps;
        // Has to be an ASSERT: past it, a position in the photo means there is one in the row too,
        // so both can be dereferenced below.
        ASSERT_EQ(gps.has_value(), c.position.has_value());
        if (!gps) continue;
        // The rows with minutes and seconds work out their value in floating point, as 51 + 30 /
        // 60.0 + 26 / 3600.0, and another order of the same sums may differ in the last bits;
        // hence a tolerance and no exact comparison.
        EXPECT_NEAR(gps->first.get(), c.position->first, 1e-12);
        EXPECT_NEAR(gps->second.get(), c.position->second, 1e-12);
    }
    // A missing key leaves the position.
    Session s = two_photos();
    ASSERT_TRUE(s.execute("photo.setMeta", {{"ids", {1}}, {"title", "x"}}));
    // The latitude two_photos gave. It was stored and not computed again, so it can be compared
    // exactly.
    EXPECT_EQ(meta_of(s, 1).gps->first.get(), 1.0);
}

// A value of the wrong type, such as null for the title, 5 for the caption or 2 for the status,
// counts as not given, while an empty string is a value and empties the field. An unknown status
// word refuses the whole call, so the title sent with it isn't written either. Keywords are
// trimmed around each `|` and compared without case: adding "sea" to a photo that has "Sea" keeps
// "Sea". Removal runs after replacement, so {"A", "B"} less " a " leaves {"B"}.
TEST(SetMeta, FieldsStatusAndKeywords) {
    const struct {
        const char* name;
        json params;
        std::string message;
        // Indexed by photo id less one. The refused rows leave these empty, as the loop moves on
        // before it reads them.
        std::vector<std::string> titles, captions;
        std::vector<std::vector<std::string>> keywords;
        zm::CopyrightStatus status;
        // What the command returns; the null in the refused rows is not compared with anything.
        json result;
    } cases[] = {
        {"caption_for_both_titles_kept", {{"caption", "Harbour"}}, "", {"Title 1", "Title 2"}, {"Harbour", "Harbour"},
         {{"Sea"}, {"Sea"}}, zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"empty_title_empties", {{"title", ""}}, "", {"", ""}, {"", ""}, {{"Sea"}, {"Sea"}},
         zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"null_title_leaves", {{"title", nullptr}, {"caption", 5}}, "", {"Title 1", "Title 2"}, {"", ""},
         {{"Sea"}, {"Sea"}}, zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"status_set", {{"copyrightStatus", "publicDomain"}}, "", {"Title 1", "Title 2"}, {"", ""},
         {{"Sea"}, {"Sea"}}, zm::CopyrightStatus::PublicDomain, {{"changed", 2}}},
        {"status_number_ignored", {{"copyrightStatus", 2}}, "", {"Title 1", "Title 2"}, {"", ""}, {{"Sea"}, {"Sea"}},
         zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"status_public_refused", {{"copyrightStatus", "public"}, {"title", "x"}},
         "copyrightStatus `public`: unknown, copyrighted or publicDomain", {}, {}, {}, zm::CopyrightStatus::Unknown,
         nullptr},
        {"keywords_cleaned_once", {{"keywords", {"Places | Harbour", "Places|Harbour", "  ", 3, "Boats"}}}, "",
         {"Title 1", "Title 2"}, {"", ""}, {{"Places|Harbour", "Boats"}, {"Places|Harbour", "Boats"}},
         zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"add_present_changes_nothing", {{"addKeywords", {"sea", "Sky"}}}, "", {"Title 1", "Title 2"}, {"", ""},
         {{"Sea", "Sky"}, {"Sea", "Sky"}}, zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"remove_after_replace", {{"keywords", {"A", "B"}}, {"removeKeywords", {" a "}}}, "", {"Title 1", "Title 2"},
         {"", ""}, {{"B"}, {"B"}}, zm::CopyrightStatus::Unknown, {{"changed", 2}}},
        {"only_unknown_ids", {{"ids", {8, 9}}, {"title", "x"}}, "", {"Title 1", "Title 2"}, {"", ""},
         {{"Sea"}, {"Sea"}}, zm::CopyrightStatus::Unknown, {{"changed", 0}}},
        {"ids_not_numbers", {{"ids", {"1"}}}, "`ids` must be photo ids (whole numbers)", {}, {}, {},
         zm::CopyrightStatus::Unknown, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s = two_photos();
        const std::string before = state_of(s);
        const auto r = s.execute("photo.setMeta", c.params);
        // The refused rows end in this branch. Going on would index their empty vectors at the
        // loop over the ids.
        if (!c.message.empty()) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), "invalid parameters for `photo.setMeta`: " + c.message);
            EXPECT_EQ(state_of(s), before);
            continue;
        }
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, c.result);
        for (std::uint64_t id : {1, 2}) {
            EXPECT_EQ(meta_of(s, id).title, c.titles[id - 1]);
            EXPECT_EQ(meta_of(s, id).caption, c.captions[id - 1]);
            EXPECT_EQ(meta_of(s, id).keywords, c.keywords[id - 1]);
            EXPECT_EQ(meta_of(s, id).copyright_status, c.status);
        }
        // One step although two photos were edited. It is an ASSERT because back() on an empty
        // stack is undefined.
        ASSERT_EQ(s.library.stacks.undo.size(), 1u);
        EXPECT_EQ(s.library.stacks.undo.back().label, "Edit Info");
        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(state_of(s).substr(0, 10), before.substr(0, 10));
        // Tells most in the row that empties the titles, where the undo has to bring "Title 1"
        // back from "".
        EXPECT_EQ(meta_of(s, 1).title, "Title 1");
    }
}

// Added keywords go in front of the set ones, and both in front of the old list. "boats" matches
// the old "Boats" without regard to case, so that entry moves up and takes the new spelling:
// {"Old", "Boats"} becomes boats, Sky, Sea, Old.
TEST(SetMeta, AddedAndSetKeywordsBecomeRecent) {
    Session s = two_photos();
    s.library.prefs.recent_keywords = {"Old", "Boats"};
    ASSERT_TRUE(s.execute("photo.setMeta", {{"addKeywords", {"boats", "Sky"}}, {"keywords", {"Sea"}}}));
    EXPECT_EQ(s.library.prefs.recent_keywords, (std::vector<std::string>{"boats", "Sky", "Sea", "Old"}));
    // Nothing changed: nothing noted.
    ASSERT_TRUE(s.execute("photo.setMeta", {{"ids", {9}}, {"addKeywords", {"Never"}}}));
    // Photo 9 isn't in the catalog, so the call succeeds without an edit. Had "Never" been noted,
    // there would be five.
    EXPECT_EQ(s.library.prefs.recent_keywords.size(), 4u);
}

// With {"A", "Sea", "B"} and " sea " given, the text is trimmed to "sea", the old "Sea" drops out
// as the same keyword, and the result is sea, A, B. Of two spellings in one call the first stays,
// so "X", "x" gives X. A keyword that is blank once cleaned, as "|", is skipped, and the tenth
// entry falls off the end.
TEST(RecentKeywords, NewestFirstNineAtMost) {
    const struct {
        const char* name;
        std::vector<std::string> recent, given, after;
    } cases[] = {
        {"given_order_kept_in_front", {"A", "B"}, {"C", "D"}, {"C", "D", "A", "B"}},
        {"a_known_one_moves_up", {"A", "Sea", "B"}, {" sea "}, {"sea", "A", "B"}},
        {"cleaned_and_blank_skipped", {}, {" Places | Quay ", "  ", "|"}, {"Places|Quay"}},
        {"cut_to_nine", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {"new"},
         {"new", "1", "2", "3", "4", "5", "6", "7", "8"}},
        {"repeated_in_the_call", {}, {"X", "x"}, {"X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.library.prefs.recent_keywords = c.recent;
        // Called directly on a session without photos: the recent list lives in the prefs and
        // needs no catalog entry.
        zorva::engine::cmd::keywords::note_recent(s, c.given);
        EXPECT_EQ(s.library.prefs.recent_keywords, c.after);
    }
}

// coordinate_numbers returns bare magnitudes and passes over signs and letters, so "-12.5" gives
// 12.5; parse_gps adds the sign. A text without numbers gives an empty list, whereas a malformed
// number such as "1.2.3" or a lone "." gives no list at all. "5." and ".5" are both well formed.
TEST(CoordinateTokenizer, Texts) {
    const struct {
        const char* text;
        std::optional<std::vector<double>> numbers;
    } cases[] = {
        {"12\u00b034'56.7\"", std::vector<double>{12, 34, 56.7}},
        {"-12.5", std::vector<double>{12.5}},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"", std::vector<double>{}},
        {"N 5. W .5", std::vector<double>{5, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lib::coordinate_numbers(c.text), c.numbers);
    }
    // The second argument is the letter that makes the value negative: 12 + 30 / 60 = 12.5,
    // negated for the S. A leading minus does the same without a letter, and the letter may be in
    // lower case.
    EXPECT_EQ(lib::parse_gps("12 30 S", 'S'), -12.5);
    EXPECT_EQ(lib::parse_gps("  -3", 'S'), -3.0);
    EXPECT_EQ(lib::parse_gps("3 w", 'W'), -3.0);
    // No number at all is a failure here and must not come back as 0, which is a real coordinate.
    EXPECT_FALSE(lib::parse_gps("abc", 'S'));
}

// Both sides read the same texts, and the script does its own arithmetic: 12 degrees, 34 minutes
// and 56.7 seconds are 12 + 34 / 60 + 56.7 / 3600, about 12.582417.
TEST(CoordinateTokenizer, RandomDegreesAgreeWithPython) {
    zorva_test::require_tool("python3");
    // A fixed seed, so that a failing text comes up again when the same build is run once more.
    std::mt19937_64 rng(20261229);
    // With whole degrees up to 179, the total stays within the 180 a longitude may have, even
    // where the seconds round up to 60.0000 in print.
    std::uniform_int_distribution<int> degrees(0, 179), minutes(0, 59);
    std::uniform_real_distribution<double> seconds(0, 60);
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        const char* marks[] = {"\u00b0", " ", "d", ":"};
        const char* mark = marks[i % 4];
        // C++ leaves open in which order the three draws are made, so the texts may differ between
        // compilers; the comparison doesn't depend on it. The marks repeat every four texts and
        // the W every three, so within twelve texts each mark is seen both with and without a W.
        texts.push_back(fmt::format("{}{}{}'{:.4f}\"{}", degrees(rng), mark, minutes(rng), seconds(rng),
                                    i % 3 == 0 ? " W" : ""));
    }
    // The process id in the name keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("zorva-dms-{}", ::getpid());
    std::filesystem::create_directories(dir);
    {
        // The block closes the stream, which flushes it, before Python opens the file; the script
        // below is written in a block for the same reason.
        std::ofstream out(dir / "texts.json");
        out << zorva::json::dump_text(json(texts));
    }
    // The script prints one JSON array and nothing else, since the whole output is parsed as JSON
    // afterwards. It has to keep the order of the texts, as the results are matched by index.
    const std::string script =
        "import json,re,sys\n"
        "out=[]\n"
        "for t in json.load(open(sys.argv[1])):\n"
        "  n=[float(x) for x in re.findall(r'[0-9.]+', t)]\n"
        "  v=n[0]+n[1]/60+n[2]/3600\n"
        "  out.append(-v if 'W' in t.upper() else v)\n"
        "print(json.dumps(out))\n";
    {
        std::ofstream out(dir / "dms.py");
        out << script;
    }
    const auto ran = zorva_test::run("/usr/bin/python3 " + zorva_test::shell_quote(dir / "dms.py") + " " +
                                     zorva_test::shell_quote(dir / "texts.json"));
    // Removed before the first ASSERT on the outcome, because a failing ASSERT leaves the test at
    // once and the folder would stay behind.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(ran.status, 0) << ran.output;
    const json expected = zorva::json::parse_text(ran.output);
    // Guards the loop below, which reads `expected` at each index of `texts`.
    ASSERT_EQ(expected.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto value = lib::parse_gps(texts[i], 'W');
        ASSERT_TRUE(value) << texts[i];
        // Doubles just under 180 lie about 3e-14 apart, so this allows for a few different
        // roundings but not for a lost digit of the seconds: 0.0001 of a second is about 2.8e-8
        // degrees.
        EXPECT_NEAR(*value, expected[i].get<double>(), 1e-12) << texts[i];
    }
}

}  // namespace
}  // namespace library_meta
