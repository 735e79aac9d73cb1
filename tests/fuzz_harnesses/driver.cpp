// Each fuzz target's harness fed what its fuzzer starts from: the empty input, its seed files
// and what its seed scripts write (cmake/ZorvaFuzz.cmake). A harness aborts or traps where its
// fuzzer would report a find, so a crash here names the harness of the test that ran last.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harnesses.h"
#include "python_ref.h"

namespace zorva_fuzz {
namespace {

namespace fs = std::filesystem;

struct Seeds {
    std::vector<std::string> files;
    std::vector<std::string> scripts;  // a script and its arguments, the folder to write into to come
};

// fuzz_targets.txt: "target NAME" opens a record; its "seed" and "script" lines are kept.
std::map<std::string, Seeds> read_manifest(const char* path) {
    std::map<std::string, Seeds> out;
    std::ifstream in(path);
    Seeds* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string word = line.substr(0, space), rest = line.substr(space + 1);
        if (word == "target") current = &out[rest];
        else if (current && word == "seed") current->files.push_back(rest);
        else if (current && word == "script") current->scripts.push_back(rest);
    }
    return out;
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SeedRun : public testing::Test {
public:
    SeedRun(Harness harness, Seeds seeds) : harness_(harness), seeds_(std::move(seeds)) {}

    void TestBody() override {
        std::vector<fs::path> files(seeds_.files.begin(), seeds_.files.end());
        const fs::path made = fs::temp_directory_path() / ("zorva-seeds-" + std::string(harness_.name) + "-" +
                                                           std::to_string(::getpid()));
        fs::create_directories(made);
        for (const std::string& script : seeds_.scripts) {
            const std::string first = script.substr(0, script.find(' '));
            const std::string args = script.substr(first.size()) + " '" + made.string() + "'";
            std::string out;
            ASSERT_TRUE(zorva_test::run_python(std::string(SOURCE_DIR) + "/" + first, args, out)) << out;
        }
        if (fs::exists(made))
            for (const auto& entry : fs::recursive_directory_iterator(made))
                if (entry.is_regular_file()) files.push_back(entry.path());
        ASSERT_FALSE(files.empty()) << harness_.name << " has no seeds: its fuzzer would start from nothing";
        harness_.run(nullptr, 0);
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            const auto bytes = read_bytes(file);
            std::fprintf(stderr, "%s %s\n", harness_.name, file.string().c_str());
            harness_.run(bytes.data(), bytes.size());
        }
        std::error_code ignored;
        fs::remove_all(made, ignored);
    }

private:
    Harness harness_;
    Seeds seeds_;
};

}  // namespace
}  // namespace zorva_fuzz

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto manifest = zorva_fuzz::read_manifest(zorva_fuzz::MANIFEST);
    if (manifest.empty()) {
        std::fprintf(stderr, "no fuzz targets in %s\n", zorva_fuzz::MANIFEST);
        return 1;
    }
    for (const auto& harness : zorva_fuzz::HARNESSES) {
        testing::RegisterTest("FuzzHarnesses", harness.name, nullptr, nullptr, __FILE__, __LINE__,
                              [harness, seeds = manifest[harness.name]]() -> testing::Test* {
                                  return new zorva_fuzz::SeedRun(harness, seeds);
                              });
    }
    return RUN_ALL_TESTS();
}
