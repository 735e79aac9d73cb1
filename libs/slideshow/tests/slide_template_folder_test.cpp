// The templates folder: which files are listed and in what order, the problems of those that
// can't be, and lookups by name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shared_tools.h"
#include "zorva/fsx/calls.h"
#include "zorva/slideshow/template.h"

namespace slide_template_folder {
namespace {

namespace st = zorva::slideshow::templates;
namespace fs = std::filesystem;
using zorva::fsx::FileCalls;

// Each test writes small files into a temporary folder, scans it into a Listing and compares the
// ids, names and problem texts with exact lists. The scan goes through a table of file calls,
// normally the system's; one test swaps in its own stat to make the metadata disagree with the
// disk. The lookup and summary tests need no folder and build their templates in memory. Names are
// pasted into the JSON text unescaped, so a test name must hold no quote or backslash.
std::string named(std::string_view name) {
    return fmt::format(R"({{"format": "zorva.slideshowTemplate", "version": 1, "name": "{}"}})", name);
}
const std::string BARE = R"({"format": "zorva.slideshowTemplate", "version": 1})";

// Binary mode writes the bytes exactly as given, which the size check relies on. The temporary
// stream closes at the end of the statement, so the file is complete before a scan starts.
void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

st::Listing listed(const fs::path& folder) {
    st::Listing out;
    st::read_dir(folder, out, FileCalls::system());
    return out;
}

// Keeps the listing's order, so comparing the result checks the sorting as well as which templates
// were found.
std::vector<std::string> ids(const st::Listing& l) {
    std::vector<std::string> out;
    for (const auto& t : l.templates) out.push_back(t->id);
    return out;
}

TEST(SlideTemplateFolder, ListsJsonFilesAndReportsTheRest) {
    zorva_test::TempDir dir;
    const fs::path f = dir.path();
    // The extension matches in any case. The id comes from the file's stem and not from the name
    // inside, giving "user:Trip" for "Zebra Trip".
    put(f / "Trip.JSON", named("Zebra Trip"));
    put(f / "trip.json.bak", named("Backup"));
    put(f / "Alpha.json", BARE);  // named by its stem
    put(f / ".json", named("Hidden"));  // no extension
    put(f / "notes.txt", named("Text"));
    put(f / "bad:name.json", named("Bad"));
    // The link points at a valid template, so only its being a link can get it refused.
    fs::create_symlink(f / "Alpha.json", f / "x.json");
    fs::create_directory(f / "folder.json");
    ASSERT_EQ(::mkfifo((f / "y.json").c_str(), 0600), 0);
    // The padding is white space after a complete JSON object, so size is the only thing wrong
    // with this file.
    put(f / "big.json", named("Big") + std::string(st::MAX_FILE_BYTES + 1, ' '));
    put(f / "broken.json", "{");
    // The byte FF never occurs in UTF-8. The problem text has to show it as U+FFFD.
    put(f / "bad\xFF.json", named("Odd"));

    const auto start = std::chrono::steady_clock::now();
    const auto l = listed(f);
    // The FIFO is not opened for reading, so nothing waits on a writer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Files without the .json extension are passed over silently: they appear neither here nor
    // among the problems.
    EXPECT_EQ(ids(l), (std::vector<std::string>{"user:Alpha", "user:Trip"}));
    EXPECT_EQ(l.templates[0]->name, "Alpha");
    EXPECT_EQ(l.templates[1]->name, "Zebra Trip");
    EXPECT_EQ(l.templates[1]->path, f / "Trip.JSON");
    EXPECT_FALSE(l.templates[1]->builtin);

    const std::string odd = "the file name isn't one Kelvara Zorva makes (letters, digits, spaces, - _ ( ) only); rename the file";
    const std::string link = "not a regular file (a link or a folder)";
    // The expected text is taken from the parser itself, so this test checks that its message is
    // passed on after the file name, whatever its wording.
    const auto broken = st::parse("{");
    // Problems come in file name order, which the exact comparison enforces: ':' is byte 3A and
    // sorts before FF, so "bad:name.json" comes first.
    const std::vector<std::string> problems = {
        "bad:name.json: " + odd,
        "bad\uFFFD.json: " + odd,
        fmt::format("big.json: {} bytes is too large for a slideshow template (at most 256 KB)",
                    named("Big").size() + st::MAX_FILE_BYTES + 1),
        "broken.json: " + broken.error().message,
        "folder.json: " + link,
        "x.json: " + link,
        "y.json: " + link,
    };
    EXPECT_EQ(l.problems, problems);
}

// An entry swapped for a link or a FIFO after its metadata was read is still refused, and
// the FIFO is not waited on: the stat here claims every entry is a small regular file.
TEST(SlideTemplateFolder, EntriesSwappedAfterTheirCheck) {
    zorva_test::TempDir dir;
    put(dir / "real.json", named("Real"));
    fs::create_symlink(dir / "real.json", dir / "x.json");
    ASSERT_EQ(::mkfifo((dir / "y.json").c_str(), 0600), 0);
    FileCalls calls = FileCalls::system();
    // Returning 0 reports success. The claimed 10 bytes are fewer than real.json holds, yet it
    // must still be listed, so the claimed size must not cut the read short.
    calls.stat = [](const fs::path&, struct stat& into, bool) {
        into = {};
        into.st_mode = S_IFREG | 0644;
        into.st_size = 10;
        return 0;
    };
    st::Listing l;
    const auto start = std::chrono::steady_clock::now();
    st::read_dir(dir.path(), l, calls);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ids(l), std::vector<std::string>{"user:real"});
    EXPECT_EQ(l.problems, (std::vector<std::string>{"x.json: not a regular file (a link or a folder)",
                                                    "y.json: not a regular file (a link or a folder)"}));
}

TEST(SlideTemplateFolder, MissingOrUnreadableFolder) {
    zorva_test::TempDir dir;
    // A folder that doesn't exist counts as an empty one, while a path that is a file is reported
    // under its full path.
    EXPECT_TRUE(listed(dir / "none").problems.empty());
    put(dir / "file", "not a folder");
    const auto l = listed(dir / "file");
    ASSERT_EQ(l.problems.size(), 1u);
    EXPECT_TRUE(l.problems[0].starts_with((dir / "file").string() + ": ")) << l.problems[0];
}

TEST(SlideTemplateFolder, OrderByLowerCaseNamesAndTheCountLimit) {
    zorva_test::TempDir dir;
    // File names and template names run in opposite directions: t0000 holds N1000 and t1000 holds
    // N0000. Cutting by template name would therefore keep t1000 and drop t0000.
    for (int i = 1000; i >= 0; --i) put(dir / fmt::format("t{:04}.json", i), named(fmt::format("N{:04}", 1000 - i)));
    const auto l = listed(dir.path());
    ASSERT_EQ(l.templates.size(), 1000u);
    EXPECT_EQ(l.problems,
              std::vector<std::string>{dir.path().string() + ": 1001 template files; only the first 1000 are listed"});
    // The files kept are the first by file name; the list is by template name.
    EXPECT_EQ(l.templates.front()->id, "user:t0999");
    EXPECT_EQ(l.templates.front()->name, "N0001");
    EXPECT_EQ(l.templates.back()->id, "user:t0000");
    for (const auto& t : l.templates) EXPECT_NE(t->id, "user:t1000");

    zorva_test::TempDir mixed;
    // "beta" and "Beta" are equal once lower-cased, and the tie goes to a.json before b.json. A
    // plain byte comparison would put "Beta" ahead of "alpha".
    put(mixed / "b.json", named("beta"));
    put(mixed / "a.json", named("Beta"));
    put(mixed / "c.json", named("alpha"));
    put(mixed / "D.json", named("\u00C9clair"));  // after "z" in bytes, lower-cased or not
    EXPECT_EQ(ids(listed(mixed.path())), (std::vector<std::string>{"user:c", "user:a", "user:b", "user:D"}));
}

TEST(SlideTemplateFolder, ByNamePrefersAUserTemplateOverABuiltin) {
    st::Listing l;
    l.templates = st::builtins();
    EXPECT_EQ(l.by_name(" plain black ")->id, "builtin:plain-black");
    EXPECT_EQ(l.by_name("Nothing"), nullptr);
    // Both user templates stand after the builtins, so taking the first match in the list would
    // fail. Between the two, the earlier wins even though the later matches the case exactly.
    l.templates.push_back(std::make_shared<const st::Template>(st::Template{.id = "user:x", .name = "PLAIN BLACK"}));
    l.templates.push_back(std::make_shared<const st::Template>(st::Template{.id = "user:y", .name = "plain black"}));
    EXPECT_EQ(l.by_name("plain black")->id, "user:x");
}

TEST(SlideTemplateFolder, SummariesOfTemplates) {
    // The path holds a byte that isn't UTF-8. The summary replaces it, as nlohmann's dump throws
    // on invalid UTF-8 by default.
    const st::Template user{.id = "user:a", .name = "A", .description = "d", .path = fs::path("/t/a\xFF.json")};
    EXPECT_EQ(user.info(), (nlohmann::json{{"id", "user:a"},
                                           {"name", "A"},
                                           {"builtin", false},
                                           {"group", "user"},
                                           {"description", "d"},
                                           {"path", "/t/a\uFFFD.json"}}));
    // An empty description or path leaves its key out of the summary. The group is "user" here
    // although the id has no "user:" prefix.
    const st::Template previous{.id = "previous", .name = "Previous settings"};
    EXPECT_EQ(previous.info(),
              (nlohmann::json{{"id", "previous"}, {"name", "Previous settings"}, {"builtin", false}, {"group", "user"}}));
    EXPECT_EQ(st::builtins()[0]->info()["group"], "builtin");
}

}  // namespace
}  // namespace slide_template_folder
