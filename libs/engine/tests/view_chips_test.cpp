// The filter bar's chips, caption and removal object one by one, and the date labels they
// show.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine_samples.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/query/catalog_reader.h"
#include "zorva/catalog/query/filter.h"
#include "zorva/engine/session.h"
#include "zorva/engine/view/chips.h"

namespace view_chips {
namespace {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
namespace zq = zorva::catalog::query;
namespace view = zorva::engine::view;
using nlohmann::json;
using zorva::engine::Session;

// A set with the single rule "rating gte 3". The filter under test and the expected caption both
// get it from here, so the text made by describe_with is compared for the same rule.
zorva::catalog::rules::RuleSet one_rule() {
    zorva::catalog::rules::RuleSet rules;
    rules.rules.push_back(zorva::catalog::rules::Rule{zorva::catalog::rules::Rule::Field{"rating", "gte", 3}});
    return rules;
}

// Every condition that has a chip, set at once.
zq::Filter every_chip() {
    zq::Filter f;
    // The spaces around the word are left out of the caption.
    f.text = "  sea ";
    f.rating = 3;
    f.rating_op = zq::RatingOp::AtMost;
    f.flag = zm::Flag::Reject;
    f.labels = {zm::ColorLabel::Red, zm::ColorLabel::Blue};
    // Red is set here and is also among the labels above. The caption names it once: {Red, Blue}
    // plus Red gives "Red or Sky", not "Red or Sky or Red".
    f.label = zm::ColorLabel::Red;
    f.kind = zm::MediaKind::Raw;
    f.merged = "hdrPanorama";
    // A false value is a condition too and gives the chip "Unedited". The same holds for the empty
    // lens below, which still gets its chip, "Lens: ".
    f.edited = false;
    f.camera = "X-T5";
    f.lens = "";
    f.keyword = "Places|Genoa";
    f.person = "Ana";
    f.date = "2024-03-05";
    // Of this path the caption shows just the last two folders, 2024/Rome.
    f.library_folder = "/Users/ann/Pictures/2024/Rome";
    f.imported = "2024-05";
    f.date_from = "2024-01-01";
    f.date_to = "2024-02-01";
    f.rule_set = one_rule();
    f.only = {zm::PhotoId{1}, zm::PhotoId{2}, zm::PhotoId{3}};
    return f;
}

// Keeps the order of the chips, so comparing two results also compares the order in the bar.
std::vector<std::string> captions(const std::vector<view::FilterChip>& chips) {
    std::vector<std::string> out;
    for (const auto& c : chips) out.push_back(c.caption);
    return out;
}

// Each chip carries a removal object, a set of parameters for the library.filter command. The test
// runs it on the full filter and expects the captions that were there before, less the one
// removed.
TEST(FilterChips, CaptionsAndRemovalObjectsInTheBarsOrder) {
    Session s;
    for (std::uint64_t id = 1; id <= 3; ++id) samples::add(s, samples::photo(id));
    // The renamed label shows that the caption takes label names from the catalog: Blue appears as
    // Sky.
    ASSERT_TRUE(s.library.catalog.apply(zo::SetLabelName{zm::ColorLabel::Blue, "Sky"}));
    const zq::Filter full = every_chip();
    const auto chips = view::filter_chips(full, s.library.catalog);
    const std::pair<std::string, json> expected[] = {
        {"Search: \u201csea\u201d", {{"text", ""}}},
        // The comparison goes back to its default with the rating: alone it shows no chip, yet
        // the bar would still read as filtered.
        {"Rating \u2264 3\u2605", {{"rating", 0}, {"ratingOp", "atLeast"}}},
        {"Flag: reject", {{"flag", nullptr}}},
        {"Label: Red or Sky", {{"label", nullptr}, {"labels", json::array()}}},
        {"Type: Raw", {{"kind", nullptr}}},
        {"Type: HDR panoramas", {{"merged", nullptr}}},
        {"Unedited", {{"edited", nullptr}}},
        {"Camera: X-T5", {{"camera", nullptr}}},
        {"Lens: ", {{"lens", nullptr}}},
        {"Keyword: Places|Genoa", {{"keyword", nullptr}}},
        {"Person: Ana", {{"person", nullptr}}},
        {"Date: March 5, 2024", {{"date", nullptr}}},
        {"Folder: 2024/Rome", {{"libraryFolder", nullptr}}},
        {"Imported: May 2024", {{"imported", nullptr}}},
        {"Captured 2024-01-01 \u2013 2024-02-01", {{"dateFrom", nullptr}, {"dateTo", nullptr}}},
        {"Rules: " + one_rule().describe_with(zq::CatalogReader(s.library.catalog)), {{"ruleSet", nullptr}}},
        {"Only 3 photos", {{"only", json::array()}}},
    };
    // The loop below indexes both lists with one counter, so a different length has to stop the
    // test here.
    ASSERT_EQ(chips.size(), std::size(expected));
    const auto all = captions(chips);
    for (std::size_t i = 0; i < chips.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(chips[i].caption, expected[i].first);
        EXPECT_EQ(*chips[i].clear, expected[i].second);
        // Applied to the filter, the object takes away that chip and no other.
        s.library.view.filter = full;
        // The filter is set back to the full one before each run; otherwise the chips removed in
        // earlier rounds would be gone too and the captions would no longer match.
        ASSERT_TRUE(s.execute("library.filter", *chips[i].clear));
        auto rest = all;
        // With i = 1 the rating chip drops out and "Flag: reject" moves up to its place; the other
        // captions keep their order.
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        EXPECT_EQ(captions(view::filter_chips(s.library.view.filter, s.library.catalog)), rest);
    }
}

TEST(FilterChips, CaseByCase) {
    const zorva::catalog::Catalog catalog;
    struct Case {
        const char* name;
        // A plain function pointer is enough as the lambdas capture nothing. Each one changes a
        // default filter, so a case names just the conditions it is about.
        void (*set)(zq::Filter&);
        std::vector<std::string> captions;
    };
    const Case cases[] = {
        {"the default filter", [](zq::Filter&) {}, {}},
        {"a search of spaces", [](zq::Filter& f) { f.text = " \t "; }, {}},
        {"rating at least", [](zq::Filter& f) { f.rating = 4; }, {"Rating \u2265 4\u2605"}},
        {"rating exactly", [](zq::Filter& f) { f.rating = 5, f.rating_op = zq::RatingOp::Exactly; }, {"Rating = 5\u2605"}},
        {"a comparison without a rating", [](zq::Filter& f) { f.rating_op = zq::RatingOp::Exactly; }, {}},
        {"flag none", [](zq::Filter& f) { f.flag = zm::Flag::None; }, {"Flag: none"}},
        {"flag pick", [](zq::Filter& f) { f.flag = zm::Flag::Pick; }, {"Flag: pick"}},
        {"the single label alone", [](zq::Filter& f) { f.label = zm::ColorLabel::Green; }, {"Label: Green"}},
        {"labels then the single one", [](zq::Filter& f) { f.labels = {zm::ColorLabel::Purple}, f.label = zm::ColorLabel::Yellow; },
         {"Label: Purple or Yellow"}},
        {"images", [](zq::Filter& f) { f.kind = zm::MediaKind::Image; }, {"Type: Photos"}},
        {"videos", [](zq::Filter& f) { f.kind = zm::MediaKind::Video; }, {"Type: Videos"}},
        {"hdr", [](zq::Filter& f) { f.merged = "hdr"; }, {"Type: HDR"}},
        {"panoramas", [](zq::Filter& f) { f.merged = "panorama"; }, {"Type: Panoramas"}},
        {"another merged text", [](zq::Filter& f) { f.merged = "pano"; }, {"Type: Merged"}},
        {"edited", [](zq::Filter& f) { f.edited = true; }, {"Edited"}},
        {"a blank library folder", [](zq::Filter& f) { f.library_folder = "  "; }, {}},
        {"from a date", [](zq::Filter& f) { f.date_from = "2024-01-01"; }, {"Captured from 2024-01-01"}},
        {"until a date", [](zq::Filter& f) { f.date_to = "2024-02-01"; }, {"Captured until 2024-02-01"}},
        {"a rule set without rules", [](zq::Filter& f) { f.rule_set = zorva::catalog::rules::RuleSet{}; }, {}},
        {"no chip for the source's own terms",
         [](zq::Filter& f) {
             // These conditions come with the chosen source, not with the bar, so they must not
             // add a chip.
             f.album = zm::AlbumId{2};
             f.deleted = true;
             f.imported_from = "2024-01-01";
             f.folder = "/a";
             f.subfolders = true;
         },
         {}},
    };
    for (const auto& c : cases) {
        zq::Filter f;
        c.set(f);
        EXPECT_EQ(captions(view::filter_chips(f, catalog)), c.captions) << c.name;
    }
}

// A key is a year, a year and month, or a full day. The month may lack its leading zero or carry a
// plus sign, so 2024-3 reads as March 2024. A key that does not fit comes back unchanged: month 13
// or 00, letters, nothing after the dash, or a fourth part.
TEST(DateLabel, KeysOfYearsMonthsAndDays) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024", "2024"},
        {"2024-3", "March 2024"},
        {"2024-03", "March 2024"},
        {"2024-+12", "December 2024"},
        {"2024-03-05", "March 5, 2024"},
        {"2024-13", "2024-13"},
        {"2024-00", "2024-00"},
        {"2024-xx", "2024-xx"},
        {"2024-", "2024-"},
        {"2024-03-05-1", "2024-03-05-1"},
        {"2024-03-00", "March , 2024"},
        {"", ""},
    };
    for (const auto& [key, label] : cases) EXPECT_EQ(view::date_label(key), label) << key;
}

}  // namespace
}  // namespace view_chips
