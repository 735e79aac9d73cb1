// The documents a snapshot's photos hold, read with the sharing of equal texts and of
// default sections: what the library opens is what was written, -0 and all, and the
// snapshot written again is the same text.

#include <functional>
#include <string>
#include <vector>

#include "journal_samples.h"
#include "zorva/develop/document.h"

namespace {

using namespace zorva_test;
namespace zds = zorva::develop::settings;

struct DocumentCase {
    const char* name;
    std::function<void(zds::DevelopSettings&)> edit;
    bool shares;  // the document read holds the default block of rare sections
};

const std::vector<DocumentCase> CASES = {
    {"TheNeutralDocument", [](zds::DevelopSettings&) {}, true},
    {"NeutralButANegativeZeroExposure", [](zds::DevelopSettings& d) { d.light.exposure = -0.0; }, true},
    {"NeutralButANegativeZeroMixerBand", [](zds::DevelopSettings& d) { d.mixer().aqua.lum = -0.0; }, false},
    {"AnExposure", [](zds::DevelopSettings& d) { d.light.exposure = 0.7; }, true},
    {"AGradedPicture", [](zds::DevelopSettings& d) { d.grading().midtones = {40, 20, -5}; }, false},
};

TEST(SharedDocuments, ALibraryOpensTheDocumentsItsSnapshotHolds) {
    zc::Catalog written;
    for (std::size_t i = 0; i < CASES.size(); ++i) {
        // Twice each, so that the second of a text is the one read before.
        for (std::uint64_t copy = 0; copy < 2; ++copy) {
            const std::uint64_t id = 2 * i + copy + 1;
            auto photo = zmo::Photo::create(zmo::PhotoId{id}, zmo::Source::file("/p/" + std::to_string(id) + ".jpg"),
                                            std::to_string(id) + ".jpg", "JPG", 6000, 4000, "2026-09-28T09:30:00");
            zds::DevelopSettings doc;
            CASES[i].edit(doc);
            photo.develop = zmo::SharedSettings(doc);
            ASSERT_TRUE(written.apply(zop::AddPhoto{std::move(photo)}));
        }
    }
    auto disk = std::make_shared<Disk>();
    disk->put("catalog.snap", snapshot_of(0, written));
    disk->put("catalog.log", "");
    const auto opened = open_ok(disk);
    for (std::size_t i = 0; i < CASES.size(); ++i) {
        SCOPED_TRACE(CASES[i].name);
        zds::DevelopSettings doc;
        CASES[i].edit(doc);
        for (std::uint64_t copy = 0; copy < 2; ++copy) {
            const auto& read = opened.catalog.photo(zmo::PhotoId{2 * i + copy + 1})->develop;
            EXPECT_TRUE(identical(*read, doc));
            EXPECT_EQ(read->shares_rare_sections(), CASES[i].shares);
        }
    }
    EXPECT_EQ(opened.catalog.to_snapshot(), written.to_snapshot());
}

}  // namespace
