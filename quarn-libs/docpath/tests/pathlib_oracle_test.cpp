// Windows path forms parsed here and by Python's pathlib.PureWindowsPath: the same drive, root
// and parts.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "quarn/docpath/docpath.h"
#include "shared_tools.h"

namespace {

using namespace quarn::docpath;

// Drive (with its verbatim or share prefix), root, then the components, tab-separated.
std::string as_pathlib(const Parsed& p) {
    struct Visit {
        std::pair<std::string, std::string> operator()(const Relative&) const { return {"", ""}; }
        std::pair<std::string, std::string> operator()(const Rooted&) const { return {"", "\\"}; }
        std::pair<std::string, std::string> operator()(const DriveRelative& d) const { return {std::string{d.letter, ':'}, ""}; }
        std::pair<std::string, std::string> operator()(const Drive& d) const { return {std::string{d.letter, ':'}, "\\"}; }
        std::pair<std::string, std::string> operator()(const VerbatimDrive& d) const {
            return {std::string("\\\\?\\") + d.letter + ':', "\\"};
        }
        std::pair<std::string, std::string> operator()(const Share& s) const {
            return {(s.verbatim ? "\\\\?\\UNC\\" : "\\\\") + s.server + "\\" + s.share, "\\"};
        }
    };
    const auto [drive, root] = std::visit(Visit{}, p.root);
    std::string line = drive + "\t" + root;
    for (const std::string& c : p.components) line += "\t" + c;
    return line;
}

std::string component(std::mt19937& rng) {
    static const std::vector<std::string> PIECES = {"a", "Photos", "2024", "x.jpg", "My Photos", "caf\u00e9", "\u65e5\u672c",
                                                    "a.b.c", "v1_2", "-", "R\u00e9sum\u00e9 final", "ALL CAPS.TIF"};
    return PIECES[rng() % PIECES.size()];
}

std::string joined(std::mt19937& rng, int count, bool mixed) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += mixed && rng() % 2 ? "/" : "\\";
        out += component(rng);
    }
    return out;
}

// Drive, drive-relative, share and \\?\C:\ forms without device names, "..", or components of
// dots and spaces.
std::vector<std::string> generated_paths() {
    std::mt19937 rng(20261229);
    std::vector<std::string> out;
    const std::string letters = "CdZx";
    for (int i = 0; i < 400; ++i) {
        const char letter = letters[rng() % letters.size()];
        const int count = static_cast<int>(rng() % 5);
        switch (i % 4) {
        case 0: out.push_back(std::string{letter, ':', rng() % 2 ? '/' : '\\'} + joined(rng, count, true)); break;
        case 1: out.push_back(std::string{letter, ':'} + joined(rng, count, true)); break;
        case 2: out.push_back("\\\\" + component(rng) + "\\" + component(rng) + (count ? "\\" + joined(rng, count, true) : "")); break;
        default: out.push_back(std::string("\\\\?\\") + letter + ":\\" + joined(rng, count, false)); break;
        }
    }
    return out;
}

TEST(PathlibOracle, WindowsFormsSplitAsPythonSplitsThem) {
    zorva_test::require_tool("python3");
    zorva_test::TempDir dir;
    const std::vector<std::string> paths = generated_paths();
    std::string input;
    for (const std::string& p : paths) input += p + "\n";
    zorva_test::write_text(dir.path() / "paths.txt", input);
    const std::string script =
        "import sys, pathlib\n"
        "for line in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
        "    p = pathlib.PureWindowsPath(line)\n"
        "    parts = list(p.parts[1:] if p.anchor else p.parts)\n"
        "    print('\\t'.join([p.drive, p.root] + parts))\n";
    zorva_test::write_text(dir.path() / "split.py", script);
    const auto ran = zorva_test::run("/usr/bin/python3 " + zorva_test::shell_quote(dir.path() / "split.py") + " " +
                                     zorva_test::shell_quote(dir.path() / "paths.txt"),
                                     zorva_test::Stderr::dropped);
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::istringstream lines(ran.output);
    std::string theirs;
    for (const std::string& p : paths) {
        ASSERT_TRUE(std::getline(lines, theirs)) << "no answer for " << p;
        const auto ours = parse(p, true);
        ASSERT_TRUE(ours) << p << ": " << display(ours.error());
        EXPECT_EQ(as_pathlib(*ours), theirs) << p;
    }
}

// Where the two differ on purpose, each with its reason.
TEST(PathlibOracle, KnownDifferences) {
    // pathlib splits device names like any other (is_reserved tells them apart, and takes COM0
    // and LPT0 for file names); here they are refused, COM0 and the superscript digits included.
    EXPECT_EQ(parse("C:\\COM0\\x", true).error(), Refused::Device);
    EXPECT_EQ(parse("C:\\LPT\u00b2", true).error(), Refused::Device);
    // pathlib reads //?/UNC/ as the verbatim form; only \\?\ exactly is verbatim here, the
    // other spellings of the prefix are normalised by Windows before use.
    EXPECT_EQ(parse("//?/UNC/s/t/a", true)->root, Root(Share{"s", "t", false}));
    // pathlib's drive of \\.\UNC\s\t is "\\.\UNC"; here it is the share s\t, as Windows reads it.
    EXPECT_EQ(parse("\\\\.\\UNC\\s\\t\\a", true)->root, Root(Share{"s", "t", false}));
}

}  // namespace
