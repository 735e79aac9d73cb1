// A library's public interface fails with a kind: no `std::expected<…, std::string>` in the
// public headers of the libraries whose callers tell their failures apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_dirs.h"

namespace {

namespace fs = std::filesystem;

// The libraries checked, by their public header folders.
constexpr std::string_view CHECKED[] = {"libs/engine/include", "libs/gpu/include", "libs/merge/include",
                                        "libs/print/include", "libs/sqlitefile/include", "libs/looks/include",
                                        "libs/foreign/include", "libs/fetch/include", "libs/geocode/include"};

// Headers not yet moved to kinds; each is moved off this list as it changes.
const std::set<std::string> NOT_YET = {};

// Copies the text and leaves out each run from "//" up to its line end, so a type named only in a
// comment never reaches error_types().
std::string without_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "//") {
            // Jumps to the line end, and the append below then copies the newline itself, so "a //
            // b\nc" becomes "a \nc" and the lines stay apart. A comment that ends the text has no
            // newline to find, and the loop stops there.
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
        }
        out += text[i];
    }
    return out;
}

// The error types of every std::expected the text names: the last top-level argument of each.
std::vector<std::string> error_types(std::string_view text) {
    std::vector<std::string> out;
    constexpr std::string_view OPEN = "std::expected<";
    // Resuming one character on, not past the closing bracket, lets an expected nested in
    // another's arguments be found on its own.
    for (std::size_t at = text.find(OPEN); at != std::string_view::npos; at = text.find(OPEN, at + 1)) {
        int depth = 1;
        std::size_t last = at + OPEN.size();
        std::size_t i = last;
        for (; i < text.size() && depth > 0; ++i) {
            const char c = text[i];
            if (c == '<' || c == '(') ++depth;
            if (c == '>' || c == ')') --depth;
            // Only a comma at depth 1 separates the expected's own arguments. In
            // "std::expected<std::pair<int, std::string>, base::ErrorCause>" the first comma is at
            // depth 2 and is passed over, the second moves `last` to just after it.
            if (c == ',' && depth == 1) last = i + 1;
        }
        std::string type;
        // The loop steps once more after the closing bracket brings depth to 0, so i - 1 is that
        // bracket's index and the type ends before it. Dropping spaces and newlines makes a type
        // broken over lines compare equal to one written on a single line.
        for (char c : text.substr(last, i - 1 - last))
            if (c != ' ' && c != '\n') type += c;
        out.push_back(type);
    }
    return out;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PublicErrors, TheParserFindsTheErrorTypeOverLinesAndNestedArguments) {
    struct Case {
        const char* text;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {"std::expected<void, std::string> f();", {"std::string"}},
        {"std::expected<std::pair<int, std::string>, base::ErrorCause> f();", {"base::ErrorCause"}},
        {"std::expected<std::vector<std::uint8_t>,\n              std::string> f();", {"std::string"}},
        {"std::expected<std::optional<std::vector<Id>>, std::string> a(); std::expected<int, Error> b();",
         {"std::string", "Error"}},
        {"std::function<std::expected<Bytes, std::string>(const std::string& path)>", {"std::string"}},
    };
    // Goes through both steps, as the header check does.
    for (const Case& c : cases) EXPECT_EQ(error_types(without_comments(c.text)), c.types) << c.text;
    EXPECT_TRUE(error_types(without_comments("// std::expected<void, std::string> in a comment\nint x;")).empty());
}

TEST(PublicErrors, NoPublicHeaderFailsWithABareText) {
    const fs::path root = ZORVA_SOURCE_DIR;
    std::vector<std::string> bare, moved;
    for (const std::string_view folder : CHECKED) {
        // A renamed or missing folder stops the test here, so it can't pass by having nothing to
        // look at.
        ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
            // Relative to the root with forward slashes, such as "libs/gpu/include/a.h"; entries
            // of NOT_YET must have this form to match.
            const std::string name = entry.path().lexically_relative(root).generic_string();
            const auto types = error_types(without_comments(slurp(entry.path())));
            const bool has_bare = std::ranges::find(types, std::string("std::string")) != types.end();
            const bool listed = NOT_YET.contains(name);
            // The list is held to both ways: an unlisted header with a bare text fails the test,
            // and so does a listed one that no longer has any.
            if (has_bare && !listed) bare.push_back(name);
            if (!has_bare && listed) moved.push_back(name);
        }
    }
    EXPECT_TRUE(bare.empty()) << "fails with a bare text (use base::ErrorCause or the library's error): "
                              << testing::PrintToString(bare);
    EXPECT_TRUE(moved.empty()) << "no longer fails with a bare text; take it off the list: "
                               << testing::PrintToString(moved);
}

}  // namespace
