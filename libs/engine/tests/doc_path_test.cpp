// Stored catalog paths made local: what the engine accepts, and properties over random texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "zorva/engine/migrate/doc_path.h"

namespace {

namespace fs = std::filesystem;
using quarn::docpath::Refused;
using zorva::engine::doc_path::resolve;

TEST(DocPath, AcceptsOnlyAbsoluteLocalPaths) {
    const fs::path base = "/Users/me/Cat/cat.lrcat";
    // The base is the catalog file, so the text is taken from its folder: /Users/me/Cat, one up,
    // then Photos.
    EXPECT_EQ(resolve("..\\Photos\\x.jpg", base), fs::path("/Users/me/Photos/x.jpg"));
    EXPECT_EQ(resolve("file:///Users/me/My%20Photos/x.jpg"), fs::path("/Users/me/My Photos/x.jpg"));
    // An empty error is still a failure: the text names no place on this machine, but no
    // particular rule refused it.
    EXPECT_EQ(resolve("C:\\Photos\\x.jpg", base).error(), std::nullopt) << "a Windows drive is not a place here";
    EXPECT_EQ(resolve("x.jpg").error(), std::nullopt) << "relative without a base";
    EXPECT_EQ(resolve("\\\\server\\photos\\x.jpg", base).error(), Refused::Remote);
    // The device name counts even with an extension, and it is reported ahead of the plain "no
    // place here" that the same drive gives for x.jpg.
    EXPECT_EQ(resolve("C:\\Photos\\CON.jpg").error(), Refused::Device);
    EXPECT_EQ(resolve("mailto:me").error(), Refused::NotFile);
    EXPECT_EQ(resolve("/a/\tb").error(), Refused::Invalid);
}

TEST(DocPath, ARelativeBaseIsMadeAbsoluteAgainstTheCurrentFolder) {
    EXPECT_EQ(resolve("x.jpg", fs::path("Cat/c.lrcat")), fs::current_path() / "Cat/x.jpg");
    // A bare file name as the base stands in the current folder, so one step up leads to that
    // folder's parent.
    EXPECT_EQ(resolve("../x.jpg", fs::path("c.lrcat")), fs::current_path().parent_path() / "x.jpg");
}

// Random texts of separators, letters, colons, dots, escapes, spaces and non-ASCII.
std::string random_text(std::mt19937& rng) {
    // Some pieces matter through their neighbours: escapes that decode to separators, a lone %E9
    // that is not valid UTF-8 beside the valid pair %C3%A9, and percent signs with no proper
    // digits after them.
    static const std::vector<std::string> PIECES = {
        "/", "\\", "//", "\\\\", "a", "B", "zz", ":", "C:", "c|", ".", "..", "...", " ", "%20", "%2F", "%5C", "%41",
        "%E9", "%C3%A9", "%", "%Z", "file:", "FILE://", "localhost", "\u00e9", "\u65e5", "\u00a0", "x.jpg", "CON", "COM1",
    };
    std::string out;
    // Zero to eleven pieces, so the empty text is tried too.
    const std::size_t n = rng() % 12;
    for (std::size_t i = 0; i < n; ++i) out += PIECES[rng() % PIECES.size()];
    return out;
}

TEST(DocPath, PropertiesOverRandomTexts) {
    // The seed is fixed and the numbers are used with a plain remainder. The generator's sequence
    // is set by the C++ standard, so a failure comes back with the same texts on every run.
    std::mt19937 rng(1229);
    const std::vector<std::optional<fs::path>> bases = {std::nullopt, fs::path("/Users/me/Cat/cat.lrcat"), fs::path("/c.lrcat")};
    std::size_t accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string stored = random_text(rng);
        const auto& base = bases[static_cast<std::size_t>(i) % bases.size()];
        const auto once = resolve(stored, base);
        // A refusal is a valid answer to random text; the properties bind only what was accepted.
        if (!once) continue;
        ++accepted;
        const std::string text = once->string();
        ASSERT_TRUE(text.starts_with('/')) << stored << " -> " << text;
        for (const auto& part : fs::path(text).relative_path()) {
            // An empty part would come from a trailing separator.
            ASSERT_FALSE(part.empty() || part == "." || part == "..") << stored << " -> " << text;
        }
        ASSERT_EQ(text.find("//"), std::string::npos) << stored << " -> " << text;
        // The root alone is the one path that may end in a slash.
        if (text.size() > 1) ASSERT_FALSE(text.ends_with('/')) << stored << " -> " << text;
        // Without the cast, bytes of non-ASCII letters are negative where char is signed, and
        // would fail the comparison.
        for (const char c : text) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << stored << " -> " << text;
        // A resolved path must be a fixed point, so that resolving it once more does no harm.
        const auto twice = resolve(text, base);
        ASSERT_TRUE(twice) << stored << " -> " << text;
        ASSERT_EQ(*twice, *once) << stored;
    }
    // A resolver that refused everything would satisfy all the properties above, so at least one
    // text in twenty has to get through.
    EXPECT_GT(accepted, 1000u) << "the texts reach the accepting paths";
}

}  // namespace
