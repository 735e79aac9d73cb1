// The face-model commands on a folder of real model files: the list, inspecting a file,
// installing, the self-test, removing, choosing and switching recognition on and off.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "face_model_files.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/session.h"
#include "zorva/faces/known/known.h"
#include "zorva/json/value_dump.h"
#include "zorva/json/write.h"

namespace face_model_commands_tests {
namespace {

namespace fs = std::filesystem;
namespace fm = zorva::engine::cmd::face_models;
namespace known = zorva::faces::known;
using face_model_files::model_file;
using face_model_files::sha256_of;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Compared whole with the install refusal and with the stored test result, so it has to match the
// engine's text letter for letter. After "it does not" comes the name of the failed check, the
// same name a passing self-test lists among its checks.
constexpr const char* SELF_TEST_FAILED =
    "the model failed its self-test: it does not gives different faces for different pictures";

// Keeps the order of the rows, so comparing the result with a list checks the order as well as the
// ids. A row without an `id` throws.
std::vector<std::string> ids_of(const json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.at("id").get<std::string>());
    return out;
}

// Each test has its own temporary folder, clock and session. The models folder is not created
// here, so a test can show that a refused command wrote nothing by checking that the folder still
// does not exist.
class FaceModelCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads `now_` at each call, so a test moves time by assigning to it. The folder
        // is set afterwards because this line replaces the whole session, settings included.
        s_ = zorva::engine::Session().with_clock([this] { return now_; });
        s_.face_models_dir = models_;
    }

    zorva::engine::cmd::Outcome run(std::string_view id, const json& params = json::object()) {
        return s_.execute(id, params);
    }
    // Runs a command that should succeed. A function that returns a value cannot use ASSERT, so a
    // failure is recorded with the command's message and a null answer goes back to the test.
    json ok(std::string_view id, const json& params = json::object()) {
        auto r = run(id, params);
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : json();
    }
    // The counterpart for commands that should be refused. If the command succeeds after all, the
    // empty text returned matches none of the expected messages, so the comparison in the test
    // fails as well.
    std::string refusal(std::string_view id, const json& params = json::object()) {
        auto r = run(id, params);
        EXPECT_FALSE(r) << id << " answered " << (r ? r->dump() : "");
        return r ? std::string() : r.error().message();
    }
    // Installs the file with the licence accepted; the answer.
    json install(const fs::path& file, const json& more = json::object()) {
        json params{{"path", file.string()}, {"acknowledged", true}};
        // Keys in `more` win over those set above, so a test can add `activate` or replace a
        // default.
        params.update(more);
        return ok("faces.models.install", params);
    }
    void write_catalog(json items) {
        if (!items.is_array()) items = json::array({items});  // one item braced is that item
        fs::create_directories(models_);
        zorva_test::write_text(models_ / "catalog.json", json{{"models", items}}.dump());
    }
    // A hand-made installed recogniser (its network is never run).
    void put_recogniser(const std::string& id) {
        // No `installed.json` is written, so a model made this way has no acceptance record.
        // Listing, choosing and removing need just the description and the network file, whose
        // content may therefore be any text.
        fs::create_directories(models_ / id);
        zorva_test::write_text(models_ / id / "face-model.json",
                               zorva::json::to_pretty_text(face_model_files::recogniser_manifest(id)));
        zorva_test::write_text(models_ / id / "model.onnx", "network");
    }
    fm::FaceSettings settings() const { return fm::read_settings(models_); }
    // Writes the settings directly and does not check that the model is installed, so a test can
    // also set up a choice whose model is missing.
    void choose(const std::string& id, bool enabled = true) {
        ASSERT_TRUE(fm::write_settings(models_, {.enabled = enabled, .embedder = id}));
    }
    // Asks inspect for the id that an install of the same file will use. The file has to be a
    // supported one, since the answer for any other has no model to read an id from.
    std::string draft_id(const fs::path& file) {
        return ok("faces.models.inspect", {{"path", file.string()}})["model"]["id"].get<std::string>();
    }

    // The order matters: `models_` is built from `dir_`, and the session comes last because its
    // clock reads `now_`. It is therefore also the first to be destroyed.
    zorva_test::TempDir dir_;
    fs::path models_ = dir_.path() / "models";
    std::string now_ = "2027-01-01T10:00:00";
    zorva::engine::Session s_;
};

// ---- the list ----

TEST_F(FaceModelCommands, ListWithoutAFolderShowsTheBuiltInModelsAndDefaults) {
    // The list still answers without a folder, with null for the folder and the choice, while the
    // commands tested near the end of this file refuse.
    s_.face_models_dir.reset();
    const json r = ok("faces.models.list");
    EXPECT_EQ(r["dir"], nullptr);
    EXPECT_EQ(r["enabled"], false);
    EXPECT_EQ(r["embedder"], nullptr);
    EXPECT_EQ(r["runtime"], true);
    EXPECT_TRUE(r["gpu"].is_object());
    EXPECT_EQ(ids_of(r["models"]), (std::vector<std::string>{"yunet-2023mar", "sface-2021dec", "auraface-v1"}));
    // The built-in models are listed whether or not they are installed; without a folder none can
    // be.
    for (const auto& row : r["models"]) {
        EXPECT_EQ(row["installed"], false);
        EXPECT_EQ(row["known"], true);
        EXPECT_EQ(row["fromCatalog"], false);
        // No digest is pinned in this build, so nothing built in can be fetched.
        EXPECT_EQ(row["downloadHost"], nullptr);
    }
    EXPECT_EQ(r["catalog"], (json{{"path", nullptr}, {"models", 0}, {"errors", json::array()}}));
}

TEST_F(FaceModelCommands, ListRowsComeBuiltInThenCatalogThenOtherInstalledModels) {
    // The number picks one of several recogniser files. The tests rely on different numbers giving
    // files with different digests, and on the same number giving the same file again.
    const fs::path served = model_file("recogniser", 7);
    auto item = face_model_files::catalog_item("cat-model", served, "https://models.example/m/recogniser.onnx");
    item["speed"] = 1.2;
    // A catalog entry without a digest is left out of the rows and reported in `errors` with its
    // id. The good entry beside it is still listed, so one bad entry does not cost the whole
    // catalog.
    json bad = item;
    bad["id"] = "bad-entry";
    bad.erase("sha256");
    write_catalog({item, bad});
    install(model_file("recogniser", 2), {{"activate", false}});
    put_recogniser("a-hand-made");
    // A model installed under a built-in id keeps the built-in description, with its own record.
    put_recogniser("sface-2021dec");
    zorva_test::write_text(models_ / "sface-2021dec" / "installed.json", R"({"mine": 1})");
    choose("auraface-v1", false);  // chosen, but not installed

    const json r = ok("faces.models.list");
    const std::string draft = draft_id(model_file("recogniser", 2));
    // Three built-in rows come first, then the catalog's, then the rest. The hand-made model
    // stands before the draft although it was put there later, so the last group is not in the
    // order of installation.
    EXPECT_EQ(ids_of(r["models"]), (std::vector<std::string>{"yunet-2023mar", "sface-2021dec", "auraface-v1",
                                                             "cat-model", "a-hand-made", draft}));
    const auto& rows = r["models"];
    // The folder's own description has the built-in id too, but the name shown is the built-in
    // one. The record is taken from the folder as it stands, so even an unfamiliar key such as
    // `mine` comes back.
    EXPECT_EQ(rows[1]["name"], known::all().at(1).name);
    EXPECT_EQ(rows[1]["installed"], true);
    EXPECT_EQ(rows[1]["accepted"], (json{{"mine", 1}}));
    // A choice is shown on its row even when the model is missing, so `selected` does not imply
    // `installed`.
    EXPECT_EQ(rows[2]["selected"], true);
    EXPECT_EQ(rows[2]["installed"], false);
    EXPECT_EQ(rows[3]["fromCatalog"], true);
    EXPECT_EQ(rows[3]["known"], true);
    EXPECT_EQ(rows[3]["installed"], false);
    EXPECT_EQ(rows[3]["downloadHost"], "models.example");
    EXPECT_EQ(rows[3]["licence"], (json{{"name", "MIT"}, {"commercial", "yes"}, {"url", nullptr}, {"notice", "free to use"}}));
    EXPECT_TRUE(rows[3]["speedText"].is_string());
    EXPECT_EQ(rows[4]["known"], false);
    // Without a speed in the description both fields are null; they are present in the row and not
    // left out.
    EXPECT_EQ(rows[4]["speed"], nullptr);
    EXPECT_EQ(rows[4]["speedText"], nullptr);
    EXPECT_EQ(rows[5]["installed"], true);
    EXPECT_EQ(rows[5]["selected"], false);
    EXPECT_EQ(rows[5]["accepted"]["acceptedAt"], now_);
    EXPECT_EQ(r["catalog"]["path"], (models_ / "catalog.json").string());
    // One and not two: the count covers the entries that were accepted, and the refused one is
    // counted under `errors`.
    EXPECT_EQ(r["catalog"]["models"], 1);
    ASSERT_EQ(r["catalog"]["errors"].size(), 1u);
    EXPECT_THAT(r["catalog"]["errors"][0].get<std::string>(), HasSubstr("bad-entry"));

    // Another program reads the answer as the control channel sends it.
    zorva_test::require_tool("python3");
    const fs::path answer = dir_.path() / "list.json";
    zorva_test::write_text(answer, zorva::json::dump_text(r));
    const auto read = zorva_test::run("/usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); "
                                      "print(repr(r[\"models\"][3][\"speed\"]), r[\"models\"][3][\"id\"])' " +
                                      zorva_test::shell_quote(answer));
    EXPECT_EQ(read.status, 0) << read.output;
    // The speed is held as a float, and the float nearest to 1.2 is 1.2000000476837158 once
    // widened to double. The text has to carry enough digits for Python to read that same number;
    // a dump shortened to 1.2 would print 1.2 here.
    EXPECT_EQ(read.output, "1.2000000476837158 cat-model\n");
}

// ---- inspecting a file ----

TEST_F(FaceModelCommands, InspectTellsKnownDraftAndUnsupportedFiles) {
    const fs::path catalogued = model_file("recogniser", 7);
    // The catalog knows this file but it is not installed, so `known` and `alreadyInstalled` are
    // shown to be independent of each other.
    write_catalog({face_model_files::catalog_item("cat-model", catalogued, "https://models.example/m/r.onnx")});
    const fs::path junk = dir_.path() / "junk.onnx";
    zorva_test::write_text(junk, "this is no network");
    // `reason` stays null for the file that cannot be read, because just the start of that message
    // is fixed; what follows comes from the attempt to read it.
    const struct {
        const char* name;
        fs::path file;
        const char* kind;
        const char* reason;  // unsupported only
    } cases[] = {
        {"a catalog model by its digest", catalogued, "known", nullptr},
        {"an unfamiliar recogniser", model_file("recogniser", 2), "draft", nullptr},
        {"an output too narrow", model_file("narrow"), "unsupported",
         "its output size is not a fixed number between 8 and 4096"},
        {"a file the probe cannot read", junk, "unsupported", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unsupported file is an answer and not an error: the command succeeds, and path, size
        // and digest are filled in for each kind. The model and the assumptions are what differ.
        const json r = ok("faces.models.inspect", {{"path", c.file.string()}});
        EXPECT_EQ(r["path"], c.file.string());
        EXPECT_EQ(r["kind"], c.kind);
        EXPECT_EQ(r["fileName"], c.file.filename().string());
        EXPECT_EQ(r["sizeBytes"], fs::file_size(c.file));
        EXPECT_EQ(r["sha256"], sha256_of(c.file));
        EXPECT_EQ(r["alreadyInstalled"], false);
        if (std::string(c.kind) == "unsupported") {
            EXPECT_EQ(r["model"], nullptr);
            EXPECT_EQ(r["assumptions"], json::array());
            if (c.reason) EXPECT_EQ(r["reason"], c.reason);
            else EXPECT_THAT(r["reason"].get<std::string>(), StartsWith("not an ONNX model: "));
            // The remaining checks read fields of `model`, which is null for an unsupported file.
            continue;
        }
        EXPECT_EQ(r["reason"], nullptr);
        EXPECT_EQ(r["model"]["installed"], false);
        EXPECT_EQ(r["model"]["selected"], false);
        EXPECT_EQ(r["model"]["accepted"], nullptr);
        if (std::string(c.kind) == "known") {
            EXPECT_EQ(r["model"]["id"], "cat-model");
            EXPECT_EQ(r["assumptions"], json::array());
        } else {
            EXPECT_THAT(r["model"]["id"].get<std::string>(), StartsWith("custom-"));
            // A draft is described from the file alone, so its answer lists what had to be
            // assumed. A catalog model has a written description and therefore no assumptions.
            EXPECT_EQ(r["assumptions"].size(), 3u);
            EXPECT_EQ(r["model"]["sha256"], sha256_of(c.file));
        }
    }
}

TEST_F(FaceModelCommands, InspectRefusesWhatIsNoModelFileOfAllowedSize) {
    const fs::path empty = dir_.path() / "empty.onnx", over = dir_.path() / "over.onnx";
    zorva_test::write_text(empty, "");
    zorva_test::write_text(over, "");
    // 512 MiB is 512 x 1024 x 1024 = 536870912 bytes, so this file is one byte over, while the
    // test after this one takes the exact limit.
    fs::resize_file(over, 536'870'913);  // sparse: nothing is written
    // The text has to be the path just as it is passed in, because the refusal quotes it back
    // inside the message.
    const std::string missing = (dir_.path() / "missing.onnx").string();
    const std::string folder = dir_.path().string();
    const std::string prefix = "invalid parameters for `faces.models.inspect`: ";
    const struct {
        const char* name;
        json params;
        std::string message;
    } cases[] = {
        {"no path", json::object(), prefix + "missing `path`"},
        {"a path that is no text", {{"path", 5}}, prefix + "missing `path`"},
        {"0 bytes", {{"path", empty.string()}}, prefix + "a model file must be between 1 byte and 512 MiB"},
        {"512 MiB and 1 byte", {{"path", over.string()}}, prefix + "a model file must be between 1 byte and 512 MiB"},
        {"a folder", {{"path", folder}}, prefix + "`" + folder + "` is not a file"},
        {"nothing there", {{"path", missing}}, prefix + "cannot read `" + missing + "`: No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal("faces.models.inspect", c.params), c.message);
    }
    // `inspect` is a reading command: after all these refusals the models folder has still not
    // been created.
    EXPECT_FALSE(fs::exists(models_));
}

TEST_F(FaceModelCommands, InspectTakesAFileOfExactly512MiB) {
    const fs::path largest = dir_.path() / "largest.onnx";
    zorva_test::write_text(largest, "");
    // The limit itself is allowed. The file holds nothing but zeros, so it gets past the size
    // check and is then answered as unsupported; one byte more and the command would refuse it.
    fs::resize_file(largest, 536'870'912);
    const json r = ok("faces.models.inspect", {{"path", largest.string()}});
    EXPECT_EQ(r["sizeBytes"], 536'870'912u);
    EXPECT_EQ(r["kind"], "unsupported");
}

TEST_F(FaceModelCommands, InspectSaysWhenTheSameModelIsInstalled) {
    const fs::path catalogued = model_file("recogniser", 7);
    write_catalog({face_model_files::catalog_item("cat-model", catalogued, "https://models.example/m/r.onnx")});
    // After this the same digest is found both in the catalog and in the models folder: the first
    // makes the file `known`, the second sets `alreadyInstalled`.
    install(catalogued);
    const json r = ok("faces.models.inspect", {{"path", catalogued.string()}});
    EXPECT_EQ(r["kind"], "known");
    EXPECT_EQ(r["alreadyInstalled"], true);
    EXPECT_EQ(r["model"]["installed"], true);
    EXPECT_EQ(r["model"]["selected"], false);
}

// ---- installing ----

TEST_F(FaceModelCommands, NothingIsWrittenUntilTheLicenceIsAccepted) {
    const std::string path = model_file("recogniser", 2).string();
    const std::string licence =
        "invalid parameters for `faces.models.install`: the licence has not been accepted: show the user its "
        "terms and pass `acknowledged: true` once they agree";
    // Nothing but the JSON value true counts as acceptance. A missing key, the text "yes" and the
    // number 1 are refused with the same message.
    for (const json& params : {json{{"path", path}}, json{{"path", path}, {"acknowledged", "yes"}},
                               json{{"path", path}, {"acknowledged", 1}}}) {
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(refusal("faces.models.install", params), licence);
    }
    // Acceptance does not help a file that cannot be used: the refusal repeats the reason that
    // inspect gives for it.
    EXPECT_EQ(refusal("faces.models.install", {{"path", model_file("narrow").string()}, {"acknowledged", true}}),
              "invalid parameters for `faces.models.install`: this model cannot be used yet: its output size is not "
              "a fixed number between 8 and 4096");
    EXPECT_EQ(refusal("faces.models.install", {{"acknowledged", true}}),
              "invalid parameters for `faces.models.install`: missing `path`");
    // Covers all the refusals above, none of which may create the folder.
    EXPECT_FALSE(fs::exists(models_));
}

TEST_F(FaceModelCommands, InstallingWritesTheNetworkDescriptionAndRecordAndChoosesIt) {
    const fs::path file = model_file("recogniser", 2);
    const json r = install(file);
    const std::string id = r["installed"]["id"];
    EXPECT_EQ(r["installed"]["installed"], true);
    EXPECT_EQ(r["installed"]["selected"], true);
    // Without `activate` an install chooses the model and switches recognition on. The answer and
    // the settings file must agree, so both are checked.
    EXPECT_EQ(r["active"], (json{{"embedder", id}, {"enabled", true}}));
    EXPECT_EQ(settings(), (fm::FaceSettings{.enabled = true, .embedder = id}));
    // The network is copied to `model.onnx.part` and renamed when complete, so a file named
    // `model.onnx` is a whole one. The digest shows that the copy is exact, and the next check
    // that no partial file stays.
    EXPECT_EQ(sha256_of(models_ / id / "model.onnx"), sha256_of(file));
    EXPECT_FALSE(fs::exists(models_ / id / "model.onnx.part"));
    ASSERT_EQ(fm::installed_models(models_).size(), 1u);
    EXPECT_EQ(fm::installed_models(models_)[0].manifest.sha256, sha256_of(file));

    // The record's keys in byte order; the self-test as the recogniser reported it.
    const std::string text = zorva_test::read_text(models_ / id / "installed.json");
    const json record = zorva::json::parse_text(text);
    // `at` holds the position of the key before, and each key has to be found at or after it. This
    // looks at the raw text because a parsed object no longer tells in which order its keys were
    // written.
    std::size_t at = 0;
    for (const char* key : {"\"acceptedAt\"", "\"commercial\"", "\"fileName\"", "\"licence\"", "\"selfTest\""}) {
        const auto found = text.find(key);
        EXPECT_TRUE(found != std::string::npos && found >= at) << key;
        at = found;
    }
    EXPECT_EQ(record["commercial"], r["installed"]["licence"]["commercial"]);
    EXPECT_EQ(record["licence"], r["installed"]["licence"]["name"]);
    EXPECT_EQ(record["acceptedAt"], now_);
    EXPECT_EQ(record["fileName"], file.filename().string());
    EXPECT_EQ(record["selfTest"]["ok"], true);
    EXPECT_EQ(record["selfTest"]["dimension"], 32);
    // Each check is a pair of its name and its result. The braces around a text and a bool make an
    // array of two, not an object with one key.
    EXPECT_EQ(record["selfTest"]["checks"].back(), (json{"gives different faces for different pictures", true}));
    EXPECT_EQ(r["installed"]["accepted"], record);
    // Compares the exact text as well, so the indentation of 2 and the way numbers are written are
    // part of what the file promises.
    EXPECT_EQ(zorva_test::read_text(models_ / id / "installed.json"), zorva::json::dump_text(record, 2));
}

TEST_F(FaceModelCommands, InstallingWithoutActivatingLeavesTheChoice) {
    const json first = install(model_file("recogniser", 2), {{"activate", false}});
    EXPECT_EQ(first["installed"]["selected"], false);
    // Nothing was chosen before and nothing is chosen now, so no settings file is made at all.
    EXPECT_FALSE(fs::exists(models_ / "settings.json"));
    const std::string chosen = install(model_file("recogniser", 3))["installed"]["id"];
    // Only a JSON false keeps the choice as it is.
    const json again = install(model_file("recogniser", 4), {{"activate", "no"}});
    EXPECT_EQ(again["installed"]["selected"], true);
    // The choice made by the install before this one stays, and `active` names that model and not
    // the one just installed.
    const json kept = install(model_file("recogniser", 5), {{"activate", false}});
    EXPECT_EQ(kept["installed"]["selected"], false);
    EXPECT_EQ(kept["active"]["embedder"], again["installed"]["id"]);
    // If these two ids were the same, the checks above could not tell that the choice had moved
    // from one model to the other.
    EXPECT_NE(chosen, again["installed"]["id"]);
}

TEST_F(FaceModelCommands, AReinstalledChosenModelKeepsTheChoiceWithANewAcceptance) {
    const fs::path file = model_file("recogniser", 2);
    const std::string id = install(file)["installed"]["id"];
    // Moving the clock between the two installs tells the new acceptance from the old one.
    now_ = "2027-02-02T12:00:00";
    const json r = install(file);
    EXPECT_EQ(r["installed"]["accepted"]["acceptedAt"], "2027-02-02T12:00:00");
    EXPECT_EQ(r["active"], (json{{"embedder", id}, {"enabled", true}}));
    // The same file leads to the same id, so the second install goes into the folder of the first
    // and no second model appears.
    EXPECT_EQ(fm::installed_models(models_).size(), 1u);
}

TEST_F(FaceModelCommands, ADetectorIsInstalledButNeverChosen) {
    const fs::path file = model_file("detector");
    // The inspection is turned into that of a known detector by hand and given to `install_file`
    // directly, so the test does not depend on the file being recognised.
    auto inspection = fm::inspect_file(file.string(), "faces.models.install", std::nullopt, {});
    ASSERT_TRUE(inspection);
    inspection->kind = fm::Inspection::Kind::Known;
    inspection->manifest = face_model_files::detector_manifest();
    const auto r = fm::install_file(s_, {"faces.models.install", file, true, true, false}, *inspection);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["installed"]["role"], "detector");
    // A detector's self-test reports just that it passed, with none of the times, dimension or
    // checks that a recogniser's result has.
    EXPECT_EQ((*r)["installed"]["accepted"]["selfTest"], (json{{"ok", true}}));
    // Installing a detector neither chooses a model nor switches recognition on, so the settings
    // file is not created either.
    EXPECT_EQ((*r)["active"], (json{{"embedder", nullptr}, {"enabled", false}}));
    EXPECT_FALSE(fs::exists(models_ / "settings.json"));
    // The detector is installed by now, so this refusal is about its role and not about a missing
    // model.
    EXPECT_EQ(refusal("faces.models.test", {{"id", "yunet-2023mar"}}),
              "invalid parameters for `faces.models.test`: only recognition models have a self-test");
}

TEST_F(FaceModelCommands, AFailedSelfTestLeavesNothingOfTheNewModel) {
    const fs::path flat = model_file("constant");
    // The id is asked for before the install, because the refusal does not name the folder that
    // has to be gone afterwards.
    const std::string id = draft_id(flat);
    EXPECT_EQ(refusal("faces.models.install", {{"path", flat.string()}, {"acknowledged", true}}),
              std::string("invalid parameters for `faces.models.install`: ") + SELF_TEST_FAILED);
    // The self-test decides before anything is chosen: a model that fails leaves neither its
    // folder nor a settings file behind.
    EXPECT_FALSE(fs::exists(models_ / id));
    EXPECT_FALSE(fs::exists(models_ / "settings.json"));
}

TEST_F(FaceModelCommands, ACopyThatDiffersFromTheInspectedFileIsRefused) {
    const fs::path file = model_file("recogniser", 2);
    auto inspection = fm::inspect_file(file.string(), "faces.models.install", std::nullopt, {});
    ASSERT_TRUE(inspection);
    // Stands for a file that changed between the inspection and the copy: the digest of the copy
    // can no longer equal the one noted here.
    inspection->sha256 = std::string(64, '0');
    const auto r = fm::install_file(s_, {"faces.models.install", file, true, true, false}, *inspection);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the copy does not match the original (the file changed while copying?)");
    const fs::path folder = models_ / inspection->manifest.id;
    // The folder itself remains but holds no network, partial copy or description, so it is not
    // taken for an installed model. The original is left where it was.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::exists(file));
}

// The inspection of `file` as if it were another network of the installed model `id`.
fm::Inspection under_id(const fs::path& file, const std::string& id) {
    auto inspection = fm::inspect_file(file.string(), "faces.models.install", std::nullopt, {});
    EXPECT_TRUE(inspection);
    if (!inspection) return {};
    // Only the id is exchanged. The description keeps the digest of `file`, which is how the tests
    // below tell whose description is listed.
    inspection->manifest.id = id;
    return *inspection;
}

// Renames onto a file of that name fail with `error`.
void fail_renames_to(zorva::engine::FileCalls& calls, const std::string& name, int error) {
    // The old function is copied into the lambda before the member is replaced, so renames to
    // other names still reach the real call. Reading it through `calls` at the time of the rename
    // would make the lambda call itself without end. A failure is reported like the system call
    // does, with -1 and `errno`.
    calls.rename_over = [system = calls.rename_over, name, error](const fs::path& from, const fs::path& to) {
        if (to.filename() == name) {
            errno = error;
            return -1;
        }
        return system(from, to);
    };
}

TEST_F(FaceModelCommands, ANewNetworkIsNeverListedUnderTheOldDescription) {
    // The network is put in place before its description is written, so a failure between the two
    // leaves a pair that does not belong together. Such a folder must not be listed, or the new
    // network would be run with the sizes and settings of the old one.
    const std::string id = install(model_file("recogniser", 2))["installed"]["id"];
    // Another network under the same id, whose description cannot be written.
    const fs::path other = model_file("recogniser", 3);
    const auto inspection = under_id(other, id);
    // Keeps the working calls, so that the second half of the test can install without the
    // failure.
    const auto system_calls = s_.file_calls;
    fail_renames_to(s_.file_calls, "face-model.json", ENOSPC);
    const auto r = fm::install_file(s_, {"faces.models.install", other, true, true, false}, inspection);
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message(), StartsWith("could not write " + (models_ / id / "face-model.json").string() + ": "));
    // The new network is in place and the folder is not listed until a description names it.
    EXPECT_EQ(sha256_of(models_ / id / "model.onnx"), sha256_of(other));
    EXPECT_TRUE(fm::installed_models(models_).empty());

    s_.file_calls = system_calls;
    // The same install repeated repairs the folder: the network is copied again and this time gets
    // its description.
    ASSERT_TRUE(fm::install_file(s_, {"faces.models.install", other, true, true, false}, inspection));
    const auto listed = fm::installed_models(models_);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].manifest.sha256, sha256_of(other));
}

TEST_F(FaceModelCommands, AFailedRenameKeepsTheOldModelListed) {
    const std::string id = install(model_file("recogniser", 2))["installed"]["id"];
    // Here the rename of the network fails, a step earlier than in the test before. The old
    // network and the old description are both still in place, so the old model stays listed and
    // usable.
    fail_renames_to(s_.file_calls, "model.onnx", EIO);
    const auto r = fm::install_file(s_, {"faces.models.install", model_file("recogniser", 3), true, true, false},
                                    under_id(model_file("recogniser", 3), id));
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().message(), StartsWith("could not finish the copy: "));
    // The finished but unplaced copy is removed, so a failed install leaves no large file behind.
    EXPECT_FALSE(fs::exists(models_ / id / "model.onnx.part"));
    const auto listed = fm::installed_models(models_);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].manifest.sha256, sha256_of(model_file("recogniser", 2)));
    EXPECT_EQ(sha256_of(models_ / id / "model.onnx"), sha256_of(model_file("recogniser", 2)));
}

// ---- the self-test ----

TEST_F(FaceModelCommands, TheDetectorSelfTestChecksItsSizeInputAndDecoder) {
    const fs::path file = model_file("detector");
    const fs::path padded = dir_.path() / "padded.onnx";
    fs::copy_file(file, padded);
    // 8 MiB is 8 x 1024 x 1024 = 8388608 bytes, so one byte more is over the limit. The front of
    // the file is still the working detector, which leaves the size as the reason to refuse it.
    fs::resize_file(padded, 8'388'609);
    auto small = face_model_files::detector_manifest();
    // The same network file with another input size in its description: the self-test checks what
    // the description claims, not just whether the network loads.
    small.input.width = small.input.height = 32;
    auto undecoded = face_model_files::detector_manifest();
    // An empty output description names no decoder. It ends in the same message as a wrong input
    // size, so a caller cannot tell the two apart by the text.
    undecoded.output = zorva::faces::manifest::DetectorOutput{};
    const struct {
        const char* name;
        fs::path file;
        zorva::faces::manifest::ModelManifest manifest;
        std::optional<std::string> failure;
    } cases[] = {
        {"the detector it describes", file, face_model_files::detector_manifest(), std::nullopt},
        {"another input size", file, small, "unsupported detector input or output decoder"},
        {"no decoder", file, undecoded, "unsupported detector input or output decoder"},
        {"over 8 MiB", padded, face_model_files::detector_manifest(), "the detector cannot be read within its 8 MiB limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = fm::self_test(c.file, c.manifest);
        if (!c.failure) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, (json{{"ok", true}}));
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, *c.failure);
        }
    }
    // Installing the oversized file stops at its self-test.
    auto inspection = fm::inspect_file(padded.string(), "faces.models.install", std::nullopt, {});
    ASSERT_TRUE(inspection);
    // Inspect allows files up to 512 MiB, so the padded file gets past it, and the detector's
    // lower limit is first met in the self-test. The refusal then carries the command's prefix,
    // which the bare self-test message above does not have.
    inspection->kind = fm::Inspection::Kind::Known;
    inspection->manifest = face_model_files::detector_manifest();
    const auto r = fm::install_file(s_, {"faces.models.install", padded, true, true, false}, *inspection);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "invalid parameters for `faces.models.install`: the detector cannot be read within its 8 MiB limit");
}

TEST_F(FaceModelCommands, TestingAnInstalledRecogniserRenewsItsRecord) {
    const std::string id = install(model_file("recogniser", 2))["installed"]["id"];
    const fs::path record_file = models_ / id / "installed.json";
    json record = zorva::json::parse_text(zorva_test::read_text(record_file));
    // A value that no self-test writes. Comparing the whole file afterwards shows that the test
    // replaced this one field and kept the others, the time of acceptance among them.
    record["selfTest"] = "stale";
    zorva_test::write_text(record_file, record.dump());

    const json passed = ok("faces.models.test", {{"id", id}});
    EXPECT_EQ(passed["id"], id);
    EXPECT_EQ(passed["ok"], true);
    EXPECT_EQ(passed["result"]["ok"], true);
    record["selfTest"] = passed["result"];
    EXPECT_EQ(zorva_test::read_text(record_file), zorva::json::dump_text(record, 2));

    // A network that now gives every picture the same face.
    fs::copy_file(model_file("constant"), models_ / id / "model.onnx", fs::copy_options::overwrite_existing);
    // A failed self-test is still a successful command: `ok` inside the answer is false and
    // `result` is a text instead of an object. The record stores the same text as an object with
    // `error` and `ok`.
    const json failed = ok("faces.models.test", {{"id", id}});
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["result"], SELF_TEST_FAILED);
    record["selfTest"] = {{"error", SELF_TEST_FAILED}, {"ok", false}};
    EXPECT_EQ(zorva_test::read_text(record_file), zorva::json::dump_text(record, 2));

    // Without a record the test runs and makes none up.
    fs::remove(record_file);
    // Without `installed.json` there is no acceptance to keep. Writing one here would create a
    // record of a licence that nobody accepted.
    EXPECT_EQ(ok("faces.models.test", {{"id", id}})["ok"], false);
    EXPECT_FALSE(fs::exists(record_file));

    EXPECT_EQ(refusal("faces.models.test", {{"id", "nobody"}}),
              "invalid parameters for `faces.models.test`: that model is not installed");
    EXPECT_EQ(refusal("faces.models.test"), "invalid parameters for `faces.models.test`: missing `id`");
}

// ---- removing, choosing, switching on ----

TEST_F(FaceModelCommands, RemovingTheChosenRecogniserPassesTheChoiceOn) {
    const struct {
        const char* name;
        std::vector<std::string> installed;
        std::string removed;
        std::optional<std::string> next;
        bool enabled;
    } cases[] = {
        {"to the first other recogniser", {"a", "b", "c"}, "b", "a", true},
        {"to none, switching recognition off", {"b"}, "b", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so each starts without it. Otherwise `a` and `c` from the
        // first case would still be there to take over in the second.
        fs::remove_all(models_);
        for (const auto& id : c.installed) put_recogniser(id);
        choose(c.removed);
        const json r = ok("faces.models.remove", {{"id", c.removed}});
        EXPECT_EQ(r["removed"], c.removed);
        EXPECT_EQ(r["embedder"], c.next ? json(*c.next) : json(nullptr));
        EXPECT_FALSE(fs::exists(models_ / c.removed));
        // With `a`, `b` and `c` installed and `b` removed, the choice goes to `a`, the first that
        // is left, and recognition stays on. With nobody left the choice is empty and recognition
        // is switched off, since it would have no model to run.
        EXPECT_EQ(settings(), (fm::FaceSettings{.enabled = c.enabled, .embedder = c.next}));
    }
}

TEST_F(FaceModelCommands, RemovingAnotherModelLeavesTheSettingsFileAlone) {
    put_recogniser("a");
    put_recogniser("b");
    choose("a");
    const std::string before = zorva_test::read_text(models_ / "settings.json");
    fs::remove(models_ / "settings.json");
    // The added line end means nothing to a JSON reader but would be lost if the settings were
    // written again, so finding it afterwards proves that the file was not touched.
    zorva_test::write_text(models_ / "settings.json", before + "\n");
    const json r = ok("faces.models.remove", {{"id", "b"}});
    EXPECT_EQ(r, (json{{"removed", "b"}, {"embedder", "a"}}));
    EXPECT_EQ(zorva_test::read_text(models_ / "settings.json"), before + "\n");
}

TEST_F(FaceModelCommands, RemoveRefusesWhatIsNoInstalledModelAndTakesALinkAsALink) {
    const std::string prefix = "invalid parameters for `faces.models.remove`: ";
    // Installed so that `X`, which differs only in case, and `../x`, which leaves the folder, have
    // a real neighbour. Both are refused for their form, before it matters whether such a model
    // exists.
    put_recogniser("x");
    // A folder alone is no model: without a description it is refused like one that does not
    // exist, and it is not deleted.
    fs::create_directories(models_ / "no-description");
    const struct {
        json params;
        std::string message;
    } cases[] = {
        {json::object(), prefix + "missing `id`"},
        {{{"id", "../x"}}, prefix + "not a model id"},
        {{{"id", "X"}}, prefix + "not a model id"},
        {{{"id", "no-description"}}, prefix + "that model is not installed"},
        {{{"id", "absent"}}, prefix + "that model is not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(refusal("faces.models.remove", c.params), c.message);
    }
    EXPECT_TRUE(fs::exists(models_ / "x" / "model.onnx"));

    // A model folder that is a link to a folder elsewhere: the link goes, the folder stays.
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    zorva_test::write_text(elsewhere / "face-model.json",
                           zorva::json::to_pretty_text(face_model_files::recogniser_manifest("linked")));
    zorva_test::write_text(elsewhere / "model.onnx", "network");
    // Following the link while deleting would empty a folder outside the models folder, so the
    // removal has to take away just the link.
    fs::create_directory_symlink(elsewhere, models_ / "linked");
    EXPECT_EQ(ok("faces.models.remove", {{"id", "linked"}})["removed"], "linked");
    // `symlink_status` looks at the link itself. A plain `exists` follows it and would also answer
    // false for a link that is still there but leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(models_ / "linked")));
    EXPECT_TRUE(fs::exists(elsewhere / "face-model.json"));
    EXPECT_TRUE(fs::exists(elsewhere / "model.onnx"));
}

TEST_F(FaceModelCommands, SelectChoosesAnInstalledRecogniserOrNone) {
    put_recogniser("a");
    const fs::path detector = models_ / "yunet-2023mar";
    // A complete detector, installed but not a recogniser. Choosing it gets the same refusal as an
    // id that is not there at all.
    fs::create_directories(detector);
    zorva_test::write_text(detector / "face-model.json", zorva::json::to_pretty_text(face_model_files::detector_manifest()));
    zorva_test::write_text(detector / "model.onnx", "network");
    const std::string prefix = "invalid parameters for `faces.models.select`: ";
    EXPECT_EQ(refusal("faces.models.select", {{"id", 5}}), prefix + "`id` must be a model id or null");
    EXPECT_EQ(refusal("faces.models.select", {{"id", "b"}}), prefix + "that recognition model is not installed");
    EXPECT_EQ(refusal("faces.models.select", {{"id", "yunet-2023mar"}}), prefix + "that recognition model is not installed");

    // Choosing leaves the switch as it was: off stays off here, and further down, where the choice
    // is cleared, on stays on. Install differs, as it also switches recognition on.
    choose("a", false);
    EXPECT_EQ(ok("faces.models.select", {{"id", "a"}}), (json{{"embedder", "a"}}));
    EXPECT_EQ(settings(), (fm::FaceSettings{.enabled = false, .embedder = "a"}));
    choose("a", true);
    // A null id and a missing one both clear the choice, while another type such as the number 5
    // is refused above.
    for (const json& params : {json{{"id", nullptr}}, json::object()}) {
        EXPECT_EQ(ok("faces.models.select", params), (json{{"embedder", nullptr}}));
        EXPECT_EQ(settings(), (fm::FaceSettings{.enabled = true}));
    }
}

TEST_F(FaceModelCommands, EnableTogglesAndNeedsAnInstalledRecogniserToSwitchOn) {
    const std::string refused =
        "invalid parameters for `faces.enable`: choose a recognition model first (Settings \u25b8 Faces \u25b8 Use)";
    // With the switch off, a call without parameters means switching on, so it needs a recogniser
    // just as `enabled: true` does. A chosen model that is not installed, set up below, does not
    // count.
    EXPECT_EQ(refusal("faces.enable"), refused);
    EXPECT_EQ(refusal("faces.enable", {{"enabled", true}}), refused);
    choose("gone", false);
    EXPECT_EQ(refusal("faces.enable", {{"enabled", true}}), refused);
    // Switching off is always allowed.
    EXPECT_EQ(ok("faces.enable", {{"enabled", false}}), (json{{"enabled", false}}));

    put_recogniser("a");
    choose("a", false);
    // The steps build on each other, starting from off: no parameter toggles to on, a text toggles
    // to off, true switches on and repeated leaves it on, and null toggles to off again. Changing
    // their order changes the expected values.
    const struct {
        json params;
        bool enabled;
    } steps[] = {
        {json::object(), true},
        {{{"enabled", "true"}}, false},  // a text is no switch: it toggles
        {{{"enabled", true}}, true},
        {{{"enabled", true}}, true},
        {{{"enabled", nullptr}}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.params.dump());
        // Set before each step, so that finding it empty afterwards is the work of this command
        // and not left over from the step before.
        s_.faces.settings_checked_at = std::chrono::steady_clock::now();
        EXPECT_EQ(ok("faces.enable", step.params), (json{{"enabled", step.enabled}}));
        EXPECT_EQ(settings().enabled, step.enabled);
        // The pump and the face views read the new switch at their next run.
        EXPECT_FALSE(s_.faces.settings_checked_at);
    }
}

TEST_F(FaceModelCommands, CommandsThatNeedTheFolderSaySoWithoutOne) {
    s_.face_models_dir.reset();
    // The parameters are otherwise complete, for the install even a usable file with the licence
    // accepted, so the missing folder is what each refusal names. The list is not here because it
    // answers without a folder.
    const struct {
        const char* id;
        json params;
    } cases[] = {
        {"faces.models.remove", {{"id", "a"}}},
        {"faces.models.select", {{"id", "a"}}},
        {"faces.enable", json::object()},
        {"faces.models.test", {{"id", "a"}}},
        {"faces.models.download", {{"id", "a"}}},
        {"faces.models.install", {{"path", model_file("recogniser", 2).string()}, {"acknowledged", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(refusal(c.id, c.params), std::string("invalid parameters for `") + c.id + "`: " + std::string(fm::NO_FOLDER));
    }
}

// ---- the table ----

TEST(FaceModelTable, TheTenEntriesInOrderWithTheirTitlesAndUsage) {
    // The usage texts are what a caller reads to learn a command's parameters, so they are
    // compared whole. A command that gains or loses a parameter has to change its entry here too.
    const struct {
        const char* id;
        const char* label;
        std::string usage;
    } wants[] = {
        {"faces.models.list", "Face Models",
         "{} \u2192 {dir, enabled, embedder, runtime, models: [{id, name, role, licence{name, commercial, url, notice}, "
         "provenance, source, sizeBytes, known, installed, selected}]}"},
        {"faces.models.inspect", "Inspect Face Model File",
         "{path} \u2192 what a .onnx file is: {kind: known | draft | unsupported, model, assumptions, reason, "
         "alreadyInstalled}; installs nothing"},
        {"faces.models.install", "Install Face Model",
         "{path, acknowledged: true, activate?: true} \u2192 {installed, active: {embedder, enabled}} \u2014 copy a .onnx "
         "face recognition model into the models folder. `acknowledged` must be true: the user has been shown its "
         "licence (see inspect) and accepted it. Unless `activate` is false the model becomes the one in use and "
         "recognition is switched on; an earlier model stays installed"},
        {"faces.models.download", "Download Face Model",
         std::string("{id, acknowledged: true} \u2192 {started, from} \u2014 fetch a recognition model Kelvara Zorva has "
                     "a pinned address for (see `downloadHost` in the list), in the background over") +
             " https (zorva-fetch). `acknowledged` must be true: the user has been shown the model's terms and "
             "accepted them. It is checked against its size and SHA-256, then installed, chosen and switched on by "
             "itself; `faces.models.downloads` shows how far it is"},
        {"faces.models.downloads", "Face Model Downloads",
         "{} \u2192 {running, downloads: [{id, state: running | done | installed | failed | cancelled, bytes, total, "
         "error, from}]} \u2014 also installs any download that has arrived; `installed` stays listed until "
         "`faces.models.downloadCancel` clears it"},
        {"faces.models.downloadCancel", "Cancel Face Model Download",
         "{id} \u2192 {discarded} \u2014 stop a download, or delete a finished one that was not installed"},
        {"faces.models.test", "Test Face Model",
         "{id} \u2192 {ok, result: {loadMs, embedMs, dimension, checks}} \u2014 load an installed recognition model and "
         "check it gives sensible faces; needs the recognition runtime"},
        {"faces.models.remove", "Remove Face Model", "{id} \u2014 delete an installed model"},
        {"faces.models.select", "Choose Face Recognition Model", "{id: installed recogniser | null}"},
        {"faces.enable", "Face Recognition On/Off", "{enabled?: bool} (toggles when omitted)"},
    };
    const auto specs = fm::specs();
    // Must be an ASSERT: the loop uses the index of `specs` for `wants` as well and would read
    // past its end if there were more specs than entries.
    ASSERT_EQ(specs.size(), std::size(wants));
    zorva::engine::Session s;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const auto& spec = specs[i];
        SCOPED_TRACE(wants[i].id);
        EXPECT_EQ(spec.id, wants[i].id);
        EXPECT_EQ(spec.label, wants[i].label);
        EXPECT_EQ(spec.params, wants[i].usage);
        EXPECT_FALSE(spec.shortcut);
        EXPECT_TRUE(spec.menu.empty());
        // The commands are never greyed out; what is missing, such as a folder or a chosen model,
        // is told by the refusal when they run.
        EXPECT_EQ(spec.enabled, zorva::engine::cmd::always);
        EXPECT_NE(spec.run, nullptr);
        EXPECT_FALSE(spec.record);
        EXPECT_FALSE(spec.by_ids);
        // The engine's table holds the same entry.
        const auto& table = zorva::engine::cmd::command_specs();
        // Looks the id up in the engine's own table and then compares the function, so a different
        // handler registered under the same id is noticed as well as a missing one.
        const auto found = std::ranges::find(table, spec.id, &zorva::engine::cmd::CommandSpec::id);
        ASSERT_NE(found, table.end());
        EXPECT_EQ(found->run, spec.run);
    }
    // A key a command does not take is refused before it runs.
    EXPECT_EQ(s.execute("faces.enable", {{"on", true}}).error().message(),
              "invalid parameters for `faces.enable`: unknown parameter `on` for faces.enable");
}

}  // namespace
}  // namespace face_model_commands_tests
