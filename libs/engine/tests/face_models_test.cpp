// The face-models folder: the face settings file, the installed models found in it, the
// session's copy of "catalog.json", and what a failed write leaves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "in_child.h"
#include "shared_tools.h"
#include "zorva/engine/cmd/faces/face_models.h"
#include "zorva/engine/session.h"
#include "zorva/faces/known/catalog.h"
#include "zorva/faces/known/known.h"
#include "zorva/json/write.h"

namespace face_models_tests {
namespace {

namespace fs = std::filesystem;
namespace fm = zorva::engine::cmd::face_models;
namespace known = zorva::faces::known;
using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Creates the parent folders first, so a test can name a deep path directly. Calling it again for
// the same path replaces the file, which the "big" and "broken" models below depend on.
void put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    zorva_test::write_text(path, bytes);
}

// A built-in recogniser's description under another id.
std::string description(const std::string& id) {
    // This is a copy, so changing the id leaves the built-in table alone. at() throws if the table
    // has fewer than two entries.
    auto m = known::all().at(1);
    m.id = id;
    return zorva::json::to_pretty_text(m);
}

// A model folder `folder` whose description names `id`.
void install(const fs::path& models, const std::string& folder, const std::string& id) {
    // Folder and id are separate parameters so that a test can make them disagree. The network
    // file holds plain text, so these tests hold only as long as listing a model does not load it.
    put(models / folder / "face-model.json", description(id));
    put(models / folder / "model.onnx", "network bytes");
}

// Keeps the order of the input, so comparing the result also checks how the models were sorted.
std::vector<std::string> ids_of(const std::vector<fm::Installed>& models) {
    std::vector<std::string> out;
    for (const auto& m : models) out.push_back(m.manifest.id);
    return out;
}

TEST(FaceSettings, ReadsTheFileOrAllDefaults) {
    const std::string small = R"({"enabled": true})";
    const fm::FaceSettings on{.enabled = true};
    // One bad value discards the whole file, not just its own key: `{"enabled": true, "embedder":
    // 5}` reads as switched off. The cap is 4096 bytes: `small` has 17, so 4079 spaces reach it
    // exactly and 4080 go over. Spaces after the object are valid JSON, so only the size decides
    // between those two rows.
    const struct {
        const char* name;
        std::string bytes;
        fm::FaceSettings expected;
    } cases[] = {
        {"every key", R"({"enabled": true, "embedder": "sface-2021dec", "cpuOnly": true})", {true, "sface-2021dec", true}},
        {"a null embedder", R"({"enabled": true, "embedder": null})", on},
        {"another key is skipped", R"({"enabled": true, "extra": 1})", on},
        {"missing keys take defaults", R"({"cpuOnly": true})", {.cpu_only = true}},
        {"exactly the cap", small + std::string(4096 - small.size(), ' '), on},
        {"one byte over the cap", small + std::string(4097 - small.size(), ' '), {}},
        {"an embedder that is no text", R"({"enabled": true, "embedder": 5})", {}},
        {"a null switch", R"({"enabled": null, "embedder": "a"})", {}},
        {"a key given twice", R"({"enabled": true, "enabled": true})", {}},
        {"more after the object", R"({"enabled": true} {})", {}},
        {"an array", R"([true, "a", true])", {}},
        {"not JSON", "enabled = true", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva_test::TempDir dir;
        put(dir.path() / "settings.json", c.bytes);
        EXPECT_EQ(fm::read_settings(dir.path()), c.expected);
    }
    zorva_test::TempDir dir;
    // A missing folder is the normal state before anything is saved, so it reads as the defaults
    // and not as an error.
    EXPECT_EQ(fm::read_settings(dir.path() / "no such folder"), fm::FaceSettings{});
}

TEST(FaceSettings, WritesTheKeysInOrderAndCreatesTheFolder) {
    zorva_test::TempDir dir;
    const fs::path models = dir.path() / "new" / "models";
    ASSERT_TRUE(fm::write_settings(models, {.enabled = true}));
    // An absent embedder is written as null, while `cpuOnly` is left out when it is false. The
    // second write below, with it true, shows the key.
    EXPECT_EQ(zorva_test::read_text(models / "settings.json"), "{\n  \"enabled\": true,\n  \"embedder\": null\n}");
    const fm::FaceSettings all{false, "sface-2021dec", true};
    ASSERT_TRUE(fm::write_settings(models, all));
    EXPECT_EQ(zorva_test::read_text(models / "settings.json"),
              "{\n  \"enabled\": false,\n  \"embedder\": \"sface-2021dec\",\n  \"cpuOnly\": true\n}");
    EXPECT_EQ(fm::read_settings(models), all);
    std::vector<std::string> names;
    // Nothing but the settings file may stay behind after two writes, in particular no temporary
    // file.
    for (const auto& e : fs::directory_iterator(models)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(FaceSettings, AFailedWriteSaysWhatFailedAndKeepsTheOldFile) {
    zorva_test::TempDir dir;
    // A plain file in the place of a parent folder makes creating the folder fail for any user,
    // which missing permissions would not do for root.
    put(dir.path() / "plain", "a file where the folder should be");
    const auto made = fm::write_settings(dir.path() / "plain" / "models", {});
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error().message(), StartsWith("could not create the face models folder: "));
    EXPECT_NE(made.error().get_if<zorva::engine::EngineError::Message>(), nullptr);

    // A file-size limit stops the write half way, as a full disk would.
    const fs::path models = dir.path() / "models";
    ASSERT_TRUE(fm::write_settings(models, {.enabled = true}));
    const std::string before = zorva_test::read_text(models / "settings.json");
    // The size limit and the ignored signal apply to the whole process, so they are set in a child
    // and cannot disturb the other tests. The text placed in `out` comes back as the result.
    const std::string said = zorva_test::in_child([&](std::string& out) {
        // By default SIGXFSZ ends the process when a write passes the limit. With the signal
        // ignored, the write returns an error that the code under test can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{16, 16};
        setrlimit(RLIMIT_FSIZE, &cap);
        // An embedder of 200 characters makes the file far longer than the 16 bytes allowed, so
        // the write has to fail part way.
        const auto r = fm::write_settings(models, {.embedder = std::string(200, 'e')});
        out = r ? "written" : r.error().message();
    });
    EXPECT_THAT(said, StartsWith("could not write " + (models / "settings.json").string() + ": "));
    EXPECT_THAT(said, Not(HasSubstr("[child failed]")));
    // The old settings must survive byte for byte, so a write must not truncate the existing file
    // before the new content is complete.
    EXPECT_EQ(zorva_test::read_text(models / "settings.json"), before);
}

TEST(InstalledModels, ListsCompleteModelsThatNameTheirFolderInIdOrder) {
    zorva_test::TempDir dir;
    const fs::path models = dir.path();
    EXPECT_TRUE(fm::installed_models(models / "no such folder").empty());

    // Installed in the order b, a.2, a so that the sorted result, a, a.2, b, cannot come from the
    // order of creation.
    for (const char* id : {"b", "a.2", "a"}) install(models, id, id);
    // The folder must equal the id exactly: "Upper" and "upper" differ only in case and the model
    // is still left out, as is the "other" folder that names "another".
    install(models, "Upper", "upper");
    install(models, "other", "another");
    put(models / "lonely" / "face-model.json", description("lonely"));  // no network file
    put(models / "flat", "a file, not a model folder");
    install(models, "big", "big");
    // The padding is white space, so the description is still valid JSON and only its size, more
    // than 65,536 bytes, keeps the model out of the list.
    put(models / "big" / "face-model.json", description("big") + std::string(65536, ' '));
    install(models, "broken", "broken");
    // Valid JSON with the right id is not enough either, because the remaining fields of the
    // description are missing.
    put(models / "broken" / "face-model.json", "{\"id\": \"broken\"}");
    EXPECT_EQ(ids_of(fm::installed_models(models)), (std::vector<std::string>{"a", "a.2", "b"}));
}

TEST(InstalledModels, TheAcceptanceRecordIsAnyJsonOrNull) {
    // The record is optional information: whatever it holds, the model is still listed, and a
    // record that cannot be read becomes null. "[1]" with 4093 spaces is 4096 bytes and is read;
    // with 4997 spaces it is 5000 bytes and gives null.
    const struct {
        const char* name;
        std::optional<std::string> bytes;
        json expected;
    } cases[] = {
        {"an object", R"({"acceptedAt": "2026-01-02T03:04:05", "licence": "MIT"})",
         {{"acceptedAt", "2026-01-02T03:04:05"}, {"licence", "MIT"}}},
        {"an array", "[1, 2]", {1, 2}},
        {"exactly the cap", "[1]" + std::string(4093, ' '), {1}},
        {"5,000 bytes", "[1]" + std::string(4997, ' '), nullptr},
        {"not JSON", "accepted", nullptr},
        {"missing", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorva_test::TempDir dir;
        install(dir.path(), "m", "m");
        if (c.bytes) put(dir.path() / "m" / "installed.json", *c.bytes);
        const auto models = fm::installed_models(dir.path());
        ASSERT_EQ(models.size(), 1u);
        EXPECT_EQ(models[0].record, c.expected);
    }
}

TEST(ModelCatalog, TheSessionCopyFollowsTheFile) {
    zorva_test::TempDir dir;
    zorva::engine::Session s;
    // Both helpers treat a missing copy as an empty one, so a count of 0 does not tell the two
    // apart. The first check below therefore compares the pointer itself.
    const auto entries = [&] { return s.faces.model_catalog ? s.faces.model_catalog->entries.size() : 0; };
    const auto problems = [&] {
        return s.faces.model_catalog ? s.faces.model_catalog->warnings : std::vector<std::string>{};
    };
    fm::refresh_catalog(s);
    EXPECT_EQ(s.faces.model_catalog, nullptr) << "without a folder the copy stays as it was";

    s.face_models_dir = dir.path();
    // The digest only needs the right form, 64 hexadecimal digits, since reading the catalog does
    // not fetch the model or compare anything with it.
    const json item = {{"id", "r100"},
                       {"name", "Recogniser r100"},
                       {"version", "1"},
                       {"role", "embedder"},
                       {"sha256", std::string(64, 'a')},
                       {"sizeBytes", 1000},
                       {"output", {{"kind", "embedding"}, {"dim", 512}}},
                       {"url", "https://models.example/r100.onnx"}};
    put(dir.path() / "catalog.json", json{{"models", {item}}}.dump());
    fm::refresh_catalog(s);
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(problems(), std::vector<std::string>{});
    const auto manifests = fm::catalog_manifests(s);
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests[0].id, "r100");

    // 300,000 bytes are more than 256 KB (262,144). The entry read before must go as well: the
    // copy follows the file as it is now and does not keep the last good version.
    put(dir.path() / "catalog.json", std::string(300000, ' '));
    fm::refresh_catalog(s);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(problems(), std::vector<std::string>{"catalog.json is larger than 256 KB: not read"});

    // Removing the file is not a problem to report, so the earlier warning disappears together
    // with the entries.
    fs::remove(dir.path() / "catalog.json");
    fm::refresh_catalog(s);
    EXPECT_EQ(entries(), 0u);
    EXPECT_EQ(problems(), std::vector<std::string>{});
    EXPECT_TRUE(fm::catalog_manifests(s).empty());
}

}  // namespace
}  // namespace face_models_tests
