// Whole files and part files are written only through the safe writer of this library: a
// truncating open elsewhere in the program is one of the few files that are rewritten in
// place on purpose, each with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program's own files that are opened truncated, and why that is no part-file write.
const std::map<std::string, std::string> REWRITTEN_IN_PLACE = {
    {"libs/catalog/src/lock/library_lock.cpp", "the lock's owner record, written while the lock is held"},
    {"libs/engine/src/library/smart_folder.cpp", "a one-byte probe of whether the folder is writable, removed at once"},
    {"apps/zorva/src/logging.cpp", "the program's log, begun afresh at each start after the rotation"},
    {"apps/loupedeck-zorva/src/log.cpp", "the agent's log, emptied when it grew too large"},
};

bool source_file(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".h"; }

// The sources of the program (its libraries and programs; tests and benchmarks aside) that
// open a file truncated, relative to the checkout.
std::set<std::string> truncating_sources(const fs::path& root) {
    std::set<std::string> out;
    for (const char* top : {"libs", "apps", "quarn-libs"}) {
        if (!fs::exists(root / top)) continue;
        for (auto it = fs::recursive_directory_iterator(root / top); it != fs::recursive_directory_iterator(); ++it) {
            const auto relative = fs::relative(it->path(), root).generic_string();
            const auto name = it->path().filename().string();
            if (it->is_directory() && (name == "tests" || name == "bench" || relative == "libs/fsx")) {
                it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file() || !source_file(it->path())) continue;
            std::ifstream in(it->path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            if (text.find("O_TRUNC") != std::string::npos) out.insert(relative);
        }
    }
    return out;
}

TEST(Writers, NoFileIsTruncatedOutsideTheSafeWriterButThoseRewrittenInPlace) {
    const fs::path root = ZORVA_SOURCE_DIR;
    ASSERT_TRUE(fs::exists(root / "libs" / "fsx")) << root;
    for (const auto& source : truncating_sources(root))
        EXPECT_TRUE(REWRITTEN_IN_PLACE.contains(source))
            << source << " opens a file truncated: write it through zorva/fsx/safe_write.h or temp_file.h";
}

}  // namespace
