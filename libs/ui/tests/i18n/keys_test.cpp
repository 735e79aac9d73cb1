// scripts/i18n-keys: the list of English texts is current, and broken catalogs are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The status stays -1 until the script has exited by itself, so a run that never started can't
// pass for an exit with 0 or 1.
struct Ran {
    int status = -1;
    std::string out;
};

// Runs the script through the shell and collects its output and error text together. The arguments
// are put into the command as they are, so a caller has to quote paths itself. Failures to start
// are reported with ADD_FAILURE, since the fatal gtest macros can't be used in a function that
// returns a value.
Ran run_keys(const std::string& args) {
    Ran r;
    const fs::path script = fs::path(ZORVA_SOURCE_DIR) / "scripts" / "i18n-keys";
    if (!fs::exists("/usr/bin/python3")) {
        ADD_FAILURE() << "/usr/bin/python3 is missing (scripts/install-deps)";
        return r;
    }
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        ADD_FAILURE() << "cannot start " << cmd;
        return r;
    }
    char buffer[4096];
    // Reads to the end of the output before pclose, so that a script with much to say isn't cut
    // off while still writing.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    const int status = pclose(p);
    // A script ended by a signal has no exit code and counts as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Replaces an existing file. The stream is a temporary that closes at the end of the statement, so
// the text is on disk before the script is started.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(I18nKeys, TheRepositoryListIsCurrent) {
    const Ran r = run_keys("--check");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("de: "), std::string::npos) << "each language's missing texts are reported\n" << r.out;
}

// A small source tree in which the texts are written in each form the script has to find: calls, a
// table marked with a comment, a button's second string and a label field. It also holds strings
// that must stay out of the list, such as "not a key" and "grid-key".
class I18nKeysFixture : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's tree;
    // SetUp clears what an earlier process with the same id may have left.
    fs::path root = fs::temp_directory_path() / ("i18n-keys-" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(root);
        write(root / "libs/ui/src/panel.cpp",
              "auto a = tr(\"Open…\");\n"
              "auto b = tr_in(Locale::German, \"Rename {date}\");\n"
              "auto c = tr_ctx_in(language, \"Yes\");\n"
              "// translated\n"
              "constexpr std::string_view NAMES[] = {\"Red\",\n    \"Green\"};\n"
              "auto d = \"not a key\";\n"
              "text_button(ui, \"grid-key\", \"Grid\", selected);\n"
              "Button{.label = \"Import\"};\n");
        write(root / "libs/ui/src/tests/ignored.cpp", "auto t = tr(\"Only in a test\");\n");
    }
    void TearDown() override { fs::remove_all(root); }
    Ran check() { return run_keys("--check --root '" + root.string() + "'"); }
};

TEST_F(I18nKeysFixture, WritesTheKeysOfCallsAndMarkedTables) {
    write(root / "libs/ui/i18n/de.json", R"({"Open…": "Öffnen…", "smart album value|Yes": "Ja"})");
    const Ran written = run_keys("--root '" + root.string() + "'");
    EXPECT_EQ(written.status, 0) << written.out;
    std::ifstream in(root / "libs/ui/i18n/en-keys.json");
    const std::string keys{std::istreambuf_iterator<char>(in), {}};
    // The list is sorted with capitals before small letters, and the lookup with context adds two
    // entries, "Yes" and its prefixed form.
    EXPECT_EQ(keys,
              "[\n  \"Green\",\n  \"Grid\",\n  \"Import\",\n  \"Open…\",\n  \"Red\",\n  \"Rename {date}\",\n"
              "  \"Yes\",\n  \"smart album value|Yes\"\n]\n");
    const Ran checked = check();
    EXPECT_EQ(checked.status, 0) << checked.out;
    // The seven texts are counted without the prefixed key. German translates only "Open…" of
    // them, as its prefixed "Yes" doesn't stand in for the plain one, so 6 are missing. Missing
    // texts are reported but leave the status at 0.
    EXPECT_NE(checked.out.find("de: 6 of 7 texts missing"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("  \"Rename {date}\""), std::string::npos) << checked.out;
}

TEST_F(I18nKeysFixture, EscapesAreReadAsTheCompilerReadsThem) {
    // The key is the text the program looks up: a universal character name is its character.
    struct Case {
        const char* source;  // the literal as written in C++
        std::string key;     // as en-keys.json lists it
    };
    // The expected keys are written as JSON, so quotes, tabs and backslashes appear escaped once
    // more. In the last row the source has an escaped backslash followed by plain "u232b", which
    // must not be taken for the character ⌫.
    const Case cases[] = {
        {R"x("Delete (\u232b)")x", "Delete (⌫)"},
        {R"x("Caf\u00E9 \U0001F4F7")x", "Café 📷"},
        {R"x("Say \"hi\"\tnow")x", "Say \\\"hi\\\"\\tnow"},
        {R"x("C:\\u232b")x", "C:\\\\u232b"},
    };
    write(root / "libs/ui/i18n/de.json", "{}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Overwrites the fixture's panel.cpp, which leaves this literal as the single key of the
        // tree.
        write(root / "libs/ui/src/panel.cpp", std::string("auto a = tr(") + c.source + ");\n");
        ASSERT_EQ(run_keys("--root '" + root.string() + "'").status, 0);
        std::ifstream in(root / "libs/ui/i18n/en-keys.json");
        const std::string keys{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(keys, "[\n  \"" + c.key + "\"\n]\n");
    }
}

TEST_F(I18nKeysFixture, RefusesStaleListsAndBrokenCatalogs) {
    struct Case {
        const char* name;
        std::string catalog;
        bool stale;
        std::string message;
    };
    const Case cases[] = {
        {"stale_list", "{}", true, "en-keys.json is stale"},
        {"not_an_object", R"(["Öffnen"])", false, "de.json: not an object"},
        {"value_not_a_string", R"({"Open…": 1})", false, "de.json: the value of \"Open…\" is not a string"},
        {"repeated_key", R"({"Open…": "Öffnen", "Open…": "Öffnen…"})", false, "de.json: \"Open…\" appears twice"},
        {"unknown_key", R"({"Close": "Schließen"})", false, "de.json: \"Close\" is no text of the program"},
        {"lost_token", R"({"Rename {date}": "Umbenennen"})", false, "the translation of \"Rename {date}\" lost {date}"},
        {"not_json", R"({"Open…": )", false, "de.json: not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Begins with a valid catalog and a current list, so that the check meets just the one
        // fault of this case and nothing of the case before.
        write(root / "libs/ui/i18n/de.json", "{}");
        ASSERT_EQ(run_keys("--root '" + root.string() + "'").status, 0);
        write(root / "libs/ui/i18n/de.json", c.catalog);
        // Adds a text after the list was written, which is what makes the list stale.
        if (c.stale) write(root / "libs/ui/src/more.cpp", "auto e = tr(\"Export\");\n");
        const Ran r = check();
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Takes the extra text away again for the next case; removing a file that isn't there is
        // no error.
        fs::remove(root / "libs/ui/src/more.cpp");
    }
}

}  // namespace
