// The denoise settings file, the installed models found in the models folder, their
// fingerprints and the product keys of denoised pictures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shared_tools.h"
#include "zorva/engine/denoise/installed.h"
#include "zorva/engine/denoise/make_error.h"
#include "zorva/engine/denoise/settings.h"

namespace denoise_settings {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
using zorva::catalog::model::Photo;
using zorva::catalog::model::Source;
using ::testing::HasSubstr;

// Makes the missing parent folders and replaces an existing file. The stream is a temporary, so it
// is closed, and its bytes written out, before the function returns.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `extra` is pasted in just before the closing brace, so it must bring its own leading comma, as
// in `, "sha256": "..."`.
std::string description(const std::string& id, const std::string& extra = "") {
    return R"({"id": ")" + id +
           R"(", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 256, "overlap": 16, "gain": {"kind": "none"})" +
           extra + "}";
}

// A model folder named `folder` whose description gives `id`, with a network file of `size` bytes.
void install(const fs::path& models, const std::string& folder, const std::string& id, std::size_t size = 1000,
             const std::string& extra = "") {
    // Folder and id are separate parameters so that a test can make them disagree. The network
    // file's size matters because it ends the fingerprint: 1000 bytes give "m1@:1000".
    write_file(models / folder / "denoise-model.json", description(id, extra));
    write_file(models / folder / "model.onnx", std::string(size, 'x'));
}

// The file is taken whole or not at all: one value of the wrong type, a repeated key or a number
// out of range also discards the valid "m1" beside it. Nulls and unknown keys do no such harm.
TEST(DenoiseSettings, ReadsTheFileOrAllDefaults) {
    // Trailing spaces are valid JSON, so the two padded cases differ in length alone: at 4096
    // bytes the model is read, at 4097 the defaults come back.
    const std::string padded = R"({"model": "m1"})";
    struct Case {
        const char* name;
        std::string bytes;
        dn::Settings expected;
    } cases[] = {
        {"every key", R"({"model": "m1", "auto": false, "cacheGb": 5, "threads": 3, "runOn": "gpu", "gpu": true})",
         {"m1", false, 5, 3, "gpu", true}},
        {"nulls are absent", R"({"model": null, "auto": null, "cacheGb": null, "threads": null, "runOn": null, "gpu": null})",
         {}},
        {"another key is skipped", R"({"model": "m1", "colour": "blue"})", {.model = "m1"}},
        {"exactly the cap", padded + std::string(4096 - padded.size(), ' '), {.model = "m1"}},
        {"one byte over the cap", padded + std::string(4097 - padded.size(), ' '), {}},
        {"a number given as text", R"({"model": "m1", "cacheGb": "20"})", {}},
        {"a key given twice", R"({"model": "m1", "auto": true, "auto": false})", {}},
        {"a negative count", R"({"model": "m1", "threads": -1})", {}},
        {"beyond 32 bits", R"({"model": "m1", "threads": 4294967296})", {}},
        {"the largest count", R"({"threads": 4294967295})", {.threads = 4294967295U}},
        {"an array", R"(["m1", true, 5, 3, "gpu", true])", {}},
        {"not JSON", "model = m1", {}},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no case can read the file of the one before.
        zorva_test::TempDir dir;
        write_file(dir.path() / "settings.json", c.bytes);
        EXPECT_EQ(dn::read_settings(dir.path()), c.expected) << c.name;
    }
    zorva_test::TempDir empty;
    EXPECT_EQ(dn::read_settings(empty.path()), dn::Settings{}) << "missing file";
}

// A known `run_on` wins over the older-style `gpu` flag. An unknown one, such as "GPU" in
// capitals, counts as absent and leaves the choice to the flag: false gives Cpu, while true or
// absent gives Auto. The flag alone never gives Gpu.
TEST(DenoiseSettings, RunOnChoiceAndCacheBudget) {
    struct RunOnCase {
        std::optional<std::string> run_on;
        std::optional<bool> gpu;
        dn::RunOn expected;
    } run_on_cases[] = {
        {"auto", false, dn::RunOn::Auto}, {"gpu", false, dn::RunOn::Gpu},  {"cpu", true, dn::RunOn::Cpu},
        {"GPU", false, dn::RunOn::Cpu},   {"GPU", std::nullopt, dn::RunOn::Auto}, {std::nullopt, true, dn::RunOn::Auto},
        {std::nullopt, false, dn::RunOn::Cpu}, {std::nullopt, std::nullopt, dn::RunOn::Auto},
    };
    for (const auto& c : run_on_cases)
        EXPECT_EQ((dn::Settings{.run_on = c.run_on, .gpu = c.gpu}).run_on_choice(), c.expected)
            << c.run_on.value_or("(none)") << " gpu " << (c.gpu ? (*c.gpu ? "true" : "false") : "(none)");

    // Kept in 64 bits, since the largest budget, 10000 × 2^30 bytes, is far beyond 32.
    constexpr std::uint64_t GIB = 1ULL << 30;
    struct BudgetCase {
        std::optional<std::uint32_t> cache_gb;
        // Absent means 20 GiB, and other values are held between 1 and 10000: 0 becomes 1 GiB, 7
        // stays 7 and 50000 becomes 10000.
        std::uint64_t bytes;
    } budget_cases[] = {{std::nullopt, 20 * GIB}, {0, GIB}, {1, GIB}, {7, 7 * GIB}, {10000, 10000 * GIB},
                        {50000, 10000 * GIB}, {4294967295U, 10000 * GIB}};
    for (const auto& c : budget_cases)
        EXPECT_EQ((dn::Settings{.cache_gb = c.cache_gb}).cache_budget_bytes(), c.bytes) << c.cache_gb.value_or(20);
}

TEST(DenoiseSettings, WritesSixKeysInOrderAndReadsThemBack) {
    zorva_test::TempDir dir;
    // Neither of these two folder levels exists yet, so writing has to create both.
    const fs::path models = dir.path() / "new" / "denoise-models";
    ASSERT_TRUE(dn::write_settings(models, {}));
    // Settings left unset are written as null and not omitted. The text is compared exactly, so
    // key order, indentation and the lack of a final newline are all fixed here.
    EXPECT_EQ(read_file(models / "settings.json"),
              "{\n  \"model\": null,\n  \"auto\": null,\n  \"cacheGb\": null,\n  \"threads\": null,\n  \"runOn\": null,\n"
              "  \"gpu\": null\n}");
    // Values at the edges: a cache size of 0 must come back as 0, because the limits belong to
    // cache_budget_bytes and not to the stored file. This write also replaces an existing file.
    const dn::Settings full{"m1", true, 0, 4294967295U, "cpu", false};
    ASSERT_TRUE(dn::write_settings(models, full));
    EXPECT_EQ(dn::read_settings(models), full);
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(fs::exists(models / "settings.part"));
}

TEST(DenoiseSettings, WriteFailuresSayWhatFailed) {
    zorva_test::TempDir dir;
    // A plain file as the parent makes creating the folder fail for any user, whereas denied
    // permissions would not stop root.
    write_file(dir.path() / "plain", "a file where the folder should be");
    auto made = dn::write_settings(dir.path() / "plain" / "models", {});
    ASSERT_FALSE(made);
    EXPECT_THAT(made.error().message, HasSubstr("could not create the denoise models folder: "));

    fs::create_directories(dir.path() / "models" / "settings.json");  // a folder in the file's place
    auto written = dn::write_settings(dir.path() / "models", {});
    ASSERT_FALSE(written);
    // The message has to name the settings file itself, the path a user would recognise.
    EXPECT_THAT(written.error().message, HasSubstr("could not write " + (dir.path() / "models" / "settings.json").string() + ": "));
}

TEST(DenoiseSettings, ReadCappedTakesOnlySmallRegularFiles) {
    zorva_test::TempDir dir;
    write_file(dir.path() / "four", "abcd");
    // The cap is inclusive: four bytes pass a cap of 4 and fail a cap of 3. A refused file gives
    // no value at all, never its first bytes.
    EXPECT_EQ(dn::read_capped(dir.path() / "four", 4), "abcd");
    EXPECT_EQ(dn::read_capped(dir.path() / "four", 3), std::nullopt);
    EXPECT_EQ(dn::read_capped(dir.path() / "missing", 4), std::nullopt);
    EXPECT_EQ(dn::read_capped(dir.path(), 4), std::nullopt);
    // Nobody ever writes to this FIFO: reading it must not wait.
    ASSERT_EQ(mkfifo((dir.path() / "settings.json").c_str(), 0600), 0);
    EXPECT_EQ(dn::read_capped(dir.path() / "settings.json", 4096), std::nullopt);
    EXPECT_EQ(dn::read_settings(dir.path()), dn::Settings{});
}

// Keeps the order of the list, so comparing the result checks the sorting too.
std::vector<std::string> ids(const std::vector<dn::Installed>& models) {
    std::vector<std::string> out;
    for (const auto& m : models) out.push_back(m.manifest.id);
    return out;
}

TEST(DenoiseInstalled, ListsOnlyWholeModelsNamedByTheirFolder) {
    zorva_test::TempDir dir;
    const fs::path models = dir.path();
    // Installed in the order b, a10 but expected back as a10, b, which shows that the list is
    // sorted.
    install(models, "b", "b");
    install(models, "a10", "a10");
    // This folder and the next agree with their ids and hold both files; it is the capital letter
    // and the space that rule them out.
    install(models, "Upper", "Upper");
    install(models, "with space", "with space");
    // The description gives another id than the folder's name, so the model is left out.
    install(models, "other", "another");
    write_file(models / "no-network" / "denoise-model.json", description("no-network"));
    // The network's name exists but is a folder, so a check for mere existence would wrongly
    // accept this model.
    fs::create_directories(models / "network-folder" / "model.onnx");
    write_file(models / "network-folder" / "denoise-model.json", description("network-folder"));
    write_file(models / "no-description" / "model.onnx", "x");
    write_file(models / "bad-description" / "model.onnx", "x");
    write_file(models / "bad-description" / "denoise-model.json", "{");
    // The bulk is in the description, over 65536 bytes of it; the network file has only 10.
    install(models, "huge", "huge", 10, ", \"notes\": \"" + std::string(65536, 'n') + "\"");
    // A valid description, but in a plain file directly under the models folder, where only
    // folders can be models.
    write_file(models / "plain-file", description("plain-file"));
    write_file(models / "settings.json", R"({"model": "b"})");
    fs::create_directories(models / ".downloads");

    const auto found = dn::installed_models(models);
    EXPECT_EQ(ids(found), (std::vector<std::string>{"a10", "b"}));
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].model, models / "a10" / "model.onnx");
    // No "installed.json" was written for this model, so its acceptance record is a JSON null.
    EXPECT_TRUE(found[0].accepted.is_null());
    // A missing models folder gives an empty list and does not throw.
    EXPECT_TRUE(dn::installed_models(dir.path() / "missing").empty());
}

// The fingerprint is the id, "@", a digest, ":" and the network file's size. The digest comes from
// the acceptance record if it has one as text, else from the description, else it is left empty,
// as in "m1@:1000".
TEST(DenoiseInstalled, AcceptanceRecordAndFingerprint) {
    // Two different digests, so the fingerprint shows which source was used.
    const std::string digest(64, 'a'), recorded(64, 'b');
    struct Case {
        const char* name;
        std::string extra;                     // description members
        std::optional<std::string> installed;  // "installed.json"
        std::string fingerprint;
    } cases[] = {
        {"no digest anywhere", "", std::nullopt, "m1@:1000"},
        {"the description's digest", ", \"sha256\": \"" + digest + "\"", std::nullopt, "m1@" + digest + ":1000"},
        {"the recorded digest first", ", \"sha256\": \"" + digest + "\"", R"({"sha256": ")" + recorded + R"("})",
         "m1@" + recorded + ":1000"},
        {"a recorded digest that is no text", ", \"sha256\": \"" + digest + "\"", R"({"sha256": 7})",
         "m1@" + digest + ":1000"},
        {"a record that is not JSON", "", "{", "m1@:1000"},
        {"a record over its cap", "", R"({"sha256": ")" + std::string(8192, 'c') + R"("})", "m1@:1000"},
    };
    for (const auto& c : cases) {
        zorva_test::TempDir dir;
        install(dir.path(), "m1", "m1", 1000, c.extra);
        if (c.installed) write_file(dir.path() / "m1" / "installed.json", *c.installed);
        const auto found = dn::installed_models(dir.path());
        // A broken or oversized record must not hide the model; it only counts as having no
        // digest.
        ASSERT_EQ(found.size(), 1U) << c.name;
        EXPECT_EQ(found[0].fingerprint(), c.fingerprint) << c.name;
    }
}

Photo photo(std::optional<std::string> content_hash, Source source, std::uint64_t file_size) {
    Photo p;
    p.content_hash = std::move(content_hash);
    p.source = std::move(source);
    p.file_size = file_size;
    return p;
}

// The keys are pinned as literals, so a change to the hash, or to what is fed to it and in what
// order, fails here even if the keys still differ from each other.
TEST(DenoiseProductKey, HashesTheFingerprintAndTheSource) {
    // Pinned from libs/preview/tests/siphash_ref.py over the fed texts and numbers.
    struct Case {
        const char* name;
        // The first two photos share path and size and differ only in the content hash, yet their
        // keys differ.
        Photo photo;
        const char* key;
    } cases[] = {
        {"content hash", photo("0123456789abcdef0123456789abcdef", Source::file("/photos/a.dng"), 1000),
         "a9285ccef271516b7901beb25db650ee"},
        {"file", photo(std::nullopt, Source::file("/photos/a.dng"), 1000), "0dd31cc23c040a8ec45d2eef2670ac3c"},
        {"demo", photo(std::nullopt, Source::demo(3), 0), "307c849e012937ab118c30f41a241797"},
    };
    for (const auto& c : cases) EXPECT_EQ(dn::product_key("m1@:1000", c.photo), c.key) << c.name;
}

TEST(DenoiseProductKey, FollowsTheSourceOnlyWithoutAContentHash) {
    const std::string hash = "0123456789abcdef0123456789abcdef";
    const auto key = [](const Photo& p) { return dn::product_key("m1@:1000", p); };
    // The same content in another folder keeps its key, so a moved photo still finds its denoised
    // picture.
    EXPECT_EQ(key(photo(hash, Source::file("/a/x.dng"), 10)), key(photo(hash, Source::file("/b/x.dng"), 10)));
    EXPECT_NE(key(photo(std::nullopt, Source::file("/a/x.dng"), 10)), key(photo(std::nullopt, Source::file("/b/x.dng"), 10)));
    // Without a content hash the file size counts too: 10 against 11 bytes at one path gives two
    // keys.
    EXPECT_NE(key(photo(std::nullopt, Source::file("/a/x.dng"), 10)), key(photo(std::nullopt, Source::file("/a/x.dng"), 11)));
}

TEST(DenoiseProductKey, ANewNetworkFileOfAnotherSizeChangesEveryKey) {
    zorva_test::TempDir dir;
    install(dir.path(), "m1", "m1", 1000);
    const Photo p = photo(std::nullopt, Source::file("/a/x.dng"), 10);
    // The key is worked out before the file is replaced. `at` throws if no model is found, where
    // plain indexing would be undefined.
    const std::string before = dn::product_key(dn::installed_models(dir.path()).at(0).fingerprint(), p);
    // The extra byte is what counts. There is no digest here, so new contents of the same 1000
    // bytes would leave the fingerprint at "m1@:1000".
    write_file(dir.path() / "m1" / "model.onnx", std::string(1001, 'y'));
    const auto after = dn::installed_models(dir.path()).at(0).fingerprint();
    EXPECT_EQ(after, "m1@:1001");
    EXPECT_NE(dn::product_key(after, p), before);
}

// Codes 0, 1 and 2 are red, green and blue, listed row by row and followed by the pattern's width
// and height. The layout is the column and row of red in the 2 × 2 cell: GBRG is {1, 2, 0, 1},
// with red at index 2, so column 0 of row 1, Layout{0, 1}.
TEST(DenoiseLayout, TheCellAtTheOriginWrappingThePattern) {
    using Layout = zorva::denoise_core::bayer::Layout;
    struct Case {
        const char* name;
        zorva::raw::Cfa cfa;
        // No value for patterns that are not a repeated Bayer cell. The last two cases are
        // malformed: an empty code list must not be indexed, nor a width of zero used as a
        // divisor.
        std::optional<Layout> expected;
    } cases[] = {
        {"RGGB", {{0, 1, 1, 2}, 2, 2}, Layout{0, 0}},
        {"GRBG", {{1, 0, 2, 1}, 2, 2}, Layout{1, 0}},
        {"GBRG", {{1, 2, 0, 1}, 2, 2}, Layout{0, 1}},
        {"BGGR", {{2, 1, 1, 0}, 2, 2}, Layout{1, 1}},
        {"a 4x2 repeat of RGGB", {{0, 1, 0, 1, 1, 2, 1, 2}, 4, 2}, Layout{0, 0}},
        {"one code", {{0}, 1, 1}, std::nullopt},
        {"X-Trans", {{1, 1, 0, 1, 1, 2, 1, 1, 2, 1, 1, 0, 2, 0, 1, 0, 2, 1, 1, 1, 2, 1, 1, 0, 1, 1, 0, 1, 1, 2,
                      0, 2, 1, 2, 0, 1}, 6, 6}, std::nullopt},
        {"no codes", {{}, 2, 2}, std::nullopt},
        {"no width", {{0, 1, 1, 2}, 0, 2}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dn::layout_of(c.cfa), c.expected) << c.name;
}

}  // namespace
}  // namespace denoise_settings

namespace denoise_make_error {
namespace {

namespace fs = std::filesystem;
namespace dn = zorva::engine::denoise;
using RunError = zorva::denoise_core::run::Error;

// Cancelling keeps a variant of its own, so callers can tell it from a failure. The other run
// errors all become Failed, with their message and kind carried over unchanged.
TEST(DenoiseMakeError, FromARunError) {
    const auto cancelled = dn::MakeError::from(RunError::cancelled());
    EXPECT_EQ(cancelled.variant(), dn::MakeError::Variant::Cancelled);
    EXPECT_EQ(cancelled.kind(), zorva::base::ErrorKind::Cancelled);
    for (const RunError& error : {RunError::run("the card was lost"), RunError::load("no such operator"),
                                  RunError::output("3 values"), RunError::no_memory()}) {
        const auto made = dn::MakeError::from(error);
        EXPECT_EQ(made.variant(), dn::MakeError::Variant::Failed) << error.message();
        EXPECT_EQ(made.message(), error.message());
        EXPECT_EQ(made.kind(), error.kind()) << error.message();
    }
}

TEST(DenoiseGpuSetUps, ForgettingRemovesEveryInstalledModelsMarker) {
    zorva_test::TempDir dir;
    // Repeats write_file, which sits in another namespace's unnamed namespace and is not visible
    // by its plain name here.
    const auto put = [](const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    // Declared as a string, not auto, because the raw literals below can only be joined to a
    // std::string.
    for (const std::string id : {"m1", "m2"}) {
        // The description has to be complete and its id equal to the folder's name, or the model
        // would not be listed and its marker would stay.
        put(dir.path() / id / "denoise-model.json",
            R"({"id": ")" + id +
                R"(", "name": "Model", "version": "1", "domain": "bayerToRgb", "tile": 256, "overlap": 16, "gain": {"kind": "none"}})");
        put(dir.path() / id / "model.onnx", "x");
        put(dir.path() / id / dn::GPU_SETUP_MARKER, "setting up\n");
    }
    put(dir.path() / "stray" / dn::GPU_SETUP_MARKER, "setting up\n");  // no model here
    dn::forget_gpu_set_ups(dir.path());
    EXPECT_FALSE(fs::exists(dir.path() / "m1" / dn::GPU_SETUP_MARKER));
    EXPECT_FALSE(fs::exists(dir.path() / "m2" / dn::GPU_SETUP_MARKER));
    // The stray marker survives because forgetting goes through the installed models and not
    // through every folder.
    EXPECT_TRUE(fs::exists(dir.path() / "stray" / dn::GPU_SETUP_MARKER));
    EXPECT_TRUE(fs::exists(dir.path() / "m1" / "model.onnx"));
    // Nothing to check afterwards: the call only has to return without throwing when the folder
    // does not exist.
    dn::forget_gpu_set_ups(dir.path() / "missing");
}

}  // namespace
}  // namespace denoise_make_error
