// The denoise model commands through the session: the table, listing, inspecting, choosing,
// removing and testing models, the install from a file in the foreground and on its thread,
// and the model downloads taken in one at a time.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "python_ref.h"
#include "shared_tools.h"
#include "zorva/denoise_core/archive/hash.h"
#include "zorva/denoise_core/manifest/manifest.h"
#include "zorva/engine/cmd/denoise/models.h"
#include "zorva/engine/denoise/make.h"
#include "zorva/engine/denoise/work.h"
#include "zorva/engine/session.h"

using zorva::engine::DenoiseWork;

namespace denoise_models {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
namespace known = zorva::denoise_core::known;
namespace dm = zorva::engine::cmd::denoise;
using nlohmann::json;
using zorva::base::ErrorCause;
using zorva::base::ErrorKind;
using zorva::engine::EngineError;
using zorva::engine::Session;

// The macro is a plain string, so wrapping it in a path first is what lets the slash operator join
// the parts. The files under it are committed, so tests that alter a file copy it to a temporary
// folder first.
const fs::path DATA = fs::path(ZORVA_TEST_DIR) / "data" / "denoise";
// Both texts are compared for exact equality with the engine's refusals, so a change of wording
// there has to be made here too.
constexpr const char* NO_DIR = "this build has nowhere to keep denoise models (the desktop app does)";
constexpr const char* ALREADY = "that model is already installed; remove it before installing a replacement";

void put(const fs::path& path, const std::string& bytes) {
    // An output stream does not create missing folders, so the parents are made first. The stream
    // is a temporary that closes at the end of its statement, which puts the bytes on disk before
    // a command looks for them. An existing file is replaced.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string slurp(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // fails without throwing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Taking the value throws if the file cannot be hashed, which ends the test there and keeps a
// failed hash out of any comparison.
std::string sha256(const fs::path& path) { return zorva::denoise_core::hash::sha256_file(path).value(); }

// The extra text is spliced in raw between two members, so it must be whole members ending in a
// comma, such as "tile": 64, and so on. Left empty, the JSON is still well formed.
std::string description(const std::string& id, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "name": "Model )" + id + R"(", "version": "1", "provenance": "made by hand",)" +
           extra + R"( "licence": {"name": "MIT", "commercial": "yes", "notice": "Use freely"},)" +
           R"( "domain": "bayerToRgb", "tile": 64, "overlap": 16, "gain": {"kind": "none"}})";
}

// A model folder as an install leaves it, with an acceptance record when given one.
void installed(const fs::path& models, const std::string& id, const std::optional<json>& record = json::object()) {
    put(models / id / "denoise-model.json", description(id));
    put(models / id / "model.onnx", "net " + id);
    // Three states matter to the tests: no record file at all for nullopt, "{}" for the default,
    // and whatever JSON was passed, even an array.
    if (record) put(models / id / "installed.json", record->dump());
}

// Every file below the folder with its size and digest, and every folder.
std::map<std::string, std::string> listing(const fs::path& root) {
    // The map sorts by relative path, so two listings compare equal whatever order the directory
    // iterator delivers the entries in.
    std::map<std::string, std::string> out;
    std::error_code ec;
    // A missing root gives an empty map, the same as an empty folder. Tests that care about the
    // difference ask whether the folder exists.
    if (!fs::exists(root, ec)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Folders get an entry of their own so that an empty one left behind still shows up as a
        // difference. A file holding "kept" is listed as "4 " and its digest, so a change of
        // content at the same length is noticed too.
        out[name] = entry.is_directory() ? "folder"
                                         : std::to_string(entry.file_size()) + " " + sha256(entry.path());
    }
    return out;
}

// A model that answers its self-test as told.
class FakeModel final : public dn::Model {
public:
    explicit FakeModel(std::expected<json, ErrorCause> result) : result_(std::move(result)) {}
    // No tile runner is supplied, so this model can stand in for loading and self-testing but not
    // for denoising a picture.
    std::pair<std::shared_ptr<const zorva::denoise_core::run::TileRunner>, std::uint32_t> runner(dn::RunOn,
                                                                                                  std::uint32_t) const override {
        return {nullptr, 1};
    }
    std::expected<json, ErrorCause> self_test(dn::RunOn run_on) const override {
        // A stored error is handed back as it is. A stored success is used only as a sign: the
        // answer is built from the argument, so a test can see which device setting reached the
        // model.
        if (!result_) return result_;
        return json{{"ok", true}, {"runOn", std::string(dn::run_on_text(run_on))}};
    }
    std::uint64_t bytes_per_tile() const override { return 0; }
    json device(dn::RunOn) const override { return json::object(); }

private:
    std::expected<json, ErrorCause> result_;
};

// The default is a JSON null held as a value, which counts as a success. The loader looks at
// neither the path nor the manifest, so placeholder files such as "net alpha" load, and each call
// makes a fresh model.
dn::Loader fake_loader(std::expected<json, ErrorCause> result = json{}) {
    return [result](const fs::path&, const dn::DenoiserManifest&) -> std::expected<std::shared_ptr<dn::Model>, ErrorCause> {
        return std::make_shared<FakeModel>(result);
    };
}

class DenoiseModels : public ::testing::Test {
protected:
    DenoiseModels() {
        // A fixed clock makes the acceptance time in the install record predictable. The folder is
        // set afterwards because this assignment replaces the whole session, its denoise settings
        // included.
        session = Session().with_clock([] { return std::string("2026-12-31T23:59:58"); });
        // Only the path is set and the folder is not created, which lets a test tell whether a
        // refused command wrote anything at all.
        session.denoise.models_dir = models;
    }

    zorva::engine::cmd::Outcome run(std::string_view id, json params = json::object()) {
        return session.execute(id, std::move(params));
    }
    json ok(std::string_view id, json params = json::object()) {
        auto answer = run(id, std::move(params));
        // A refusal counts as a non-fatal failure and yields JSON null, so the test carries on and
        // reports its later expectations as well.
        if (!answer) {
            ADD_FAILURE() << id << ": " << answer.error().message();
            return nullptr;
        }
        return *answer;
    }
    // The refusal's message, or the error's text for any other error.
    std::string refusal(std::string_view id, json params = json::object()) {
        // The three outcomes stay distinguishable in the text: a success starts with "answered ",
        // a bad-parameters error is its bare message, and any other error starts with "plain: ".
        // Comparing with a bare message therefore checks the kind of error as well as its words.
        auto answer = run(id, std::move(params));
        if (answer) return "answered " + answer->dump();
        if (const auto* bad = answer.error().get_if<EngineError::BadParams>()) return bad->message;
        return "plain: " + answer.error().message();
    }
    void use_loader(dn::Loader loader) { session.denoise.loader = std::make_shared<const dn::Loader>(std::move(loader)); }
    // Takes the background install in once its thread has sent; the thread runs on its own.
    json settle() {
        // The limit turns a thread that hangs into a failed expectation after a minute. The steady
        // clock is used because changes to the system time do not move it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (session.denoise.install && std::chrono::steady_clock::now() < limit) {
            // The thread's result is taken in by this call, on the test's own thread, so waiting
            // alone would not end the loop. One call may also start the next queued install, and
            // the loop then drains that one too.
            dm::finish_downloads(session);
            if (session.denoise.install) std::this_thread::yield();
        }
        EXPECT_FALSE(session.denoise.install) << "the install thread never answered";
        return ok("denoise.models.downloads");
    }
    std::string settings_text() { return slurp(models / "settings.json"); }

    // The order of these three matters: the models path is built from the temporary folder, and
    // the session, declared last, is destroyed first, while the folder object still exists.
    zorva_test::TempDir dir;
    fs::path models = dir.path() / "models";
    Session session;
};

TEST_F(DenoiseModels, TheTableHoldsTheSixteenCommandsInOrder) {
    // Ids, titles and parameter texts as the table is documented, and which one is journaled.
    const json golden = json::parse(slurp(DATA / "commands.json"));
    const auto table = dm::specs();
    // This has to be fatal, since the loop below indexes the golden rows by the table's positions.
    // A new command needs a row in commands.json at the same place.
    ASSERT_EQ(table.size(), golden.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const json& row = golden[i];
        SCOPED_TRACE(row["id"].get<std::string>());
        EXPECT_EQ(table[i].id, row["id"].get<std::string>());
        EXPECT_EQ(table[i].label, row["label"].get<std::string>());
        EXPECT_EQ(table[i].params, row["params"].get<std::string>());
        EXPECT_EQ(table[i].record, row["journaled"].get<bool>());
        // None of these commands offers a menu entry or a shortcut, or works on ids, and all are
        // enabled unconditionally. Each must still have a handler to run.
        EXPECT_TRUE(table[i].run);
        EXPECT_FALSE(table[i].by_ids);
        EXPECT_FALSE(table[i].shortcut);
        EXPECT_TRUE(table[i].menu.empty());
        EXPECT_EQ(table[i].enabled, &zorva::engine::cmd::always);
    }
    // This counts the commands of the whole engine, so adding or removing one in any other area
    // changes the number too.
    EXPECT_EQ(zorva::engine::cmd::command_specs().size(), 368U);
}

TEST_F(DenoiseModels, WithoutAModelsFolderEveryModelCommandSaysSo) {
    session.denoise.models_dir.reset();
    // The picked network and its description are both present, so the absent models folder is the
    // reason left for a refusal.
    put(dir.path() / "pick" / "a.onnx", "net");
    put(dir.path() / "pick" / "denoise-model.json", description("a"));
    const std::string pick = (dir.path() / "pick" / "a.onnx").string();
    const struct {
        const char* id;
        json params;
    } cases[] = {
        {"denoise.models.inspect", {{"path", pick}}},
        {"denoise.models.install", {{"path", pick}, {"acknowledged", true}}},
        {"denoise.models.install", {{"path", pick}, {"acknowledged", true}, {"background", true}}},
        {"denoise.models.download", {{"id", "a"}}},
        {"denoise.models.test", {{"id", "a"}}},
        {"denoise.models.remove", {{"id", "a"}}},
        {"denoise.models.select", {{"id", "a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + c.params.dump());
        EXPECT_EQ(refusal(c.id, c.params), NO_DIR);
    }
    // Listing still answers without a folder: the paths are null, the model list is empty and the
    // settings show their defaults, such as a 20 GB cache.
    const json list = ok("denoise.models.list");
    EXPECT_EQ(list, (json{{"dir", nullptr}, {"productsDir", nullptr}, {"model", nullptr}, {"runtime", true},
                          {"auto", true}, {"cacheGb", 20}, {"threads", nullptr}, {"runOn", "auto"},
                          {"models", json::array()}}));
}

TEST_F(DenoiseModels, TheListShowsTheSettingsAndEachModelsRow) {
    installed(models, "alpha", json{{"acceptedAt", "then"}});
    installed(models, "beta", std::nullopt);
    // The cache size is held between 1 and 10000, so 0 becomes 1 and 20000 becomes 10000, and a
    // missing one becomes 20. The run-on word is case sensitive: "GPU" is not recognised, so the
    // older `gpu` flag decides and false gives "cpu". "CPU" with no flag gives "auto", while a
    // valid "gpu" wins over a false flag.
    const struct {
        const char* settings;
        json cache_gb;
        const char* run_on;
    } cases[] = {
        {R"({"model": "beta", "cacheGb": 0, "runOn": "GPU", "gpu": false})", 1, "cpu"},
        {R"({"model": "beta", "cacheGb": 20000, "runOn": "CPU"})", 10000, "auto"},
        {R"({"model": "beta", "runOn": "gpu", "gpu": false, "threads": 3})", 20, "gpu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The file is rewritten behind the session's back on each round, so the expectations hold
        // only if listing reads the settings afresh.
        put(models / "settings.json", c.settings);
        const json list = ok("denoise.models.list");
        EXPECT_EQ(list["dir"], models.string());
        EXPECT_EQ(list["model"], "beta");
        EXPECT_EQ(list["cacheGb"], c.cache_gb);
        EXPECT_EQ(list["runOn"], c.run_on);
        // Two rows are expected although settings.json lies in the same folder: only model folders
        // become rows. They come in id order, which the fixed indexes below depend on.
        ASSERT_EQ(list["models"].size(), 2U);
        EXPECT_EQ(list["models"][0],
                  (json{{"id", "alpha"}, {"name", "Model alpha"}, {"version", "1"},
                        {"licence", {{"name", "MIT"}, {"commercial", "yes"}, {"url", nullptr}, {"notice", "Use freely"}}},
                        {"provenance", "made by hand"}, {"source", nullptr}, {"sizeBytes", nullptr}, {"sha256", nullptr},
                        {"tile", 64}, {"known", false}, {"downloadHost", nullptr}, {"installed", true},
                        {"selected", false}, {"accepted", {{"acceptedAt", "then"}}}}));
        EXPECT_EQ(list["models"][1]["selected"], true);
        // A model without an acceptance record is still listed as a row, with null where the
        // record would be.
        EXPECT_EQ(list["models"][1]["accepted"], nullptr);
    }
    EXPECT_EQ(ok("denoise.models.list")["threads"], 3);
}

TEST_F(DenoiseModels, InspectShowsTheTermsBesideTheFileOrSaysWhatIsWrong) {
    const fs::path pick = dir.path() / "pick";
    // The upper-case extension must be accepted, while the .bak copy, which has .onnx only in the
    // middle of its name, must be refused even with a good description beside it.
    put(pick / "good" / "Net.ONNX", "12345");
    put(pick / "good" / "denoise-model.json", description("alpha"));
    put(pick / "good" / "Net.onnx.bak", "12345");
    put(pick / "other" / "net.onnx", "1");
    put(pick / "other" / "model.json", "{}");
    put(pick / "none" / "net.onnx", "1");
    put(pick / "large" / "net.onnx", "1");
    // 65537 bytes is one more than 64 KiB, so this is refused for its size. The message is the one
    // about reading and size, not a parse error.
    put(pick / "large" / "denoise-model.json", std::string(65537, ' '));
    put(pick / "broken" / "net.onnx", "1");
    put(pick / "broken" / "denoise-model.json", R"({"id": "x"})");
    // The parser's own message is taken as the expected text, so this test fixes the words around
    // it and leaves the parser free to change its wording.
    const std::string manifest_error =
        zorva::denoise_core::manifest::parse(R"({"id": "x"})").error().message();
    const struct {
        json params;
        std::string message;
    } refusals[] = {
        {json::object(), "missing `path`"},
        {{{"path", 5}}, "missing `path`"},
        {{{"path", (pick / "good" / "Net.onnx.bak").string()}}, "choose an .onnx file with denoise-model.json beside it"},
        {{{"path", (pick / "other" / "net.onnx").string()}},
         "No denoise-model.json beside this .onnx file. The model.json there is another app's description, which "
         "Kelvara Zorva does not read: it needs its own denoise-model.json (see docs/denoise.md)"},
        {{{"path", (pick / "none" / "net.onnx").string()}},
         "No denoise-model.json beside this .onnx file: Kelvara Zorva needs one that says how to use the model (see "
         "docs/denoise.md)"},
        {{{"path", (pick / "large" / "net.onnx").string()}}, "denoise-model.json could not be read or is too large"},
        {{{"path", (pick / "broken" / "net.onnx").string()}}, "denoise-model.json: " + manifest_error + " (see docs/denoise.md)"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(refusal("denoise.models.inspect", c.params), c.message);
    }
    const std::string good = (pick / "good" / "Net.ONNX").string();
    json answer = ok("denoise.models.inspect", {{"path", good}});
    EXPECT_EQ(answer["kind"], "model");
    EXPECT_EQ(answer["domain"], "denoise");
    EXPECT_EQ(answer["path"], good);
    EXPECT_EQ(answer["fileName"], "Net.ONNX");
    EXPECT_EQ(answer["model"]["id"], "alpha");
    EXPECT_EQ(answer["sizeBytes"], 5);
    EXPECT_EQ(answer["alreadyInstalled"], false);
    // Installed is decided by the id in the description, not by the network's bytes: the installed
    // file holds "net alpha" and the picked one "12345".
    installed(models, "alpha");
    fs::remove(pick / "good" / "Net.ONNX");  // the network file itself need not exist
    answer = ok("denoise.models.inspect", {{"path", good}});
    EXPECT_EQ(answer["sizeBytes"], nullptr);
    EXPECT_EQ(answer["alreadyInstalled"], true);
}

TEST_F(DenoiseModels, SelectChoosesAnInstalledModelOrNone) {
    installed(models, "alpha");
    EXPECT_EQ(ok("denoise.models.select", {{"id", "alpha"}}), (json{{"model", "alpha"}}));
    ASSERT_TRUE(session.denoise.active);
    EXPECT_EQ(session.denoise.active->id, "alpha");
    // A missing id and an explicit null both mean no model. The model is chosen again on each
    // round so that there is a choice to clear.
    for (const json& params : {json::object(), json{{"id", nullptr}}}) {
        ok("denoise.models.select", {{"id", "alpha"}});
        EXPECT_EQ(ok("denoise.models.select", params), (json{{"model", nullptr}}));
        EXPECT_FALSE(session.denoise.active);
        EXPECT_EQ(json::parse(settings_text())["model"], nullptr);
    }
    EXPECT_EQ(refusal("denoise.models.select", {{"id", 5}}), "`id` must be a model id or null");
    // Ids are compared with their case, so "Alpha" does not find the installed "alpha".
    EXPECT_EQ(refusal("denoise.models.select", {{"id", "Alpha"}}), "that denoise model is not installed");
}

TEST_F(DenoiseModels, RemoveDeletesTheModelAndMovesTheChoiceOn) {
    // Real files stand where these ids would lead: from the models folder, "../outside" is this
    // very folder. If the id check let one through, the deletion would show in the existence
    // checks below.
    put(dir.path() / "outside" / "denoise-model.json", description("outside"));
    put(models / ".hidden" / "denoise-model.json", description("hidden"));
    for (const char* id : {"../outside", "a/b", ".hidden"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(refusal("denoise.models.remove", {{"id", id}}), "not a model id");
    }
    EXPECT_TRUE(fs::exists(dir.path() / "outside" / "denoise-model.json"));
    EXPECT_TRUE(fs::exists(models / ".hidden" / "denoise-model.json"));
    EXPECT_EQ(refusal("denoise.models.remove"), "missing `id`");
    // This id is well formed but names nothing, and it gets a different message from a malformed
    // one.
    EXPECT_EQ(refusal("denoise.models.remove", {{"id", "gamma"}}), "that model is not installed");

    installed(models, "alpha");
    installed(models, "beta");
    installed(models, "gamma");
    ok("denoise.models.select", {{"id", "beta"}});
    // Comparing bytes alone would miss a rewrite with the same content. A file replaced through a
    // temporary one gets a new inode, so an equal inode and equal bytes together show that
    // removing an unselected model leaves the settings alone.
    struct stat before {};
    ASSERT_EQ(::stat((models / "settings.json").c_str(), &before), 0);
    const std::string bytes = settings_text();
    EXPECT_EQ(ok("denoise.models.remove", {{"id", "gamma"}}), (json{{"removed", "gamma"}, {"model", "beta"}}));
    struct stat after {};
    ASSERT_EQ(::stat((models / "settings.json").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(settings_text(), bytes);
    EXPECT_FALSE(fs::exists(models / "gamma"));

    // Removing the chosen model passes the choice to one that is left, here alpha. Removing the
    // last one leaves no choice, both in the session and in the file.
    EXPECT_EQ(ok("denoise.models.remove", {{"id", "beta"}}), (json{{"removed", "beta"}, {"model", "alpha"}}));
    ASSERT_TRUE(session.denoise.active);
    EXPECT_EQ(session.denoise.active->id, "alpha");
    EXPECT_EQ(ok("denoise.models.remove", {{"id", "alpha"}}), (json{{"removed", "alpha"}, {"model", nullptr}}));
    EXPECT_FALSE(session.denoise.active);
    EXPECT_EQ(json::parse(settings_text())["model"], nullptr);
}

TEST_F(DenoiseModels, TestRecordsTheOutcomeOnlyInAnObjectRecord) {
    installed(models, "alpha", json{{"acceptedAt", "then"}});
    installed(models, "beta", std::nullopt);
    installed(models, "gamma", json::array());
    put(models / "settings.json", R"({"runOn": "cpu"})");
    // The settings file was written directly, so the session is told to look again before the test
    // relies on "cpu" reaching the self-test.
    DenoiseWork{session}.refresh_active(true);
    use_loader(fake_loader());
    EXPECT_EQ(ok("denoise.models.test", {{"id", "alpha"}}),
              (json{{"id", "alpha"}, {"ok", true}, {"result", {{"ok", true}, {"runOn", "cpu"}}}}));
    // The outcome is merged into the record under a key of its own, so the acceptance time written
    // at install survives.
    EXPECT_EQ(json::parse(slurp(models / "alpha" / "installed.json")),
              (json{{"acceptedAt", "then"}, {"selfTest", {{"ok", true}, {"runOn", "cpu"}}}}));

    use_loader(fake_loader(std::unexpected(ErrorCause{ErrorKind::Invalid, "the model keeps the noise"})));
    // A failed self-test is still an answered command, with `ok` false and the reason as the
    // result. A refusal is kept for a missing or unknown id.
    EXPECT_EQ(ok("denoise.models.test", {{"id", "alpha"}}),
              (json{{"id", "alpha"}, {"ok", false}, {"result", "the model keeps the noise"}}));
    // The earlier outcome is replaced as a whole: the "runOn" member of the passing run is gone.
    EXPECT_EQ(json::parse(slurp(models / "alpha" / "installed.json"))["selfTest"],
              (json{{"ok", false}, {"error", "the model keeps the noise"}}));

    // Testing a model without a record must not create one, since a record stands for accepted
    // terms.
    EXPECT_EQ(ok("denoise.models.test", {{"id", "beta"}})["ok"], false);
    EXPECT_FALSE(fs::exists(models / "beta" / "installed.json"));
    ok("denoise.models.test", {{"id", "gamma"}});
    // A record that is valid JSON but not an object has no place for the outcome, so it is left
    // byte for byte.
    EXPECT_EQ(slurp(models / "gamma" / "installed.json"), "[]");
    EXPECT_EQ(refusal("denoise.models.test"), "missing `id`");
    EXPECT_EQ(refusal("denoise.models.test", {{"id", "delta"}}), "that model is not installed");
}

// The tiny committed network, picked from a folder of its own.
class DenoiseInstall : public DenoiseModels {
protected:
    DenoiseInstall() {
        fs::create_directories(pick);
        // The odd capitals show that the extension is matched without regard to case, and that the
        // record keeps the picked name while the installed copy is called model.onnx.
        fs::copy_file(DATA / "tiny.onnx", pick / "Tiny.ONNX");
        fs::copy_file(DATA / "denoise-model.json", pick / "denoise-model.json");
    }
    json install(json extra = json::object()) {
        json params{{"path", (pick / "Tiny.ONNX").string()}, {"acknowledged", true}};
        // Members of the extra object win over the defaults, so a test can add flags or replace
        // the path.
        params.update(extra);
        return ok("denoise.models.install", params);
    }

    // Initialised after the base class, so the temporary folder already exists, and before the
    // constructor body, which fills it.
    fs::path pick = dir.path() / "pick";
};

TEST_F(DenoiseInstall, APickedNetworkIsCopiedCheckedAndRecorded) {
    // No fake loader is set here, so the session's own one has to load the real network and run
    // its self-test.
    const json answer = install();
    const fs::path folder = models / "tiny-e2e";
    EXPECT_EQ(slurp(folder / "model.onnx"), slurp(DATA / "tiny.onnx"));
    // The picked file must still be there with its bytes unchanged: an install copies and does not
    // move.
    EXPECT_EQ(slurp(pick / "Tiny.ONNX"), slurp(DATA / "tiny.onnx"));
    // The installed description is compared byte for byte, which fixes the two-space indent, the
    // member order and the way absent values are written, as null, an empty string or "unknown".
    EXPECT_EQ(slurp(folder / "denoise-model.json"),
              "{\n  \"id\": \"tiny-e2e\",\n  \"name\": \"Tiny test denoiser\",\n  \"version\": \"1\",\n"
              "  \"licence\": {\n    \"name\": \"\",\n    \"commercial\": \"unknown\",\n    \"url\": null,\n"
              "    \"notice\": \"\"\n  },\n  \"source\": null,\n  \"sha256\": null,\n  \"sizeBytes\": null,\n"
              "  \"provenance\": \"trained by train_tiny.py on libjxl-testdata pictures with the noise of mosaic.py\",\n"
              "  \"domain\": \"bayerToRgb\",\n  \"tile\": 64,\n  \"overlap\": 16,\n  \"gain\": {\n    \"kind\": \"none\"\n  }\n}");
    // The digest comes from a separate program, so an error in the engine's own hashing cannot
    // hide itself. The tool prints the digest first and then the file name, hence the first 64
    // characters.
    const auto sum = zorva_test::run("sha256sum '" + (folder / "model.onnx").string() + "'", zorva_test::Stderr::dropped);
    ASSERT_EQ(sum.status, 0) << "sha256sum is missing: install coreutils";
    const std::string record = slurp(folder / "installed.json");
    const json parsed = json::parse(record);
    EXPECT_EQ(record, parsed.dump(2));  // pretty, members in key order
    EXPECT_EQ(parsed["acceptedAt"], "2026-12-31T23:59:58");
    EXPECT_EQ(parsed["sha256"], sum.output.substr(0, 64));
    EXPECT_EQ(parsed["fileName"], "Tiny.ONNX");
    EXPECT_EQ(parsed["commercial"], "unknown");
    EXPECT_EQ(parsed["licence"], "");
    EXPECT_TRUE(parsed["selfTest"].is_object());
    EXPECT_FALSE(fs::exists(folder / "model.onnx.part"));

    EXPECT_EQ(answer["model"], "tiny-e2e");
    EXPECT_EQ(answer["installed"]["id"], "tiny-e2e");
    EXPECT_EQ(answer["installed"]["selected"], true);
    EXPECT_EQ(answer["installed"]["accepted"], parsed);
    ASSERT_TRUE(session.denoise.active);
    EXPECT_EQ(session.denoise.active->id, "tiny-e2e");
    // The model in the slot is guarded by this lock, so it is held while the pointer is read.
    std::lock_guard held(session.denoise.active->slot->lock);
    EXPECT_TRUE(session.denoise.active->slot->model) << "the loaded model is kept for the first job";
}

TEST_F(DenoiseInstall, ActivationFollowsTheActivateFlag) {
    installed(models, "alpha");
    // Only a literal false keeps the earlier choice. Text such as "no" is not a boolean and counts
    // as if the flag were absent, which activates the new model. Null in this table means the flag
    // is left out.
    const struct {
        const char* name;
        json activate;
        json model;
        bool selected;
    } cases[] = {
        {"false", false, "alpha", false},
        {"text", "no", "tiny-e2e", true},
        {"absent", nullptr, "tiny-e2e", true},
    };
    use_loader(fake_loader());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from alpha, so that a change of choice can be seen, and without the
        // previous copy, which would otherwise be refused as already installed.
        ok("denoise.models.select", {{"id", "alpha"}});
        fs::remove_all(models / "tiny-e2e");
        const json answer = install(c.activate.is_null() ? json::object() : json{{"activate", c.activate}});
        EXPECT_EQ(answer["model"], c.model);
        EXPECT_EQ(answer["installed"]["selected"], c.selected);
        EXPECT_EQ(json::parse(settings_text())["model"], c.model);
    }
}

TEST_F(DenoiseInstall, RefusalsComeBeforeAnythingIsWritten) {
    put(dir.path() / "empty.onnx", "");
    // The signature and 18 zero bytes give 22 bytes, an archive with no members. The zeros are
    // appended as a sized string because a literal would be cut at the first one.
    put(dir.path() / "model.zip", "PK\x05\x06" + std::string(18, '\0'));
    put(dir.path() / "lone" / "net.onnx", "1");
    const std::string tiny = (pick / "Tiny.ONNX").string();
    // The acceptance must be the boolean true: leaving it out or passing the text "true" gets the
    // same refusal, in the foreground and in the background.
    const struct {
        json params;
        std::string message;
    } cases[] = {
        {{{"acknowledged", true}}, "missing `path`"},
        {{{"path", tiny}}, "the licence has not been accepted: show its terms first"},
        {{{"path", tiny}, {"acknowledged", "true"}}, "the licence has not been accepted: show its terms first"},
        {{{"path", tiny}, {"background", true}}, "the licence has not been accepted: show its terms first"},
        {{{"path", (dir.path() / "gone.onnx").string()}, {"acknowledged", true}},
         "cannot read `" + (dir.path() / "gone.onnx").string() + "`: No such file or directory"},
        {{{"path", pick.string()}, {"acknowledged", true}}, "`" + pick.string() + "` is not a file"},
        {{{"path", (dir.path() / "empty.onnx").string()}, {"acknowledged", true}}, "a model file must be between 1 byte and 2 GiB"},
        {{{"path", (dir.path() / "model.zip").string()}, {"acknowledged", true}},
         "Kelvara Zorva does not know this file. A denoise model is an .onnx file with a denoise-model.json beside it "
         "that says how to use it (see docs/denoise.md), or an archive Kelvara Zorva can fetch itself "
         "(`denoise.models.download`)"},
        {{{"path", (dir.path() / "lone" / "net.onnx").string()}, {"acknowledged", true}},
         "Kelvara Zorva does not know this file. A denoise model is an .onnx file with a denoise-model.json beside it "
         "that says how to use it (see docs/denoise.md), or an archive Kelvara Zorva can fetch itself "
         "(`denoise.models.download`)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        EXPECT_EQ(refusal("denoise.models.install", c.params), c.message);
        // Since the fixture does not create this folder, its absence shows that the refusal came
        // before any writing.
        EXPECT_FALSE(fs::exists(models));
    }
    // A lone model.onnx without a description is enough to count as installed, so a file of
    // unknown origin is not overwritten.
    put(models / "tiny-e2e" / "model.onnx", "someone else's");
    const auto before = listing(models);
    EXPECT_EQ(refusal("denoise.models.install", {{"path", tiny}, {"acknowledged", true}}), ALREADY);
    EXPECT_EQ(listing(models), before);
}

TEST_F(DenoiseInstall, AFailedInstallLeavesTheFolderAsItWas) {
    std::string out;
    // The script writes the networks used below, custom.onnx and keep.onnx, into the pick folder.
    // It must succeed, or later cases would fail for want of a file.
    ASSERT_TRUE(zorva_test::run_python((DATA / "models.py").string(), "'" + pick.string() + "'", out));
    put(pick / "denoise-model.json", description("tiny-e2e"));
    installed(models, "alpha");
    // The target folder exists beforehand but holds no model.onnx, so the install may begin. On
    // failure it has to clear away its own files without removing the folder.
    put(models / "tiny-e2e" / "notes.txt", "kept");  // a folder with a file of its own stays
    const auto wrong_digest = [&] {
        // The description names a digest that the network does not have, so the copy is rejected
        // on comparison.
        put(pick / "denoise-model.json", description("tiny-e2e", R"( "sha256": ")" + std::string(64, '0') + R"(",)"));
        return pick / "Tiny.ONNX";
    };
    const auto custom = [&] {
        put(pick / "denoise-model.json", description("tiny-e2e"));
        return pick / "custom.onnx";
    };
    const auto keeps_noise = [&] {
        put(pick / "denoise-model.json", description("tiny-e2e"));
        return pick / "keep.onnx";
    };
    // The order of the cases matters. The last two write no description of their own and use the
    // one left by the case before them, which names no digest. An empty message accepts any
    // refusal, as the exact words are checked in the next test.
    const struct {
        const char* name;
        std::function<fs::path()> prepare;
        std::function<void()> seam;
        std::string message;
    } cases[] = {
        {"digest", wrong_digest, [] {},
         "plain: the model file is not the one its description names (its SHA-256 differs)"},
        {"custom operator", custom, [] {}, ""},
        {"keeps the noise", keeps_noise, [] {}, ""},
        {"rename", [&] { return pick / "Tiny.ONNX"; },
         [&] {
             auto seams = std::make_shared<dn::InstallSeams>();
             // Failing the rename stops the install at its last step, when the copy is complete.
             // The error goes out through the code argument, as the filesystem function would do
             // it, and its text must appear in the message.
             seams->rename = [](const fs::path&, const fs::path&, std::error_code& ec) {
                 ec = std::make_error_code(std::errc::no_space_on_device);
             };
             session.denoise.seams = seams;
         },
         "plain: could not finish the copy: " + std::make_error_code(std::errc::no_space_on_device).message()},
        {"appears meanwhile", [&] { return pick / "Tiny.ONNX"; },
         [&] {
             use_loader([this](const fs::path& part, const dn::DenoiserManifest& m) {
                 // The loader runs on the partial copy, before it gets its final name. Writing
                 // model.onnx at that moment imitates another install that finished first, and the
                 // rename must not replace it.
                 put(part.parent_path() / "model.onnx", "another install's");
                 return dn::default_loader(part, m);
             });
         },
         ALREADY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seams and loader stay in the session after a case, so both are put back before the case
        // sets its own. Otherwise the failing rename would also decide the case after it.
        session.denoise.seams = std::make_shared<const dn::InstallSeams>();
        session.denoise.loader = std::make_shared<const dn::Loader>(&dn::default_loader);
        const fs::path file = c.prepare();
        c.seam();
        const std::string picked = slurp(file);
        // Taken after the preparation and the seam, so that whatever differs later comes from the
        // install itself.
        const auto before = listing(models);
        const std::string message = refusal("denoise.models.install", {{"path", file.string()}, {"acknowledged", true}});
        if (c.message.empty()) EXPECT_FALSE(message.starts_with("answered")) << message;
        else EXPECT_EQ(message, c.message);
        auto after = listing(models);
        if (std::string(c.name) == "appears meanwhile") {
            EXPECT_EQ(slurp(models / "tiny-e2e" / "model.onnx"), "another install's");
            // The other install's file is not in the earlier listing. It is checked on its own and
            // then taken out, so the rest can be compared as a whole.
            after.erase("tiny-e2e/model.onnx");
        }
        EXPECT_EQ(after, before);
        EXPECT_EQ(slurp(file), picked);
    }
}

TEST_F(DenoiseInstall, TheReaderAndTheSelfTestSayWhyAModelIsRefused) {
    std::string out;
    ASSERT_TRUE(zorva_test::run_python((DATA / "models.py").string(), "'" + pick.string() + "'", out));
    put(pick / "denoise-model.json", description("tiny-e2e"));
    const std::string custom = refusal("denoise.models.install", {{"path", (pick / "custom.onnx").string()}, {"acknowledged", true}});
    EXPECT_NE(custom.find("custom operator domain"), std::string::npos) << custom;
    const std::string keeps = refusal("denoise.models.install", {{"path", (pick / "keep.onnx").string()}, {"acknowledged", true}});
    // The text begins without "plain: ", so a failed self-test arrives as a bad-parameters
    // refusal. Only parts of the message are fixed, which leaves room for measured values in
    // between.
    EXPECT_TRUE(keeps.starts_with("the model failed its self-test: it does not ") && keeps.find("noise down") != std::string::npos)
        << keeps;
    // Here the folder did not exist before, so a failed install has to remove it as well.
    EXPECT_FALSE(fs::exists(models / "tiny-e2e"));
}

// A loader that waits until the test lets it go on.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    // Both flags are guarded by the lock and are not set back, so a gate holds up its first caller
    // and lets later ones straight through.
    bool entered = false, open = false;
    // Called on the install thread. It announces its arrival and then blocks. Waiting gives up the
    // lock, which is what allows release() to take it, and the condition covers stray wake-ups and
    // a gate opened beforehand.
    void pass() {
        std::unique_lock held(lock);
        entered = true;
        changed.notify_all();
        changed.wait(held, [&] { return open; });
    }
    void wait_entered() {
        std::unique_lock held(lock);
        changed.wait(held, [&] { return entered; });
    }
    void release() {
        std::lock_guard held(lock);
        open = true;
        // One condition variable serves both waits, so all waiters are woken and each checks its
        // own flag.
        changed.notify_all();
    }
};

TEST_F(DenoiseInstall, ABackgroundInstallReportsUnderLocalInstall) {
    // Shared ownership keeps the gate alive for as long as the loader that captured it, even if
    // the test function returns early.
    auto gate = std::make_shared<Gate>();
    use_loader([gate, inner = fake_loader()](const fs::path& part, const dn::DenoiserManifest& m) {
        gate->pass();
        return inner(part, m);
    });
    EXPECT_EQ(install({{"background", true}, {"activate", "yes"}}), (json{{"started", "local-install"}}));
    // From here on the install is known to be inside the loader, so the state read next does not
    // depend on timing.
    gate->wait_entered();
    // `running` speaks of transfers, so it stays false while a local file is being installed.
    EXPECT_EQ(ok("denoise.models.downloads"),
              (json{{"running", false}, {"downloads", {{{"from", nullptr}, {"id", "local-install"}, {"state", "installing"}}}}}));
    // The path does not exist, yet the answer is about the other install: the busy check comes
    // before the file is looked at, in both modes.
    EXPECT_EQ(refusal("denoise.models.install", {{"path", "x.onnx"}, {"acknowledged", true}}), "another model is being installed");
    EXPECT_EQ(refusal("denoise.models.install", {{"path", "x.onnx"}, {"acknowledged", true}, {"background", true}}),
              "another model is being installed");
    gate->release();
    EXPECT_EQ(settle()["downloads"], (json{{{"from", nullptr}, {"id", "local-install"}, {"state", "installed"}}}));
    ASSERT_TRUE(session.denoise.active);
    EXPECT_EQ(session.denoise.active->id, "tiny-e2e");
    // Cancelling a finished entry just drops its row, and the installed model stays. An id without
    // a row is answered with false and is no error.
    EXPECT_EQ(ok("denoise.models.downloadCancel", {{"id", "local-install"}}), (json{{"discarded", true}}));
    EXPECT_EQ(ok("denoise.models.downloads"), (json{{"running", false}, {"downloads", json::array()}}));
    EXPECT_EQ(ok("denoise.models.downloadCancel", {{"id", "nothing"}}), (json{{"discarded", false}}));
    EXPECT_EQ(refusal("denoise.models.downloadCancel"), "missing `id`");

    // In the background the start succeeds even though the model is already there, and the refusal
    // arrives later as the row's error.
    install({{"background", true}});
    EXPECT_EQ(settle()["downloads"][0]["error"], ALREADY);
}

TEST_F(DenoiseInstall, AnInstallThatStopsIsReportedAndAnotherMayStart) {
    use_loader([](const fs::path&, const dn::DenoiserManifest&) -> std::expected<std::shared_ptr<dn::Model>, ErrorCause> {
        // An exception that left the thread's function would end the process. It has to come back
        // as a failed row, with a general message in place of the exception's own text.
        throw std::runtime_error("out of luck");
    });
    install({{"background", true}});
    EXPECT_EQ(settle()["downloads"],
              (json{{{"error", "the model installation stopped unexpectedly"}, {"from", nullptr}, {"id", "local-install"},
                     {"state", "failed"}}}));
    EXPECT_FALSE(fs::exists(models / "tiny-e2e"));

    // A thread that ended without a word: its sender is gone and so is its token.
    auto [tx, rx] = zorva::preview::channel::make<dn::InstallJob::Result>();
    // Dropping the sender with nothing sent leaves the receiver with a closed channel, which must
    // be reported as a stopped worker and not waited on for ever.
    tx.reset();
    session.denoise.install = dn::InstallJob{std::move(rx), "local-install", true, {}};
    EXPECT_EQ(ok("denoise.models.downloads")["downloads"][0]["error"], "the installation worker stopped");
    use_loader(fake_loader());
    // Neither kind of stop may leave the install slot occupied, so a new install has to start and
    // finish.
    install({{"background", true}});
    EXPECT_EQ(settle()["downloads"][0]["state"], "installed");
}

TEST(DenoiseDownloads, WithoutAKnownModelThereIsNoDownload) {
    zorva_test::TempDir dir;
    Session session;
    session.denoise.models_dir = dir.path();
    // The answer is the same with and without acceptance: whether the model is known is settled
    // before the licence question.
    for (const json& params : {json{{"id", "any"}}, json{{"id", "any"}, {"acknowledged", true}}}) {
        const auto answer = session.execute("denoise.models.download", params);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().get_if<EngineError::BadParams>()->message,
                  "Kelvara Zorva has no download for that model: get the file from its page, then add it");
    }
    EXPECT_EQ(session.execute("denoise.models.download", json::object()).error().get_if<EngineError::BadParams>()->message,
              "missing `id`");
    EXPECT_EQ(*session.execute("denoise.models.downloads", json::object()), (json{{"running", false}, {"downloads", json::array()}}));
}

// Downloads of a table a test supplies, fetched by a transfer that writes the files it is given.
TEST_F(DenoiseModels, FinishedDownloadsAreInstalledOneAtATimeInIdOrder) {
    const fs::path made = dir.path() / "made";
    std::string out;
    ASSERT_TRUE(zorva_test::run_python((DATA / "models.py").string(), "'" + made.string() + "'", out));
    put(made / "beta.onnx", "beta network");
    auto files = std::make_shared<std::map<std::string, fs::path>>();
    (*files)["beta.onnx"] = made / "beta.onnx";
    (*files)["models.zip"] = made / "models.zip";
    // The transfer copies a file by its name and touches no network. It ignores the cancel flag
    // and the progress callback, so a download here ends as soon as its copy does.
    session.denoise.downloads = zorva::engine::model_download::Downloads(
        [files](const zorva::fetch::FileSpec& file, const std::string&, const fs::path& folder, const zorva::fetch::Options&,
                const std::atomic<bool>&, const zorva::fetch::ProgressCallback&) -> std::expected<void, zorva::fetch::DownloadError> {
            fs::create_directories(folder);
            fs::copy_file(files->at(file.name), folder / file.name, fs::copy_options::overwrite_existing);
            return {};
        });
    auto entry = [&](const std::string& id, const std::string& file, std::optional<std::string> member) {
        known::Known k;
        k.manifest = zorva::denoise_core::manifest::parse(description(id)).value();
        const fs::path path = made / file;
        // Digest and size are read from the actual file, so the entry describes exactly what will
        // be delivered. The member names the file to take out of an archive, and nullopt means
        // that the download is the network itself.
        k.download = known::Download{id, "https://models.example.org/" + file, file, sha256(path), fs::file_size(path), member};
        return k;
    };
    auto seams = std::make_shared<dn::InstallSeams>();
    // Beta comes first both in this table and in the requests below, so seeing alpha installed
    // first shows that the order is by id and not by table or request.
    seams->known.entries = {entry("beta", "beta.onnx", std::nullopt), entry("alpha", "models.zip", "model.onnx")};
    session.denoise.seams = seams;
    use_loader(fake_loader());

    EXPECT_EQ(ok("denoise.models.download", {{"id", "beta"}, {"acknowledged", true}}),
              (json{{"started", "beta"}, {"from", "models.example.org"}}));
    // The model is known here, so the missing acceptance is what gets refused, and no download
    // starts.
    EXPECT_EQ(refusal("denoise.models.download", {{"id", "alpha"}}),
              "the licence has not been accepted: show the user the model's terms (see `denoise.models.list`) and pass "
              "`acknowledged: true` once they agree");
    ok("denoise.models.download", {{"id", "alpha"}, {"acknowledged", true}});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Both transfers must be complete before anything is taken in. With one still under way, the
    // first install would be whichever finished sooner.
    while (session.denoise.downloads.finished().size() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_EQ(session.denoise.downloads.finished().size(), 2U);
    // Kept aside now because these entries change once installs begin, and the paths are needed at
    // the end to check that the staged files are gone.
    const auto staged = session.denoise.downloads.finished();

    dm::finish_downloads(session);
    // Two downloads were ready, yet one call starts a single install and leaves the other waiting.
    ASSERT_TRUE(session.denoise.install);
    EXPECT_EQ(session.denoise.install->id, "alpha");
    const auto limit2 = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop stops as soon as the current install is no longer alpha. The call that takes
    // alpha's result in also starts beta, so the slot is filled when the loop ends.
    while (session.denoise.install && session.denoise.install->id == "alpha" && std::chrono::steady_clock::now() < limit2) {
        dm::finish_downloads(session);
        std::this_thread::yield();
    }
    // alpha's result is taken in and only then beta's install starts.
    ASSERT_TRUE(session.denoise.install);
    EXPECT_EQ(session.denoise.install->id, "beta");
    const auto snapshot = session.denoise.downloads.snapshot();
    ASSERT_EQ(snapshot.size(), 2U);
    EXPECT_EQ(dm::download_row(session.denoise.seams->known, snapshot[0].first, snapshot[0].second),
              (json{{"from", "models.example.org"}, {"id", "alpha"}, {"state", "installed"}}));
    // Beta's thread may already be done, but its state changes only when its result is taken in,
    // so this does not depend on timing.
    EXPECT_EQ(zorva::engine::downloads::word(snapshot[1].second), "installing");
    const json rows = settle()["downloads"];
    EXPECT_EQ(rows[1], (json{{"from", "models.example.org"}, {"id", "beta"}, {"state", "installed"}}));
    // The archive's member carries the same bytes as keep.onnx. That network fails the real
    // self-test but passes here because the loader is the fake one.
    EXPECT_EQ(slurp(models / "alpha" / "model.onnx"), slurp(made / "keep.onnx"));
    EXPECT_EQ(slurp(models / "beta" / "model.onnx"), "beta network");
    for (const auto& finished : staged) EXPECT_FALSE(fs::exists(finished.path)) << finished.path;
    // Each install makes its model the choice, so the one installed last remains selected.
    EXPECT_EQ(json::parse(settings_text())["model"], "beta");
    const json list = ok("denoise.models.list");
    EXPECT_EQ(list["models"].size(), 0U) << "known models are not listed as picked ones";
    // This wording differs from the one for a picked file: it does not ask for a removal first.
    EXPECT_EQ(refusal("denoise.models.download", {{"id", "beta"}, {"acknowledged", true}}), "that model is already installed");
}

}  // namespace
}  // namespace denoise_models
