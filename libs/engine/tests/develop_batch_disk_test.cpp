// Settings carried to 1,000 photos of a library on disk: each command is one undo step and
// one batch record of the log with a history step per photo; undo and redo restore every
// document and history, and the library read back from disk equals the one in memory.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "develop_samples.h"
#include "engine_samples.h"
#include "shared_tools.h"
#include "zorva/catalog/journal/journal.h"
#include "zorva/catalog/store/fs_store.h"
#include "zorva/develop/presets.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"

namespace {

namespace zc = zorva::catalog;
namespace zj = zorva::catalog::journal;
namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;
using nlohmann::json;
using zorva::engine::Session;

constexpr std::uint64_t PHOTOS = 1'000;

// Every photo's document hash and history, in id order.
std::vector<std::string> state_of(const zc::Catalog& catalog) {
    // A line holds the id and the document's hash, then a label and hash for each history entry. A
    // new history step therefore makes the line longer, which the batch test uses to count the
    // photos that were stepped.
    std::vector<std::string> out;
    for (const auto& [id, p] : catalog.photos()) {
        std::string line = fmt::format("{}:{:x}", id.value, p->develop->hash64());
        for (const auto& h : p->history) line += fmt::format("|{}:{:x}", h.label, h.settings->hash64());
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<std::string> on_disk(const std::filesystem::path& dir) {
    // A second journal is opened on the same folder, so the result comes from the files and not
    // from the session's memory.
    auto opened = zj::Journal::open(std::make_unique<zc::store::FsStore>(dir));
    if (!opened) {
        // The failure is recorded and an empty list returned, so the comparison in the caller
        // fails as well.
        ADD_FAILURE() << opened.error().message();
        return {};
    }
    return state_of(opened->catalog);
}

// The last record of the log.
json last_record(const std::filesystem::path& dir) {
    std::ifstream in(dir / "catalog.log");
    std::string line, last;
    while (std::getline(in, line)) {
        // Blank lines are passed over, so a trailing one does not hide the last record; a log
        // without records gives a null value.
        if (!line.empty()) last = line;
    }
    return last.empty() ? json() : zorva::json::parse_text(last);
}

// The library in `dir` opened with photos 1..PHOTOS made by `make`, all selected, 1 active.
void open_with_photos(Session& s, const std::filesystem::path& dir, zm::Photo (*make)(std::uint64_t)) {
    // A failing ASSERT leaves only this helper, and the calling test goes on with whatever was set
    // up.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(dir, false));
    // The photos go in as one batch instead of a thousand separate operations.
    zo::Batch add;
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        add.ops.push_back(zo::AddPhoto{make(id)});
        s.library.view.selection.push_back(zm::PhotoId{id});
    }
    // Applied this way the photos leave no undo step, which is why the auto-sync test can expect
    // exactly one step after its own edit.
    ASSERT_TRUE(s.apply_system(zc::Op(std::move(add))));
    // Written out before any command runs, since the tests compare the disk with memory and the
    // first command's record number with the one before it.
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    s.library.view.active = zm::PhotoId{1};
}

TEST(DevelopBatchOnDisk, ThousandPhotosOneStepOneRecordEach) {
    zorva_test::TempDir dir;
    Session s;
    open_with_photos(s, dir.path(), [](std::uint64_t id) {
        // The second argument runs from -1 to 1 in steps of 0.25, so photo 1 gets -0.75 and
        // neighbours differ.
        auto p = samples::edited_photo(id, double(id % 9) / 4 - 1);
        // Every third photo has its shutter in the "1/250 s" form, and matching exposure gives
        // these no step. Nor does it step the active photo, which is 1 and not among them: 1000 -
        // 1 - 333 leaves 666.
        p.meta.shutter = id % 3 == 0 ? "1/250 s" : fmt::format("1/{}", 30 + id % 200);
        p.meta.aperture = 2.8f;
        p.meta.iso = 100 + std::uint32_t(id % 5) * 100;
        return p;
    });
    // This is a copy, so changing it for the preset leaves the document in the catalog as it was.
    auto look = *s.library.catalog.find_photo(zm::PhotoId{1})->develop;
    look.light.exposure = 1.2;
    look.grain().amount = 30;
    s.library.presets.presets.push_back(
        zorva::develop::presets::Preset::from_settings("look", "Look", "Mine", look, zorva::develop::presets::default_copy()));
    // The copy comes before the loop because its first command pastes.
    develop_samples::ok(s, "develop.copy", json::object());

    // The commands run in this order on the same library, each from the result of the one before.
    // Paste also steps photo 1, the source of the copy, while sync leaves the active photo out and
    // so steps 999.
    const struct {
        const char* name;
        const char* id;
        json params;
        std::uint64_t stepped;  // photos that get a history step
    } commands[] = {
        {"paste", "develop.paste", json::object(), PHOTOS},
        {"sync", "develop.sync", {{"groups", {"light", "grain"}}}, PHOTOS - 1},
        {"preset_at_half", "preset.apply", {{"id", "look"}, {"amount", 50}}, PHOTOS},
        {"quick_develop", "develop.quickAdjust", {{"control", "light.exposure"}, {"delta", -0.4}}, PHOTOS},
        {"match_exposure", "develop.matchExposure", json::object(), PHOTOS - 1 - (PHOTOS / 3)},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        const auto before = state_of(s.library.catalog);
        const auto undo = s.library.stacks.undo.size();
        // Taken anew in each round, because the undo and redo below may add records of their own.
        const auto seq = last_record(dir.path())["seq"].get<std::uint64_t>();

        develop_samples::ok(s, c.id, c.params);
        const auto after = state_of(s.library.catalog);
        EXPECT_EQ(s.library.stacks.undo.size(), undo + 1);
        const auto record = last_record(dir.path());
        EXPECT_EQ(record["seq"], seq + 1);  // one record for the whole command
        ASSERT_EQ(record["op"]["op"], "batch");
        const auto& photos = record["op"]["ops"];
        ASSERT_EQ(photos.size(), c.stepped);
        for (const auto& one : photos) {
            ASSERT_EQ(one["ops"].size(), 2u);
            EXPECT_EQ(one["ops"][0]["op"], "setDevelop");
            EXPECT_EQ(one["ops"][1]["op"], "pushHistory");
        }
        std::uint64_t stepped = 0;
        for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
            const auto& history = s.library.catalog.find_photo(zm::PhotoId{id})->history;
            // Photo ids start at 1 and the lists at 0, hence the shift by one. The bool adds 1 for
            // a photo whose line grew.
            stepped += !history.empty() && before[id - 1].size() < after[id - 1].size();
        }
        EXPECT_EQ(stepped, c.stepped);
        EXPECT_EQ(on_disk(dir.path()), after);

        ASSERT_TRUE(s.execute("edit.undo", json::object()));
        EXPECT_EQ(state_of(s.library.catalog), before);
        // The undo has to reach the disk too, and `before` contains the histories, so the added
        // history steps must be gone from both.
        EXPECT_EQ(on_disk(dir.path()), before);
        // The redo leaves the library as the command did, so the next round does not start from
        // the undone state.
        ASSERT_TRUE(s.execute("edit.redo", json::object()));
        EXPECT_EQ(state_of(s.library.catalog), after);
        EXPECT_EQ(on_disk(dir.path()), after);
    }
}

TEST(DevelopBatchOnDisk, AutoSyncCarriesOnlyTheChangedKeysInOneStep) {
    zorva_test::TempDir dir;
    Session s;
    open_with_photos(s, dir.path(), [](std::uint64_t id) {
        auto p = samples::edited_photo(id, 0);
        auto d = *p.develop;
        // Contrasts from 0 to 49 differ between photos, so carrying whole settings instead of the
        // changed key would give the others photo 1's contrast of 1.
        d.light.contrast = double(id % 50);
        p.develop = zm::SharedSettings(d);
        return p;
    });
    develop_samples::ok(s, "develop.autoSync", {{"on", true}});
    // Taken after switching auto sync on, so the undo is measured against the edit alone.
    const auto before = state_of(s.library.catalog);
    develop_samples::ok(s, "develop.set", {{"control", "light.exposure"}, {"value", 0.8}});
    // One step covers all thousand photos, and switching auto sync on added none.
    EXPECT_EQ(s.library.stacks.undo.size(), 1u);
    for (std::uint64_t id = 1; id <= PHOTOS; ++id) {
        const auto& d = *s.library.catalog.find_photo(zm::PhotoId{id})->develop;
        // Exact comparison is meant: the value is carried over as it is, without arithmetic on the
        // way.
        EXPECT_EQ(d.light.exposure, 0.8);
        EXPECT_EQ(d.light.contrast, double(id % 50));
    }
    EXPECT_EQ(on_disk(dir.path()), state_of(s.library.catalog));
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(state_of(s.library.catalog), before);
    EXPECT_EQ(on_disk(dir.path()), before);
}

}  // namespace
