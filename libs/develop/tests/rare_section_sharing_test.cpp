// The rare sections' block is shared by copies until one of them writes: a write reaches
// only the document written, never the other copies nor the block of the documents at
// their defaults, and a const document cannot write at all.
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document_samples.h"
#include "zorva/develop/document.h"
#include "zorva/json/write.h"

namespace zj = zorva::json;
using namespace zorva::develop::settings;

namespace {

// `d.section() = {}` compiles for a document and not for a const one.
#define WRITABLE_ONLY_WHEN_NOT_CONST(section)                                          \
    template <class D>                                                                 \
    concept writes_##section = requires(D& d) { d.section() = {}; };                   \
    static_assert(writes_##section<DevelopSettings>, #section " cannot be written");    \
    static_assert(!writes_##section<const DevelopSettings>, "a const document writes " #section)

WRITABLE_ONLY_WHEN_NOT_CONST(hdr);
WRITABLE_ONLY_WHEN_NOT_CONST(mixer);
WRITABLE_ONLY_WHEN_NOT_CONST(point_colors);
WRITABLE_ONLY_WHEN_NOT_CONST(bw_mix);
WRITABLE_ONLY_WHEN_NOT_CONST(grading);
WRITABLE_ONLY_WHEN_NOT_CONST(vignette);
WRITABLE_ONLY_WHEN_NOT_CONST(grain);
WRITABLE_ONLY_WHEN_NOT_CONST(optics);
WRITABLE_ONLY_WHEN_NOT_CONST(geometry);
WRITABLE_ONLY_WHEN_NOT_CONST(red_eye);
WRITABLE_ONLY_WHEN_NOT_CONST(lens_blur);
WRITABLE_ONLY_WHEN_NOT_CONST(enhance);
WRITABLE_ONLY_WHEN_NOT_CONST(calibration);
WRITABLE_ONLY_WHEN_NOT_CONST(disabled_sections);

#undef WRITABLE_ONLY_WHEN_NOT_CONST

// The dialogs' values hold documents in containers that move them only when that cannot throw.
static_assert(std::is_nothrow_move_constructible_v<DevelopSettings>);
static_assert(std::is_nothrow_move_assignable_v<DevelopSettings>);

// The block a document reads, told by where one of its sections lies.
const void* block_of(const DevelopSettings& d) { return &d.hdr(); }

struct SectionWrite {
    const char* section;
    std::function<void(DevelopSettings&)> write;  // a value neither the default nor the busy document has
};

std::vector<SectionWrite> section_writes() {
    return {
        {"hdr", [](DevelopSettings& d) { d.hdr().max_ev = 4.5; }},
        {"mixer", [](DevelopSettings& d) { d.mixer().red.hue = 17; }},
        {"point_colors", [](DevelopSettings& d) { d.point_colors().push_back({}); }},
        {"bw_mix", [](DevelopSettings& d) { d.bw_mix().orange = -12; }},
        {"grading", [](DevelopSettings& d) { d.grading().balance = 21; }},
        {"vignette", [](DevelopSettings& d) { d.vignette().amount = -33; }},
        {"grain", [](DevelopSettings& d) { d.grain().amount = 44; }},
        {"optics", [](DevelopSettings& d) { d.optics().ca_red = 5; }},
        {"geometry", [](DevelopSettings& d) { d.geometry().vertical = 9; }},
        {"red_eye", [](DevelopSettings& d) { d.red_eye().push_back({{0.5, 0.5}, 0.02, 0.015, 50, 50, false, std::nullopt}); }},
        {"lens_blur", [](DevelopSettings& d) { d.lens_blur().amount = 61; }},
        {"enhance", [](DevelopSettings& d) { d.enhance().denoise = 38; }},
        {"calibration", [](DevelopSettings& d) { d.calibration().blue_sat = -8; }},
        {"disabled_sections", [](DevelopSettings& d) { d.disabled_sections().push_back("detail"); }},
    };
}

struct Start {
    const char* name;
    std::function<DevelopSettings()> make;
};

const Start STARTS[] = {
    {"TheDefaultDocument", [] { return DevelopSettings{}; }},
    {"TheBusyDocument", [] { return document_test::busy_document(); }},
};

TEST(RareSectionSharing, ACopySharesTheBlockUntilAWriteThatReachesOnlyTheCopyWritten) {
    for (const auto& start : STARTS) {
        for (const auto& c : section_writes()) {
            SCOPED_TRACE(std::string(start.name) + ", " + c.section);
            const DevelopSettings original = start.make();
            const std::string before = zj::to_text(original);
            DevelopSettings copied = original;
            DevelopSettings assigned;
            assigned = original;
            EXPECT_EQ(block_of(copied), block_of(original));
            EXPECT_EQ(block_of(assigned), block_of(original));

            c.write(copied);
            EXPECT_NE(block_of(copied), block_of(original));
            EXPECT_NE(copied, original);
            EXPECT_EQ(zj::to_text(original), before);
            EXPECT_EQ(zj::to_text(assigned), before);
            EXPECT_EQ(block_of(assigned), block_of(original));

            // Written again, the copy now alone on its block writes it in place.
            const void* own = block_of(copied);
            c.write(copied);
            EXPECT_EQ(block_of(copied), own);
        }
    }
}

TEST(RareSectionSharing, TheDefaultBlockIsNeverWrittenThroughACopy) {
    const std::string neutral = zj::to_text(DevelopSettings{});
    const SettingsHandle shared = DevelopSettings::share({});
    for (const auto& c : section_writes()) {
        SCOPED_TRACE(c.section);
        DevelopSettings copy = *shared;
        EXPECT_TRUE(copy.shares_rare_sections());
        c.write(copy);
        EXPECT_FALSE(copy.shares_rare_sections());
        EXPECT_TRUE(shared->shares_rare_sections());
        EXPECT_EQ(zj::to_text(*shared), neutral);
        EXPECT_EQ(zj::to_text(DevelopSettings{}), neutral);
        EXPECT_TRUE(DevelopSettings::share({})->shares_rare_sections());
        // Written back to its defaults, it is shared again as the neutral document.
        EXPECT_TRUE(DevelopSettings::share(DevelopSettings{})->shares_rare_sections());
    }
}

TEST(RareSectionSharing, AMoveTakesTheBlockOverAndLeavesTwoIndependentDocuments) {
    for (const auto& c : section_writes()) {
        SCOPED_TRACE(c.section);
        const DevelopSettings kept = document_test::busy_document();
        DevelopSettings from = kept;
        c.write(from);  // alone on its block now
        const DevelopSettings written = from;
        const void* block = block_of(from);

        DevelopSettings moved(std::move(from));
        EXPECT_EQ(block_of(moved), block);
        DevelopSettings assigned;
        assigned = std::move(moved);
        EXPECT_EQ(block_of(assigned), block);
        EXPECT_EQ(assigned, written);

        // Those moved from are usable and write apart from the document moved to.
        for (DevelopSettings* left : {&from, &moved}) {
            EXPECT_NE(block_of(*left), block);
            *left = kept;
            c.write(*left);
            left->light.exposure = -1.25;
        }
        EXPECT_EQ(assigned, written);
        EXPECT_EQ(block_of(assigned), block);
    }
}

}  // namespace
