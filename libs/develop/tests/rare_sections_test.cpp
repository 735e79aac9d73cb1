// The sections a document holds out of line: a document made by share() reads, writes,
// copies and compares as the document it was made from, and shares the default block
// only when that block is exactly what it held.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "zorva/develop/document.h"
#include "zorva/json/write.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;

namespace {

struct ShareCase {
    const char* name;
    std::function<void(DevelopSettings&)> edit;
    bool shares;  // the default block stands in for its rare sections
    bool reads_back = true;  // false: its text holds null where a number stands
};

std::vector<ShareCase> share_cases() {
    return {
        {"TheDefault", [](DevelopSettings&) {}, true},
        {"OnlyInlineSectionsSet", [](DevelopSettings& d) { d.light.exposure = 1.5; d.detail.nr_color = 25; }, true},
        {"AMixerBand", [](DevelopSettings& d) { d.mixer().red.hue = 10; }, false},
        {"NegativeZeroInARareSection", [](DevelopSettings& d) { d.grading().balance = -0.0; }, false},
        {"NaNInARareSection", [](DevelopSettings& d) { d.optics().distortion = std::numeric_limits<double>::quiet_NaN(); }, false, false},
        {"ARedEye", [](DevelopSettings& d) { d.red_eye().push_back({{0.5, 0.5}, 0.02, 0.015, 50, 50, false, std::nullopt}); }, false},
        {"ASwitchedOffSection", [](DevelopSettings& d) { d.disabled_sections().push_back("light"); }, false},
        {"AStoredUprightTransform", [](DevelopSettings& d) { d.geometry().upright_transform = zorva::geom::homography::Homography{}; }, false},
        {"HdrOnAtTheLargestHeadroom", [](DevelopSettings& d) { d.hdr().enabled = true; d.hdr().max_ev = Hdr::MAX_EV_LIMIT; }, false},
        {"EverySectionSet", [](DevelopSettings& d) { d = document_test::busy_document(); }, false},
    };
}

TEST(RareSections, ASharedDocumentIsTheDocumentItWasMadeFrom) {
    for (const auto& c : share_cases()) {
        SCOPED_TRACE(c.name);
        DevelopSettings doc;
        c.edit(doc);
        const DevelopSettings kept = doc;
        const SettingsHandle shared = DevelopSettings::share(std::move(doc));
        EXPECT_EQ(shared->shares_rare_sections(), c.shares);
        EXPECT_TRUE(identical(*shared, kept));
        EXPECT_EQ(zj::to_text(*shared), zj::to_text(kept));
        EXPECT_EQ(shared->hash64(), kept.hash64());
        // A copy of it shares its block, equal and written the same.
        const DevelopSettings copy = *shared;
        EXPECT_EQ(copy.shares_rare_sections(), c.shares);
        EXPECT_TRUE(identical(copy, kept));
        // Read back from its text, it is the same document again.
        if (!c.reads_back) continue;
        auto read = zj::from_text<DevelopSettings>(zj::to_text(*shared));
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(zj::to_text(*read), zj::to_text(kept));
    }
}

TEST(RareSections, EditingACopyLeavesTheSharedDocumentsAsTheyWere) {
    const SettingsHandle plain = DevelopSettings::share({});
    DevelopSettings copy = *plain;
    copy.mixer().blue.sat = 40;
    copy.geometry().guides.push_back({{0.1, 0.1}, {0.1, 0.9}});
    copy.red_eye().push_back({{0.3, 0.3}, 0.02, 0.015, 50, 50, true, std::nullopt});
    EXPECT_NE(copy, *plain);
    EXPECT_EQ(*plain, DevelopSettings{});
    EXPECT_EQ(*DevelopSettings::share({}), DevelopSettings{});
    EXPECT_TRUE(DevelopSettings::share({})->shares_rare_sections());
    // Assigned over, a document takes the values and writes apart from the one assigned.
    DevelopSettings other;
    other = copy;
    other.mixer().blue.sat = 0;
    EXPECT_EQ(copy.mixer().blue.sat, 40);
    EXPECT_EQ(*plain, DevelopSettings{});
}

TEST(RareSections, MovesLeaveTwoDocumentsThatChangeApart) {
    DevelopSettings from = document_test::busy_document();
    const DevelopSettings kept = from;
    DevelopSettings moved(std::move(from));
    EXPECT_EQ(moved, kept);
    // The document moved from is usable and no longer tied to the one moved to.
    from = DevelopSettings{};
    from.vignette().amount = -30;
    EXPECT_EQ(moved, kept);
    DevelopSettings assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned, kept);
    moved = DevelopSettings{};
    moved.calibration().red_hue = 12;
    EXPECT_EQ(assigned, kept);
    EXPECT_EQ(from.vignette().amount, -30);
}

TEST(RareSections, IdenticalTellsNegativeZeroFromZeroWhereEqualityCannot) {
    const struct {
        const char* name;
        std::function<void(DevelopSettings&)> edit;
    } cases[] = {
        {"AnInlineSection", [](DevelopSettings& d) { d.light.exposure = -0.0; }},
        {"ARareSection", [](DevelopSettings& d) { d.bw_mix().green = -0.0; }},
        {"AMaskShape", [](DevelopSettings& d) {
             d.masks.push_back({});
             d.masks.back().components.push_back({std::nullopt, MaskOp::Add, false, MaskShape{RadialShape{{0.5, -0.0}, 0.2, 0.2, 0, 50, false}}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevelopSettings negative, positive;
        c.edit(negative);
        c.edit(positive);
        EXPECT_TRUE(identical(negative, positive));
        // The same edit with every -0 made 0: equal, yet written otherwise.
        const std::string text = zj::to_text(negative);
        std::string zeroed = text;
        for (std::size_t at; (at = zeroed.find("-0.0")) != std::string::npos;) zeroed.erase(at, 1);
        ASSERT_NE(zeroed, text);
        auto zero = zj::from_text<DevelopSettings>(zeroed);
        ASSERT_TRUE(zero) << zero.error().message();
        EXPECT_EQ(*zero, negative);
        EXPECT_FALSE(identical(*zero, negative));
    }
}

}  // namespace
