// Filter::matches_in: one table per condition, in the order the conditions are tested,
// then the order itself, the prepared record and the free-text word syntax.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "query_fixture.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/catalog/query/text.h"
#include "zorva/catalog/query/words.h"
#include "zorva/catalog/rules/evaluate.h"

namespace {

using namespace zorva_test;
using zq::Filter;
using zq::RatingOp;
namespace zr = zorva::catalog::rules;

// One row of a condition's table. The two functions edit a fresh default Filter and a fresh
// photo(7), so a row states only what differs from those defaults. The text in `what` is printed
// when the answer is not `expected`, which makes it the only way to tell rows apart in a failure.
struct Case {
    const char* what;
    std::function<void(Filter&)> filter;
    std::function<void(zm::Photo&)> photo;
    bool expected;
};

// Prepared the way a query prepares, and by hand with nothing prepared: same answer.
bool matches(const Filter& f, const zm::Photo& p, const TestCatalog& catalog) {
    const bool prepared = f.matches_in(p, catalog, f.prepare());
    // Only the folder key goes into this record. The id set and the split words stay unset, so for
    // filters with `only` or `text` matches_in has to reach its answer from the filter itself.
    // Each table row therefore checks both ways at once.
    zq::Prepared bare;
    // Same rule as prepare(): a folder that is empty or holds nothing but spaces and tabs gets no
    // key. The optional is tested first because the later parts dereference it.
    if (f.library_folder && !f.library_folder->empty() && f.library_folder->find_first_not_of(" \t") != std::string::npos)
        bare.library_key = zq::folder_key(*f.library_folder);
    const bool unprepared = f.matches_in(p, catalog, bare);
    // EXPECT rather than ASSERT: the function still has to return a value, and the caller goes on
    // to compare it with the expected answer.
    EXPECT_EQ(prepared, unprepared) << "a hand-made prepared record answers differently";
    return prepared;
}

// The catalog is shared by the rows of one call. Rows that ask about albums need their own catalog
// passed in, since the default one has no albums added.
void run(const std::vector<Case>& cases, const TestCatalog& catalog = TestCatalog{}) {
    for (const auto& c : cases) {
        // Filter and photo are built anew for each row, so no row can depend on an earlier one.
        Filter f;
        c.filter(f);
        zm::Photo p = photo(7);
        c.photo(p);
        EXPECT_EQ(matches(f, p, catalog), c.expected) << c.what;
    }
}

// The generic parameter lets one lambda convert to both function types of Case, standing for an
// untouched filter as well as an untouched photo.
const auto nothing = [](auto&) {};

// The trash switch works in both directions: set, it shows deleted photos and refuses the others.
// It is not an option that merely adds the trash to the result.
TEST(FilterMatch, Deleted) {
    run({
        {"default filter, plain photo", nothing, nothing, true},
        {"default filter, photo in the trash", nothing, [](zm::Photo& p) { p.deleted = true; }, false},
        {"trash filter, photo in the trash", [](Filter& f) { f.deleted = true; }, [](zm::Photo& p) { p.deleted = true; }, true},
        {"trash filter, plain photo", [](Filter& f) { f.deleted = true; }, nothing, false},
    });
}

// Local photos stay hidden until a folder or the trash is asked for. Folder names are compared
// whole, so "/photo" does not take in "/photos" even with subfolders on, while a trailing slash
// makes no difference. A demo source has no path and fails a folder condition.
TEST(FilterMatch, FolderAndLocalPhotos) {
    run({
        {"local photo left out without a folder", nothing, [](zm::Photo& p) { p.local = true; }, false},
        {"deleted local photo shows in the trash", [](Filter& f) { f.deleted = true; },
         [](zm::Photo& p) { p.local = true; p.deleted = true; }, true},
        {"local photo shows in its folder", [](Filter& f) { f.folder = "/photos"; },
         [](zm::Photo& p) { p.local = true; }, true},
        {"file directly in the folder", [](Filter& f) { f.folder = "/photos/"; }, nothing, true},
        {"file below the folder, no subfolders", [](Filter& f) { f.folder = "/"; }, nothing, false},
        {"file below the folder, subfolders", [](Filter& f) { f.folder = "/"; f.subfolders = true; }, nothing, true},
        {"other folder", [](Filter& f) { f.folder = "/photo"; f.subfolders = true; }, nothing, false},
        {"photo without a file", [](Filter& f) { f.folder = "/photos"; },
         [](zm::Photo& p) { p.source = zm::Source::demo(1); }, false},
    });
}

// Rating 0 switches the condition off whatever the operator: "at most 0" accepts a photo rated 5,
// which a real comparison would refuse. With a rating set, unrated photos count as 0, so "at most
// 2" includes them.
TEST(FilterMatch, Rating) {
    const auto rated = [](int r) { return [r](zm::Photo& p) { p.rating = static_cast<std::uint8_t>(r); }; };
    // Captures by value, because the returned function is stored in the table and runs after this
    // lambda has returned.
    const auto want = [](int r, RatingOp op) {
        return [r, op](Filter& f) { f.rating = static_cast<std::uint8_t>(r); f.rating_op = op; };
    };
    run({
        {"rating 0 at most asks nothing", want(0, RatingOp::AtMost), rated(5), true},
        {"rating 0 exactly asks nothing", want(0, RatingOp::Exactly), rated(3), true},
        {"at least 3, rated 3", want(3, RatingOp::AtLeast), rated(3), true},
        {"at least 3, rated 2", want(3, RatingOp::AtLeast), rated(2), false},
        {"exactly 3, rated 4", want(3, RatingOp::Exactly), rated(4), false},
        {"exactly 3, rated 3", want(3, RatingOp::Exactly), rated(3), true},
        {"at most 2, rated 0", want(2, RatingOp::AtMost), rated(0), true},
        {"at most 2, rated 3", want(2, RatingOp::AtMost), rated(3), false},
    });
}

// Flag::None is a value to match, not a missing condition: setting it refuses a picked photo.
TEST(FilterMatch, Flag) {
    run({
        {"none asks for unflagged", [](Filter& f) { f.flag = zm::Flag::None; }, nothing, true},
        {"none refuses a pick", [](Filter& f) { f.flag = zm::Flag::None; }, [](zm::Photo& p) { p.flag = zm::Flag::Pick; }, false},
        {"reject", [](Filter& f) { f.flag = zm::Flag::Reject; }, [](zm::Photo& p) { p.flag = zm::Flag::Reject; }, true},
    });
}

TEST(FilterMatch, Label) {
    run({
        {"photo without a label fails", [](Filter& f) { f.label = zm::ColorLabel::Red; }, nothing, false},
        {"same label", [](Filter& f) { f.label = zm::ColorLabel::Red; }, [](zm::Photo& p) { p.label = zm::ColorLabel::Red; }, true},
        {"other label", [](Filter& f) { f.label = zm::ColorLabel::Red; }, [](zm::Photo& p) { p.label = zm::ColorLabel::Blue; }, false},
    });
}

TEST(FilterMatch, Kind) {
    run({
        {"raw wanted, image", [](Filter& f) { f.kind = zm::MediaKind::Raw; }, nothing, false},
        {"raw wanted, raw", [](Filter& f) { f.kind = zm::MediaKind::Raw; }, [](zm::Photo& p) { p.kind = zm::MediaKind::Raw; }, true},
    });
}

// `edited` has three states: unset asks nothing, true wants edited photos and false wants unedited
// ones. An untouched photo(7) counts as unedited.
TEST(FilterMatch, Edited) {
    const auto develop = [](zm::Photo& p) {
        zm::DevelopSettings d;
        // One value moved off its default is enough to make the photo count as edited.
        d.light.exposure = 1.0;
        p.develop = zm::SharedSettings(d);
    };
    run({
        {"unedited wanted, unedited", [](Filter& f) { f.edited = false; }, nothing, true},
        {"edited wanted, unedited", [](Filter& f) { f.edited = true; }, nothing, false},
        {"edited wanted, edited", [](Filter& f) { f.edited = true; }, develop, true},
        {"unedited wanted, edited", [](Filter& f) { f.edited = false; }, develop, false},
    });
}

// An empty rule set follows the usual logic of its mode: "all" of no rules holds, "any" of no
// rules does not. A filter carrying an empty Any set therefore matches nothing, which is different
// from carrying no rule set.
TEST(FilterMatch, RuleSet) {
    const auto rules = [](zr::Match mode, std::vector<zr::Rule> list) {
        return [mode, list](Filter& f) { f.rule_set = zr::RuleSet{mode, list}; };
    };
    run({
        {"empty rule set under all", rules(zr::Match::All, {}), nothing, true},
        {"empty rule set under any", rules(zr::Match::Any, {}), nothing, false},
        {"rating rule holds", rules(zr::Match::All, {zr::Rule::field_of("rating", "gte", 2)}),
         [](zm::Photo& p) { p.rating = 2; }, true},
        {"rating rule fails", rules(zr::Match::All, {zr::Rule::field_of("rating", "gte", 2)}), nothing, false},
    });
}

// One listed label is enough. A photo without a label fails, as it does for the single `label`
// condition.
TEST(FilterMatch, Labels) {
    const auto labels = [](Filter& f) { f.labels = {zm::ColorLabel::Red, zm::ColorLabel::Blue}; };
    run({
        {"no label", labels, nothing, false},
        {"listed label", labels, [](zm::Photo& p) { p.label = zm::ColorLabel::Blue; }, true},
        {"other label", labels, [](zm::Photo& p) { p.label = zm::ColorLabel::Green; }, false},
    });
}

// photo(7) carries id 7, which is what decides these rows and the album rows further down.
TEST(FilterMatch, Only) {
    run({
        {"listed id", [](Filter& f) { f.only = {zm::PhotoId{3}, zm::PhotoId{7}}; }, nothing, true},
        {"id not listed", [](Filter& f) { f.only = {zm::PhotoId{3}}; }, nothing, false},
    });
}

// The kind of merge is read from the end of the file name, with extension, letter case and a
// trailing number ignored: "IMG_0001-HDR-Pano-2.dng" still ends in "-HDR-Pano" once ".dng" and
// "-2" are gone. The kind asked for is compared exactly, so "Hdr" finds nothing although "hdr"
// would.
TEST(FilterMatch, Merged) {
    const auto named = [](std::string name) { return [name](zm::Photo& p) { p.file_name = name; }; };
    const auto want = [](std::string kind) { return [kind](Filter& f) { f.merged = kind; }; };
    run({
        {"any merge result", want("any"), named("pano-hdr-pano.jpg"), true},
        {"hdr", want("hdr"), named("x-hdr.dng"), true},
        {"hdr is not an hdr panorama", want("hdrPanorama"), named("x-hdr.dng"), false},
        {"numbered hdr panorama", want("hdrPanorama"), named("IMG_0001-HDR-Pano-2.dng"), true},
        {"a name trimmed away is no merge result", want("any"), named("123.jpg"), false},
        {"an unknown kind matches nothing", want("Hdr"), named("x-hdr.dng"), false},
    });
}

TEST(FilterMatch, Album) {
    TestCatalog catalog;
    catalog.add_plain(1, "Trips", {7});
    catalog.add_plain(2, "Other", {8});
    // An album id the catalog does not know refuses the photo; it is neither an error nor a
    // condition that gets skipped.
    run(
        {
            {"member of the album", [](Filter& f) { f.album = zm::AlbumId{1}; }, nothing, true},
            {"not a member", [](Filter& f) { f.album = zm::AlbumId{2}; }, nothing, false},
            {"album the catalog lacks", [](Filter& f) { f.album = zm::AlbumId{9}; }, nothing, false},
        },
        catalog);
}

// Bounds are text of any precision. An upper bound covers its whole period: "2024-05-31T23:59:59"
// sorts after "2024-05" as plain text, yet must pass, because its first seven characters equal the
// bound. A lower bound needs no such care, as a longer text with the same start already sorts
// later. A photo without a capture time fails either bound, however wide.
TEST(FilterMatch, CaptureRange) {
    const auto captured = [](std::string t) { return [t](zm::Photo& p) { p.captured = t; }; };
    run({
        {"from: same day admitted", [](Filter& f) { f.date_from = "2024-05-31"; }, captured("2024-05-31T23:59:59"), true},
        {"from: before", [](Filter& f) { f.date_from = "2024-06"; }, captured("2024-05-31T23:59:59"), false},
        {"from: no capture time", [](Filter& f) { f.date_from = "2000"; }, nothing, false},
        {"to: whole day admitted", [](Filter& f) { f.date_to = "2024-05-31"; }, captured("2024-05-31T23:59:59"), true},
        {"to: a month takes the whole month", [](Filter& f) { f.date_to = "2024-05"; }, captured("2024-05-31T23:59:59"), true},
        {"to: after", [](Filter& f) { f.date_to = "2024-05"; }, captured("2024-06-01T00:00:00"), false},
        {"to: longer than the capture time", [](Filter& f) { f.date_to = "2024-05-31T23:59:59.5"; },
         captured("2024-05-31T23:59:59"), true},
        {"to: no capture time", [](Filter& f) { f.date_to = "2100"; }, nothing, false},
    });
}

// A substring test with Unicode case folding, unlike the camera condition, which compares whole
// names and folds ASCII only.
TEST(FilterMatch, Lens) {
    const auto lens = [](std::string t) { return [t](zm::Photo& p) { p.meta.lens = t; }; };
    run({
        {"contains, case ignored", [](Filter& f) { f.lens = "24-70MM"; }, lens("RF 24-70mm F2.8"), true},
        {"Unicode case ignored", [](Filter& f) { f.lens = "\u00e9"; }, lens("OBJECTIF \u00c9"), true},
        {"missing text", [](Filter& f) { f.lens = "85"; }, lens("RF 24-70mm"), false},
    });
}

// The date is a prefix of the capture time, so its length sets the precision: year, month, day or
// finer. A missing capture time fails.
TEST(FilterMatch, Date) {
    const auto captured = [](std::string t) { return [t](zm::Photo& p) { p.captured = t; }; };
    run({
        {"month prefix", [](Filter& f) { f.date = "2024-05"; }, captured("2024-05-17T10:00:00"), true},
        {"other month", [](Filter& f) { f.date = "2024-06"; }, captured("2024-05-17T10:00:00"), false},
        {"no capture time", [](Filter& f) { f.date = "2024"; }, nothing, false},
    });
}

// This condition reaches into subfolders without being told to, unlike `folder`. Both sides are
// compared as keys that ignore the case of the drive letter and drop "." steps, and a match must
// end at a folder boundary, so "Pic" does not cover "Pictures". Even "/" refuses a photo that has
// no file.
TEST(FilterMatch, LibraryFolder) {
    const auto at = [](std::string path, bool local = false) {
        return [path, local](zm::Photo& p) { p.source = zm::Source::file(path); p.local = local; };
    };
    run({
        {"file below the library folder", [](Filter& f) { f.library_folder = "/Users/ann/Pictures/"; },
         at("/Users/ann/Pictures/2024/a.jpg"), true},
        {"a sibling with a longer name", [](Filter& f) { f.library_folder = "/Users/ann/Pic"; },
         at("/Users/ann/Pictures/a.jpg"), false},
        {"a path that needs its key made", [](Filter& f) { f.library_folder = "C:\\Photos"; },
         at("c:\\Photos\\.\\x\\a.jpg"), true},
        {"a blank folder asks nothing", [](Filter& f) { f.library_folder = "  "; }, at("/elsewhere/a.jpg"), true},
        {"a photo without a file", [](Filter& f) { f.library_folder = "/"; },
         [](zm::Photo& p) { p.source = zm::Source::demo(2); }, false},
    });
}

// The rows lean on the import time the fixture gives photo(7): it passes a lower bound of 09:30
// and fails 09:31 on the same day. Changing that time in the fixture breaks this table.
TEST(FilterMatch, Imported) {
    run({
        {"import prefix", [](Filter& f) { f.imported = "2026-09"; }, nothing, true},
        {"other import day", [](Filter& f) { f.imported = "2026-09-27"; }, nothing, false},
        {"imported from an earlier time", [](Filter& f) { f.imported_from = "2026-09-28T09:30"; }, nothing, true},
        {"imported from a later time", [](Filter& f) { f.imported_from = "2026-09-28T09:31"; }, nothing, false},
    });
}

// A keyword matches itself and what lies below it, with "|" between levels. After the shared start
// there must be either the end or a "|", which is why "Places" takes "Places|Europe" but not
// "Places2". Accents are normalised first: one precomposed letter equals a plain letter followed
// by U+0301.
TEST(FilterMatch, Keyword) {
    const auto keywords = [](std::vector<std::string> k) { return [k](zm::Photo& p) { p.meta.keywords = k; }; };
    run({
        {"the keyword itself", [](Filter& f) { f.keyword = "travel"; }, keywords({"Travel"}), true},
        {"below it", [](Filter& f) { f.keyword = "places"; }, keywords({"Places|Europe"}), true},
        {"a longer name is not below", [](Filter& f) { f.keyword = "Places"; }, keywords({"Places2"}), false},
        {"composed and decomposed accents agree", [](Filter& f) { f.keyword = "Caf\u00e9"; },
         keywords({"CAFE\u0301|Paris"}), true},
        {"no keywords", [](Filter& f) { f.keyword = "x"; }, nothing, false},
    });
}

// Names are trimmed and case-folded on both sides and then compared whole, so part of a name does
// not match.
TEST(FilterMatch, Person) {
    const auto people = [](zm::Photo& p) { p.meta.regions = {face(" Ann Lee "), face("Bob")}; };
    run({
        {"whole name, case and blanks ignored", [](Filter& f) { f.person = "  ann lee"; }, people, true},
        {"part of a name", [](Filter& f) { f.person = "Ann"; }, people, false},
        {"nobody", [](Filter& f) { f.person = "Bob"; }, nothing, false},
    });
}

// Equality, not a search: the trailing blank makes 13 characters against 12 and is enough to fail.
// The free-text word "camera:" does search inside the name.
TEST(FilterMatch, Camera) {
    const auto camera = [](std::string c) { return [c](zm::Photo& p) { p.meta.camera = c; }; };
    run({
        {"ASCII case ignored", [](Filter& f) { f.camera = "canon eos r5"; }, camera("Canon EOS R5"), true},
        {"lengths differ", [](Filter& f) { f.camera = "canon eos r5"; }, camera("Canon EOS R5 "), false},
        {"no substring match", [](Filter& f) { f.camera = "canon"; }, camera("Canon EOS R5"), false},
    });
}

// The text is cut at Unicode white space, including U+3000 and U+00A0, and every word must match.
// Blank text gives no words and so passes. Hyphens and quotes have no special meaning; they are
// looked for as typed, which makes "-beach" fail on a title containing "Beach".
TEST(FilterMatch, Text) {
    const auto titled = [](zm::Photo& p) {
        p.meta.title = "Beach at dusk";
        p.rating = 4;
        p.meta.keywords = {"Travel|Spain"};
    };
    run({
        {"white space only matches", [](Filter& f) { f.text = " \t\u3000 "; }, nothing, true},
        {"every word must pass", [](Filter& f) { f.text = "beach DUSK"; }, titled, true},
        {"one word fails", [](Filter& f) { f.text = "beach night"; }, titled, false},
        {"a leading hyphen is no negation", [](Filter& f) { f.text = "-beach"; }, titled, false},
        {"quotes are part of the word", [](Filter& f) { f.text = "\"beach"; }, titled, false},
        {"keyword and rating words together", [](Filter& f) { f.text = "rating:>3 kw:travel"; }, titled, true},
        {"words split at Unicode white space", [](Filter& f) { f.text = "beach\u00a0dusk"; }, titled, true},
    });
}

// Earlier conditions decide before the rules and album tests run.
TEST(FilterMatch, AlbumAndRulesRunOnlyAfterCheaperConditions) {
    TestCatalog catalog;
    catalog.add_plain(1, "A", {7});
    Filter f;
    f.rating = 3;
    f.album = zm::AlbumId{1};
    // The rule asks the catalog about the same album as the filter's own condition, so the counter
    // shows which of the two was reached.
    f.rule_set = zr::RuleSet{zr::Match::All, {zr::Rule::field_of("album", "is", 1)}};
    zm::Photo p = photo(7);
    // matches_in is called directly because matches() evaluates twice and would double the count.
    // The unrated photo fails the rating condition, so neither the rule nor the album condition
    // gets to ask.
    EXPECT_FALSE(f.matches_in(p, catalog, f.prepare()));
    EXPECT_EQ(catalog.membership_questions, 0);
    p.rating = 3;
    p.label = zm::ColorLabel::Red;
    f.labels = {zm::ColorLabel::Blue};  // tested after the rules, before the album
    EXPECT_FALSE(f.matches_in(p, catalog, f.prepare()));
    // The counter adds up over both calls. The rule asked once and held, then the red label failed
    // against the list. A count of 2 would mean that the album condition ran before the labels.
    EXPECT_EQ(catalog.membership_questions, 1);
}

TEST(FilterPrepare, Record) {
    Filter f;
    f.library_folder = " /a/./b/ ";
    // The repeated id must collapse: 4, 4, 9 leaves two entries.
    f.only = {zm::PhotoId{4}, zm::PhotoId{4}, zm::PhotoId{9}};
    f.text = "Caf\u00c9  kw:X";
    const auto p = f.prepare();
    EXPECT_EQ(p.library_key, zq::folder_key(" /a/./b/ "));  // made from the untrimmed text
    // ASSERT stops the test here, since the next line dereferences the optional. The same holds
    // for the words below.
    ASSERT_TRUE(p.only_ids);
    EXPECT_EQ(p.only_ids->size(), 2u);
    ASSERT_TRUE(p.words);
    ASSERT_EQ(p.words->size(), 2u);
    // Each word is a pair: first as typed, second case-folded. Both are kept because some words
    // are compared in their typed form. The two blanks in the text must not produce an empty word
    // between them.
    EXPECT_EQ((*p.words)[0].second, "caf\u00e9");
    EXPECT_EQ((*p.words)[1].first, "kw:X");
    EXPECT_FALSE(p.now);  // nothing here depends on the present

    Filter blank;
    blank.library_folder = "\t ";
    EXPECT_FALSE(blank.prepare().library_key);
    // An empty `only` list leaves the id set unset, so it is not mistaken for a set that admits no
    // photo.
    EXPECT_FALSE(blank.prepare().only_ids);
}

struct WordCase {
    const char* word;
    bool expected;
};

// token_matches takes a word both as typed and folded, the same pair that prepare() stores. It is
// called directly here, without a filter or a catalog.
void run_words(const zm::Photo& p, const std::vector<WordCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(zq::token_matches(p, c.word, zq::fold_text(c.word)), c.expected) << c.word;
}

// The photo behind the word tables. Their expected answers are worked out from these values, so a
// change here has to be traced through each table that uses it.
zm::Photo searchable() {
    zm::Photo p = photo(7, "IMG_0042.CR3");
    p.rating = 4;
    p.flag = zm::Flag::Pick;
    p.label = zm::ColorLabel::Red;
    p.kind = zm::MediaKind::Raw;
    p.captured = "2024-05-17T10:20:30";
    p.meta.iso = 100;
    // A float: widened to double, 2.8f is slightly less than 2.8. The rows "f:2.8" and "f:>2.8"
    // pin down that the two still count as equal.
    p.meta.aperture = 2.8f;
    p.meta.focal_mm = 50.0f;
    p.meta.camera = "Canon EOS R5";
    p.meta.lens = "RF 24-70mm";
    p.meta.title = "Sunset";
    p.meta.keywords = {"Travel|Spain", "Beach"};
    p.meta.regions = {face("Ann")};
    return p;
}

// A value is an optional "<", ">" or "=" and then a number, where no operator means equal. Numbers
// are parsed, not compared as text: "4e0" is 4, and "1e3" is 1000, which is above ISO 100. In
// "focal:>=50" what follows ">" is "=50", which is no number, so the word fails.
TEST(FilterWords, Numbers) {
    const auto p = searchable();
    run_words(p, {
                     {"rating:>3", true},   {"rating:4", true},    {"Rating:=4", true},  {"stars:<4", false},
                     {"rating:", false},    {"rating:abc", false}, {"rating:4.0", true}, {"rating:4e0", true},
                     {"iso:=100", true},    {"iso:100", true},     {"iso:>100", false},  {"iso:<1e3", true},
                     {"f:2.8", true},       {"aperture:<4", true}, {"f:>2.8", false},    {"focal:50", true},
                     {"focal:>=50", false}, {"focal:", false},
                 });
    zm::Photo bare = photo(8);
    // A missing ISO, aperture or focal length fails any comparison, even "iso:<100000", instead of
    // counting as 0. A rating always exists, so 0 can be asked for.
    run_words(bare, {{"iso:<100000", false}, {"f:<2.8", false}, {"focal:>0", false}, {"rating:=0", true}});
}

// "kw:" works from the top level down, so "kw:spain" misses "Travel|Spain". "who:" needs the whole
// name, while name, lens and camera search inside the text. Unknown values differ by word:
// "flag:maybe" fails, whereas "virtual:anything" passes on a photo that fails "copy:yes".
TEST(FilterWords, Names) {
    const auto p = searchable();
    run_words(p, {
                     {"kw:travel", true},     {"keyword:travel|spain", true}, {"kw:spain", false},
                     {"kw:trav", false},      {"who:ann", true},              {"person:An", false},
                     {"flag:pick", true},     {"flag:picked", true},          {"flag:", false},
                     {"flag:maybe", false},   {"label:RED", true},            {"color:blue", false},
                     {"type:RAW", true},      {"kind:image", false},          {"name:img_0042", true},
                     {"file:cr3", true},      {"lens:24-70", true},           {"camera:eos", true},
                     {"camera:nikon", false}, {"edited:no", true},            {"edited:yes", false},
                     {"copy:yes", false},     {"virtual:anything", true},
                 });
    zm::Photo unflagged = photo(9);
    // "flag:" with nothing after it asks for unflagged photos, so it passes here and fails on the
    // picked photo above.
    run_words(unflagged, {{"flag:", true}, {"flag:none", true}, {"kw:x", false}, {"label:red", false}});
}

// The date is compared as typed, so a time with its upper-case "T" can match.
TEST(FilterWords, Date) {
    const auto p = searchable();
    // Only the part before the colon ignores case, as "DATE:" shows.
    run_words(p, {{"date:2024-05", true},
                  {"DATE:2024-05-17", true},
                  {"date:2024-05-17T10", true},
                  {"date:2024-05-17t10", false},
                  {"date:2023", false}});
    // An empty prefix would fit any text, yet the word fails because this photo has no capture
    // time.
    run_words(photo(9), {{"date:", false}});
}

// A word without a known prefix is searched in title, file name, camera and keywords. It finds
// lower keyword levels too, so "SPAIN" passes where "kw:spain" does not. Names from face regions
// are left out and need "who:".
TEST(FilterWords, PlainWords) {
    const auto p = searchable();
    run_words(p, {{"sunset", true},
                  {"SPAIN", true},
                  {"foo:bar", false},
                  {"-beach", false},
                  {"canon", true},
                  {"cr3", true},
                  {"ann", false}});
    zm::Photo odd = photo(9);
    // An unknown prefix does not make a word invalid: "foo:bar" is searched whole, colon included,
    // and is found in this caption.
    odd.meta.caption = "note: foo:bar";
    run_words(odd, {{"foo:bar", true}, {"note:", true}});
}

}  // namespace
