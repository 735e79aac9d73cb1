// The Import tab over a library on disk: each control's command reaching prefs.json (read
// back by Python's json module), refusals leaving the file byte for byte with the control
// showing the stored value, and a damaged prefs.json opening on the reader's defaults that
// the first change replaces by a whole file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "panels/settings/tabs_fixture.h"
#include "shared_tools.h"
#include "zorva/engine/library/prefs.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/json/value_dump.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
using nlohmann::json;
using testing_support::Sent;
using testing_support::SettingsTabs;

// Reads raw bytes, so that two reads compare byte for byte. A file that can't be opened gives an
// empty string and no error, so a caller that relies on the content has to check for that.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The value at the JSON pointer `at` of the file, as Python's json module reads it.
json python_reads(const fs::path& file, const std::string& at) {
    // A missing interpreter fails the test and doesn't skip it. The null value returned then
    // differs from every value the tests here expect.
    if (!fs::exists("/usr/bin/python3")) {
        ADD_FAILURE() << "/usr/bin/python3 is missing (scripts/install-deps)";
        return {};
    }
    // Turns the pointer into Python subscripts: "/import/perCamera" becomes
    // ["import"]["perCamera"]. Each part is written as a quoted string, so this reaches object
    // members and not array elements by index.
    std::string keys;
    for (std::size_t i = 1; i < at.size();) {
        // For the last part find returns npos, which min cuts to the length of the text. The next
        // i then lies past the end and the loop stops.
        const std::size_t next = std::min(at.find('/', i), at.size());
        keys += "[" + zorva::json::dump_text(json(at.substr(i, next - i))) + "]";
        i = next + 1;
    }
    // The shell gets the script and the path in single quotes, which lets the double quotes of the
    // keys through, so neither may hold a single quote. Standard error is merged into the output
    // so that a Python traceback, such as one for a missing key, shows up in the failed
    // expectation.
    const std::string cmd = "/usr/bin/python3 -c 'import json, sys; v = json.load(open(sys.argv[1])); print(json.dumps(v" +
                            keys + "))' '" + file.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buffer[512];
    // When popen fails, p is null: the loop ends before its first read and the status becomes -1,
    // which is reported like a failed script.
    for (std::size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = p ? pclose(p) : -1;
    EXPECT_EQ(status, 0) << cmd << "\n" << out;
    return status == 0 ? zorva::json::parse_text_or_discarded(out) : json();
}

// The source path points nowhere, as the tests need only the catalog entry. The kind is set
// because the tab lists cameras of raw photos only.
zm::Photo raw_shot(std::uint64_t id, std::string camera) {
    auto p = zm::Photo::create(zm::PhotoId{id}, zm::Source::file("/nowhere/" + std::to_string(id) + ".cr3"),
                               std::to_string(id) + ".cr3", "CR3", 60, 40, "2026-01-02T03:04:05");
    p.kind = zm::MediaKind::Raw;
    p.meta.camera = std::move(camera);
    return p;
}

// Gives every case something to change: two cameras, two metadata presets, per-camera defaults
// switched on and one stored camera default. It checks with EXPECT because ASSERT can't be used in
// a function that returns a value.
engine::Session library_at(const fs::path& folder) {
    engine::Session s;
    EXPECT_TRUE(engine::LibraryFiles{s}.open_library(folder, false));
    for (std::uint64_t id = 1; id <= 2; ++id)
        EXPECT_TRUE(s.commit("Add Photo", catalog::Op{catalog::ops::AddPhoto{raw_shot(id, id == 1 ? "Canon EOS R5" : "NIKON Z 6")}}));
    for (const char* name : {"Studio", "Travel"})
        EXPECT_TRUE(s.execute("metadata.savePreset", json{{"name", name}, {"fields", {{"creator", name}}}}));
    // Without this the camera combos aren't drawn, and the case that clicks the first of them
    // would have nothing to find.
    EXPECT_TRUE(s.execute("library.preferences", json{{"import", {{"perCamera", true}}}}));
    // Stored in lower case on purpose, while photo 1 spells the camera with capitals. The null
    // preset is an entry of its own, different from having no entry for the camera.
    EXPECT_TRUE(s.execute("library.preferences", json{{"camera", {{"camera", "canon eos r5"}, {"preset", nullptr}}}}));
    return s;
}

// The order of the members matters: folder is built from dir and prefs from folder, and tabs comes
// last so that the app holding the open library is destroyed before dir.
struct OnDisk {
    zorva_test::TempDir dir;
    fs::path folder = dir / "Library";
    fs::path prefs = folder / std::string(engine::library::PREFS_FILE);
    std::unique_ptr<SettingsTabs> tabs;
    OnDisk() { tabs = std::make_unique<SettingsTabs>("import", ZorvaApp(library_at(folder), Services{})); }
    SettingsTabs& t() { return *tabs; }
};

TEST(ImportTabOnDisk, EachControlReachesPrefsJson) {
    // One click or choice, the single command it must send, and the value that must then stand in
    // the file at the pointer.
    struct Case {
        std::string what;
        std::function<void(SettingsTabs&)> act;
        Sent sent;
        std::string pointer;  // into prefs.json
        json stored;
    };
    const std::string studio = "Studio";
    const std::vector<Case> cases{
        {"per camera off", [](SettingsTabs& t) { t.click("check:settings.perCamera"); },
         {"library.preferences", {{"import", {{"perCamera", false}}}}}, "/import/perCamera", false},
        {"a camera back to the raw default",
         [](SettingsTabs& t) {
             // The combo's lower edge is copied before the click and tells click_label where the
             // popup's entries begin, since the same words can also stand in a closed combo.
             const float below = t.find("combo:settingsCamera-0")->rect.max.y;
             t.click("combo:settingsCamera-0");
             t.click_label("Same as raw default", below);
         },
         {"library.preferences", {{"camera", {{"camera", "Canon EOS R5"}, {"remove", true}}}}}, "/import/cameras",
         json::array()},
        {"metadata preset",
         [](SettingsTabs& t) {
             const float below = t.find("combo:settingsMetaPreset")->rect.max.y;
             t.click("combo:settingsMetaPreset");
             t.click_label("Travel", below);
         },
         {"library.preferences", {{"import", {{"metadataPreset", "Travel"}}}}}, "/import/metadataPreset", "Travel"},
        {"sidecars written", [](SettingsTabs& t) { t.click("check:settings.autoWriteXmp"); },
         {"library.xmpPreferences", {{"autoWrite", true}}}, "/xmp/autoWrite", true},
        {"full sidecar names", [](SettingsTabs& t) { t.click("button:settingsXmpNaming-1"); },
         {"library.xmpPreferences", {{"naming", "full"}}}, "/xmp/naming", "full"},
        {"card review", [](SettingsTabs& t) { t.click("check:settings.importOnCard"); },
         {"library.preferences", {{"import", {{"showOnCard", true}}}}}, "/import/showOnCard", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new library for each case, so that no case starts from what an earlier one stored.
        OnDisk d;
        // Empties the record of sent commands, so that the next take holds only what the act
        // sends.
        d.t().take();
        c.act(d.t());
        EXPECT_EQ(d.t().take(), (std::vector<Sent>{c.sent}));
        // Read straight after the act, with no save or close between, so the command itself must
        // have written the file.
        EXPECT_EQ(python_reads(d.prefs, c.pointer), c.stored);
    }
}

TEST(ImportTabOnDisk, RefusedValuesLeaveTheFileAndTheControlAsTheyWere) {
    OnDisk d;
    const std::string before = read_text(d.prefs);
    // Two missing files would also compare equal, so the comparisons below mean something only if
    // there is content.
    ASSERT_FALSE(before.empty());
    // What a control would send with a value the engine refuses.
    for (const json& params : {json{{"import", {{"rawPreset", "user.nowhere"}}}}, json{{"import", {{"metadataPreset", "Nobody"}}}},
                               json{{"camera", {{"preset", nullptr}}}}, json{{"cacheMb", -5}}}) {
        SCOPED_TRACE(zorva::json::dump_text(params));
        // The four refusals differ: a raw preset and a metadata preset that don't exist, a camera
        // change that names no camera, and a negative cache size.
        EXPECT_FALSE(d.t().app.run_typed("library.preferences", params));
        // Draws the tab once after the refusal, so that a write caused by drawing would be noticed
        // too.
        d.t().frame();
        EXPECT_EQ(read_text(d.prefs), before);
    }
    EXPECT_FALSE(d.t().app.run_typed("library.xmpPreferences", json{{"naming", "long"}}));
    d.t().frame();
    EXPECT_EQ(read_text(d.prefs), before);
    // This label belongs to the naming that is in force when nothing has been stored, so it must
    // still be selected after "long" was refused.
    const auto* stem = d.t().label("IMG_1.xmp");
    ASSERT_TRUE(stem);
    EXPECT_TRUE(stem->selected) << "the control shows the stored naming";
}

TEST(ImportTabOnDisk, ADamagedFileOpensOnTheReadersDefaults) {
    // Two kinds of damage: a key given twice, which many JSON parsers accept, and a value of the
    // wrong type.
    for (const std::string& damaged :
         {std::string(R"({"import": {"copyright": "A", "copyright": "B"}})"), std::string(R"({"cacheMb": "large"})")}) {
        SCOPED_TRACE(damaged);
        zorva_test::TempDir dir;
        const fs::path folder = dir / "Library";
        {
            // Makes a proper library and closes it first, so that the preferences are the only
            // damaged part and no open session can write over them.
            engine::Session s;
            ASSERT_TRUE(engine::LibraryFiles{s}.open_library(folder, false));
            ASSERT_TRUE(engine::LibraryFiles{s}.close_library());
        }
        const fs::path prefs = folder / std::string(engine::library::PREFS_FILE);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the library is opened again.
        std::ofstream(prefs, std::ios::binary) << damaged;
        // Guards the premise: if the reader accepted this text, the checks below would prove
        // nothing about damage.
        ASSERT_FALSE(engine::library::prefs_from_text(damaged)) << "the reader refuses it whole";
        engine::Session s;
        ASSERT_TRUE(engine::LibraryFiles{s}.open_library(folder, false));
        EXPECT_TRUE(s.library.prefs.import_defaults == engine::import::ImportDefaults{});
        EXPECT_EQ(s.library.prefs.cache_mb, 0u);
        SettingsTabs t("import", ZorvaApp(std::move(s), Services{}));
        EXPECT_TRUE(t.label("Kelvara Zorva Default"));
        t.take();
        ASSERT_TRUE(t.click("check:settings.importOnCard"));
        const std::string written = read_text(prefs);
        auto reread = engine::library::prefs_from_text(written);
        ASSERT_TRUE(reread) << written;
        // The file must equal the full text made from the session's present preferences, which
        // rules out a patch applied to the damaged text.
        EXPECT_EQ(written, engine::library::prefs_text(engine::library::prefs_of(t.app.session()))) << "a whole file";
        EXPECT_EQ(python_reads(prefs, "/import/showOnCard"), true);
        // Neither "A" nor "B" survives. The key must also be present with its empty value, since
        // Python would fail on a missing one.
        EXPECT_EQ(python_reads(prefs, "/import/copyright"), "");
    }
}

}  // namespace
}  // namespace zorva::ui
