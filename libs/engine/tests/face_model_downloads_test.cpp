// Face models fetched from the scripted HTTPS test server on loopback (trusted through its
// own test authority), then installed, chosen and switched on by the downloads list or the
// background pump; and the requests a download refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "face_model_files.h"
#include "https_server.h"
#include "served_folder.h"
#include "model_downloads_support.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/session.h"
#include "zorva/json/write.h"

namespace face_model_downloads_tests {
namespace {

namespace fs = std::filesystem;
namespace engine = zorva::engine;
namespace fm = engine::cmd::face_models;
using face_model_files::model_file;
using face_model_files::sha256_of;
using nlohmann::json;
using zorva_engine_test::eventually;
using zorva_test::Reply;

// Gives each test a fresh session and models folder, with a catalog of three entries: "served", a
// recogniser that installs; "flat", a network that downloads but fails its self-test; and "wrong",
// whose digest belongs to another file. The server and its folder are static, shared by the whole
// suite.
class FaceModelDownloads : public zorva_test::ServedSuite {
protected:
    static void SetUpTestSuite() {
        // The base call comes first because the copies below go into the folder that served_
        // points at. They are made once per suite: copy_file without options reports an error when
        // the target already exists.
        ServedSuite::SetUpTestSuite();
        fs::copy_file(model_file("recogniser", 11), served_->folder() / "recogniser.onnx");
        fs::copy_file(model_file("constant"), served_->folder() / "constant.onnx");
    }
    void SetUp() override {
        ServedSuite::SetUp();
        // A fatal assertion in the base only returns from the base function, so it has to be
        // checked here before served_ is used.
        if (HasFatalFailure()) return;
        s_ = zorva_engine_test::session_with_transfer(zorva_engine_test::anchored_face_transfer(served_->ca_pem()));
        // The clock is fixed, so no time the session takes from it depends on when the test runs.
        s_ = std::move(s_).with_clock([] { return std::string("2027-01-01T10:00:00"); });
        s_.face_models_dir = models_;
        // The url sends recogniser.onnx while the digest is that of constant.onnx, so the bytes
        // that arrive cannot match their catalog entry.
        json wrong = item("wrong", "recogniser.onnx");
        wrong["sha256"] = sha256_of(served_->folder() / "constant.onnx");  // the server sends another file
        fs::create_directories(models_);
        zorva_test::write_text(models_ / "catalog.json",
                               json{{"models", {item("served", "recogniser.onnx"), item("flat", "constant.onnx"), wrong}}}.dump());
    }

    static std::string host() { return served_->host(); }
    static json item(const std::string& id, const std::string& file) {
        return face_model_files::catalog_item(id, served_->folder() / file, served_->url(file));
    }
    // Runs a command that must succeed. A failure is recorded with the command's message and a
    // null value is returned. It uses EXPECT because gtest's ASSERT macros work only in functions
    // that return void.
    json ok(std::string_view id, const json& params = json::object()) {
        auto r = s_.execute(id, params);
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : json();
    }
    // The counterpart of ok() for commands that must fail. If the command succeeds after all, the
    // empty text returned also fails the caller's comparison with the expected message.
    std::string refusal(std::string_view id, const json& params) {
        auto r = s_.execute(id, params);
        EXPECT_FALSE(r) << id << " answered " << (r ? r->dump() : "");
        return r ? std::string() : r.error().message();
    }
    // Reads the record straight from the session and not through `faces.models.downloads`, because
    // that command installs an arrived model: the tests could then never see "done" and
    // "installed" as separate states.
    std::string state_of(const std::string& id) {
        const auto record = s_.face_downloads.record(id);
        return record ? std::string(engine::downloads::word(record->get())) : "none";
    }
    // The transfer goes on after the start command has answered, so a state is polled for and not
    // expected at once.
    bool becomes(const std::string& id, std::string_view word) {
        return eventually([&] { return state_of(id) == word; });
    }
    void start(const std::string& id) {
        EXPECT_EQ(ok("faces.models.download", {{"id", id}, {"acknowledged", true}}), (json{{"started", id}, {"from", host()}}));
    }
    // Call this only after a download has been started: is_empty reports an error, not true, for a
    // folder that does not exist.
    bool staging_empty() const { return fs::is_empty(models_ / ".downloads"); }

    // The order of these members matters. models_ is built from dir_, so dir_ comes first; members
    // are destroyed in reverse, so the session goes before the folder it works in is removed.
    zorva_test::TempDir dir_;
    fs::path models_ = dir_.path() / "models";
    engine::Session s_;
};

TEST_F(FaceModelDownloads, ADownloadIsRefusedUntilItsModelCanBeFetchedAndItsLicenceAccepted) {
    const std::string prefix = "invalid parameters for `faces.models.download`: ";
    const std::string no_download =
        prefix + "Kelvara Zorva has no download for that model: get the file from its page, then add it";
    const std::string licence = prefix +
                                "the licence has not been accepted: show the user the model's terms (see "
                                "`faces.models.list`) and pass `acknowledged: true` once they agree";
    // A folder with a matching description and a network file is enough to count as installed. The
    // text "network" is no real model, which shows that this refusal does not depend on loading
    // it.
    fs::create_directories(models_ / "flat");
    zorva_test::write_text(models_ / "flat" / "face-model.json",
                           zorva::json::to_pretty_text(face_model_files::recogniser_manifest("flat")));
    zorva_test::write_text(models_ / "flat" / "model.onnx", "network");
    // The rows also fix the order of the checks: "nobody" is not acknowledged either, yet it is
    // refused for having no download, so that check comes before the licence. The number 1 is not
    // accepted in place of true.
    const struct {
        const char* name;
        json params;
        std::string message;
    } cases[] = {
        {"no id", {{"acknowledged", true}}, prefix + "missing `id`"},
        {"a built-in model, with no digest in this build", {{"id", "sface-2021dec"}, {"acknowledged", true}}, no_download},
        {"a model nothing offers, not acknowledged", {{"id", "nobody"}}, no_download},
        {"not acknowledged", {{"id", "served"}}, licence},
        {"acknowledged with a number", {{"id", "served"}, {"acknowledged", 1}}, licence},
        {"already installed", {{"id", "flat"}, {"acknowledged", true}}, prefix + "that model is already installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal("faces.models.download", c.params), c.message);
    }
    // A refused start leaves no record behind, and the server log shows that it is refused before
    // a connection is opened.
    EXPECT_EQ(ok("faces.models.downloads"), (json{{"running", false}, {"downloads", json::array()}}));
    EXPECT_EQ(served_->server().log().connections, 0);
    // The list names where each catalog model comes from.
    const json list = ok("faces.models.list");
    // Rows that do not come from the catalog, such as the built-in models, must carry an explicit
    // null as their host.
    for (const auto& row : list["models"])
        EXPECT_EQ(row["downloadHost"], row["fromCatalog"] == true ? json(host()) : json(nullptr)) << row["id"];
}

TEST_F(FaceModelDownloads, ARunningDownloadShowsItsBytesRefusesASecondStartAndCanBeCancelled) {
    const std::string bytes = zorva_test::read_text(served_->folder() / "recogniser.onnx");
    // The header promises the whole file but only the first 20,000 bytes follow before the server
    // stalls, so the download stays "running" for as long as the test needs. This relies on the
    // recogniser file being longer than that.
    served_->server().script({Reply{.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n",
                           .body = bytes.substr(0, 20'000),
                           .end = "stall"}});
    start("served");
    ASSERT_TRUE(eventually([&] {
        // The state is copied, so the pointer from get_if stays valid while the transfer updates
        // the record. The record can be dereferenced because start() has just created it.
        const auto state = s_.face_downloads.record("served")->get();
        const auto* running = std::get_if<engine::face_download::Running>(&state);
        return running && running->bytes > 0;
    }));
    const json r = ok("faces.models.downloads");
    EXPECT_EQ(r["running"], true);
    ASSERT_EQ(r["downloads"].size(), 1u);
    const json& row = r["downloads"][0];
    EXPECT_EQ(row["id"], "served");
    EXPECT_EQ(row["state"], "running");
    EXPECT_GT(row["bytes"].get<std::uint64_t>(), 0u);
    // The total is the full file length, not the 20,000 bytes the server really sends.
    EXPECT_EQ(row["total"], bytes.size());
    EXPECT_EQ(row["from"], host());

    EXPECT_EQ(refusal("faces.models.download", {{"id", "served"}, {"acknowledged", true}}),
              "invalid parameters for `faces.models.download`: that model is already downloading");
    EXPECT_EQ(ok("faces.models.downloadCancel", {{"id", "served"}}), (json{{"discarded", true}}));
    // The test waits for the state, so it does not rely on the transfer having stopped by the time
    // the cancel command answers. Only then is the staging folder looked at.
    ASSERT_TRUE(becomes("served", "cancelled"));
    EXPECT_TRUE(staging_empty());
    EXPECT_FALSE(fs::exists(models_ / "served"));
}

TEST_F(FaceModelDownloads, AnArrivedModelIsInstalledChosenAndSwitchedOnByTheDownloadsList) {
    start("served");
    // "done" means that the bytes have arrived, not that the model is installed. The list command
    // below does the installing, and its own answer already says "installed".
    ASSERT_TRUE(becomes("served", "done"));
    const json r = ok("faces.models.downloads");
    EXPECT_EQ(r, (json{{"running", false}, {"downloads", {{{"id", "served"}, {"state", "installed"}, {"from", host()}}}}}));
    EXPECT_EQ(fm::read_settings(models_), (fm::FaceSettings{.enabled = true, .embedder = "served"}));
    EXPECT_EQ(sha256_of(models_ / "served" / "model.onnx"), sha256_of(served_->folder() / "recogniser.onnx"));
    EXPECT_TRUE(staging_empty());
    // The installed file is always called model.onnx, so this record is where the name of the
    // downloaded file is kept, next to the self-test result.
    const json record = zorva::json::parse_text(zorva_test::read_text(models_ / "served" / "installed.json"));
    EXPECT_EQ(record["fileName"], "recogniser.onnx");
    EXPECT_EQ(record["selfTest"]["ok"], true);

    // Listed as installed until it is cleared.
    EXPECT_EQ(ok("faces.models.downloads")["downloads"][0]["state"], "installed");
    // The first call clears the entry from the list, the second finds nothing left and answers
    // false. Clearing an installed entry does not delete the model, as the last check shows.
    EXPECT_EQ(ok("faces.models.downloadCancel", {{"id", "served"}}), (json{{"discarded", true}}));
    EXPECT_EQ(ok("faces.models.downloadCancel", {{"id", "served"}}), (json{{"discarded", false}}));
    EXPECT_EQ(ok("faces.models.downloads")["downloads"], json::array());
    EXPECT_TRUE(fs::exists(models_ / "served" / "model.onnx"));
}

TEST_F(FaceModelDownloads, ThePumpInstallsAnArrivedModelToo) {
    start("served");
    ASSERT_TRUE(becomes("served", "done"));
    ok("faces.pump");
    // The state is read from the record here, since asking the list command would install the
    // model itself and hide a pump that did nothing.
    EXPECT_EQ(state_of("served"), "installed");
    EXPECT_EQ(fm::read_settings(models_), (fm::FaceSettings{.enabled = true, .embedder = "served"}));
    EXPECT_EQ(fm::installed_models(models_).size(), 1u);
    EXPECT_TRUE(staging_empty());
}

TEST_F(FaceModelDownloads, AnArrivedModelThatCannotBeInstalledFailsAndLeavesNothing) {
    // The two models fail at different stages: "wrong" fails while downloading, "flat" arrives and
    // fails only when the list command tries to install it.
    const struct {
        const char* id;
        std::string error;
        bool prefix;  // the downloader's text starts so
    } cases[] = {
        {"flat", "the model failed its self-test: it does not gives different faces for different pictures", false},
        {"wrong", "could not download the model (", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        start(c.id);
        // Both end states are accepted for that reason: "flat" stops at "done" until the list is
        // asked for, "wrong" goes to "failed" without it.
        ASSERT_TRUE(eventually([&] { return state_of(c.id) == "done" || state_of(c.id) == "failed"; }));
        const json r = ok("faces.models.downloads");
        ASSERT_EQ(r["downloads"].size(), 1u);
        const json& row = r["downloads"][0];
        EXPECT_EQ(row["state"], "failed");
        if (c.prefix) EXPECT_TRUE(row["error"].get<std::string>().starts_with(c.error)) << row["error"];
        else EXPECT_EQ(row["error"], c.error);
        EXPECT_EQ(row["from"], host());
        EXPECT_FALSE(fs::exists(models_ / c.id));
        EXPECT_TRUE(staging_empty());
        // A failed install must not choose or switch on the model, so no settings file may appear.
        EXPECT_FALSE(fs::exists(models_ / "settings.json"));
        // Clearing the failed entry is also needed for the next round, which expects exactly one
        // download in the list.
        EXPECT_EQ(ok("faces.models.downloadCancel", {{"id", c.id}}), (json{{"discarded", true}}));
    }
}

TEST_F(FaceModelDownloads, CancellingAnArrivedModelDeletesItBeforeItIsInstalled) {
    start("served");
    ASSERT_TRUE(becomes("served", "done"));
    // The arrived file is still waiting in staging, because becomes() does not trigger the
    // install. Without this check the empty folder after the cancel would prove little.
    EXPECT_FALSE(staging_empty());
    EXPECT_EQ(ok("faces.models.downloadCancel", {{"id", "served"}}), (json{{"discarded", true}}));
    EXPECT_TRUE(staging_empty());
    EXPECT_EQ(ok("faces.models.downloads")["downloads"], json::array());
    EXPECT_FALSE(fs::exists(models_ / "served"));
}

}  // namespace
}  // namespace face_model_downloads_tests
