// The hand-made model files of tests/onnx/make_cases.py: each row is run through the dump tool
// in a child process and must print its exact error text or the values it names, with a peak
// memory under twice the file's size plus 64 MiB.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

#include "model_files.h"
#include "sanitizer_bounds.h"

namespace {

using nlohmann::json;
using zorva_faces_test::run_script;
using zorva_faces_test::run_tool;

// Runs the dump tool on generated model files and compares the JSON it prints with what each
// file's row expects. The suite setup has a script write the files and a list of rows into a
// temporary folder, once for all tests. Each test then picks its rows by mode through run_rows.
// The folder and rows are static and shared, so tests must only read them.
class ModelRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new zorva_test::TempDir;
        std::string out;
        ASSERT_TRUE(run_script("make_cases.py", "'" + dir_->path().string() + "'", out)) << out;
        std::ifstream in(dir_->path() / "manifest.jsonl");
        // Each line of the list is a JSON object of its own.
        for (std::string line; std::getline(in, line);) rows_.push_back(json::parse(line));
        ASSERT_FALSE(rows_.empty());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        rows_.clear();
    }

    // Every row of these modes.
    static void run_rows(const std::set<std::string>& modes) {
        bool any = false;
        for (const json& row : rows_) {
            if (!modes.contains(row["mode"].get<std::string>())) continue;
            any = true;
            const std::string name = row["name"];
            SCOPED_TRACE(name);
            std::vector<std::string> args{row["mode"], row["file"]};
            for (const auto& a : row["args"]) args.push_back(a);
            const auto r = run_tool(args);
            ASSERT_EQ(r.status, 0) << r.output;
            // With false as the last argument, bad JSON gives a discarded value instead of an
            // exception, so the next check can show the output.
            const json got = json::parse(r.output, nullptr, false);
            ASSERT_FALSE(got.is_discarded()) << r.output;
            if (row.contains("error")) {
                EXPECT_EQ(got.value("error", std::string("(none)")), row["error"].get<std::string>()) << r.output;
            } else {
                EXPECT_FALSE(got.contains("error")) << r.output;
                for (const auto& [key, value] : row["has"].items()) EXPECT_EQ(got[key], value) << key << ": " << r.output;
            }
            if (row.contains("max_bytes_read"))
                EXPECT_LE(got["bytes_read"].get<std::uint64_t>(), row["max_bytes_read"].get<std::uint64_t>());
            const std::uint64_t size = std::filesystem::file_size(row["file"].get<std::string>());
            // For a file of 10 MiB the figure passed on is 2 * 10 + 64 = 84 MiB.
            EXPECT_LT(r.peak_bytes, zorva_test::memory_bound(2 * size + (64u << 20))) << "peak memory for a file of " << size << " bytes";
        }
        // Without this, a mode that matches no row would pass without testing anything.
        EXPECT_TRUE(any);
    }

    static zorva_test::TempDir* dir_;
    static std::vector<json> rows_;
};

zorva_test::TempDir* ModelRows::dir_ = nullptr;
std::vector<json> ModelRows::rows_;

TEST_F(ModelRows, TheProbeReadsHeadersAndRefusesDamagedFiles) { run_rows({"probe"}); }

TEST_F(ModelRows, TheLoaderKeepsItsLimitsAndRefusesWhatItCannotRun) { run_rows({"load", "summary"}); }

TEST_F(ModelRows, GraphsAreCheckedAndTheirShapesInferred) { run_rows({"infer"}); }

}  // namespace
