// Keyword-list files: what export writes and leaves out, a list read back into an empty
// library, line ends, encodings and the size cap of import, and the output-file rules of
// export (never over an original, its sidecar or the library's files; written whole).

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "library_commands.h"
#include "rerun_child.h"
#include "shared_tools.h"
#include "zorva/json/value_dump.h"
#include "zorva/engine/library/opening.h"
#include "zorva/engine/files/write_checks.h"

namespace keyword_files {
namespace {

using namespace library_cmds;
using nlohmann::json;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Runs keyword.export and keyword.import through Session::execute and compares reports, error
// texts and files. The list format puts one keyword on a line, indented one tab per level, with
// synonyms in braces under their keyword and keywords kept out of exports in brackets. keyworded
// builds the library that the round trip starts from, and give puts keywords straight on a photo.
// The file tests check which inputs import refuses and that a refused or failed export leaves the
// old file as it was; the last one runs this program again as a child process.
std::string invalid(const std::string& message) {
    return "invalid parameters for `keyword.import`: " + message;
}

// Binary, so that line ends are compared as written. A file that can't be opened reads as an empty
// text.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Replaces the photo's whole keyword list and leaves the rest of its metadata alone. The photo
// must already be in the catalog, since the lookup is dereferenced directly.
void give(Session& s, std::uint64_t id, Texts keywords) {
    auto meta = s.library.catalog.find_photo(zm::PhotoId{id})->meta;
    meta.keywords = std::move(keywords);
    ASSERT_TRUE(s.library.catalog.apply(samples::zo::SetMeta{zm::PhotoId{id}, meta}));
}

// a|b with the synonym s and the child c, a person with a synonym, a keyword kept out of
// exports with a synonym, and one only a photo carries.
Session keyworded() {
    Session s = shown_in_order(1);
    // The parent a is not created first: naming it is enough, and the exported tree has it as a
    // keyword of its own.
    EXPECT_TRUE(s.execute("keyword.create", {{"name", "b"}, {"parent", "a"}, {"synonyms", {"s"}}}));
    EXPECT_TRUE(s.execute("keyword.create", {{"name", "c"}, {"parent", "a|b"}}));
    // The two synonyms differ in letter case only, and the list has just the first, Annie.
    EXPECT_TRUE(s.execute("keyword.create", {{"name", "Ana"}, {"parent", "People"}, {"synonyms", {"Annie", "annie"}},
                                             {"person", true}}));
    EXPECT_TRUE(s.execute("keyword.create", {{"name", "Private"}, {"includeOnExport", false}, {"synonyms", {"Secret"}}}));
    give(s, 1, {"Places|Oslo"});
    return s;
}

json tree_of(Session& s) { return s.execute("keyword.list", json::object()).value(); }

TEST(KeywordExport, WhatIsWritten) {
    Session empty;
    EXPECT_EQ(empty.execute("keyword.export", json::object()).value(),
              json({{"captureOneRefuses", json::array()}, {"keywords", 0}, {"text", ""}, {"unwritable", json::array()}}));

    Session s = keyworded();
    // A path of blanks counts as none, so the text comes back in the report.
    const json r = s.execute("keyword.export", {{"path", "  "}}).value();
    EXPECT_EQ(r["text"],
              "a\n\tb\n\t\t{s}\n\t\tc\nPeople\n\tAna\n\t\t{Annie}\nPlaces\n\tOslo\n[Private]\n\t{Secret}\n");
    // Synonyms aren't counted: a, b, c, People, Ana, Places, Oslo and Private make eight.
    EXPECT_EQ(r["keywords"], 8);
    EXPECT_EQ(r["unwritable"], json::array());
}

TEST(KeywordExport, LeftOutAndRefusedKeywords) {
    Session s = shown_in_order(1);
    // Names that the format could not hold, such as those in braces or brackets or with a tab or
    // line break, mixed with names that can be written but are reported in captureOneRefuses.
    give(s, 1, {"Odd|{x}|child", "Odd|[y]", "Odd|ok", "Smith, John", "a;b|c<d>", "Line\nBreak", "Tab\there"});
    ASSERT_TRUE(s.execute("keyword.create", {{"name", "Syn"}, {"synonyms", {"a|b", "fine", "bad\u0007"}}}));
    const json r = s.execute("keyword.export", json::object()).value();
    // Keywords appear here with their full path and synonyms in braces after their keyword. A
    // keyword that can't be written takes its children along: Odd|{x}|child is missing from the
    // text, but only Odd|{x} is listed.
    EXPECT_EQ(r["unwritable"], json({"Line\nBreak", "Odd|[y]", "Odd|{x}", "Syn {a|b}", "Syn {bad\u0007}", "Tab\there"}));
    // These are bare names, not paths: c<d> stands without its parent a;b. They are a notice only,
    // as the text below still holds all three.
    EXPECT_EQ(r["captureOneRefuses"], json({"a;b", "c<d>", "Smith, John"}));
    EXPECT_EQ(r["text"], "a;b\n\tc<d>\nOdd\n\tok\nSmith, John\nSyn\n\t{fine}\n");
}

TEST(KeywordImport, AnExportedListRebuildsTheTree) {
    Session s = keyworded();
    const std::string text = s.execute("keyword.export", json::object()).value()["text"];
    Session fresh;
    const auto r = fresh.execute("keyword.import", {{"text", text}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json({{"added", 8}, {"updated", 0}}));
    ASSERT_EQ(fresh.library.stacks.undo.size(), 1u);
    EXPECT_EQ(fresh.library.stacks.undo.back().label, "Import Keywords");

    // The same names, levels and synonyms; counts aside (the new library has no photos).
    const std::function<json(json)> shape = [&](json nodes) {
        for (auto& node : nodes) {
            node.erase("count");
            node["children"] = shape(node["children"]);
        }
        return nodes;
    };
    EXPECT_EQ(shape(tree_of(fresh)), shape(tree_of(s)));
    const auto info = [](Session& in, const char* k) { return in.execute("keyword.info", {{"keyword", k}}).value(); };
    EXPECT_EQ(info(fresh, "a|b")["synonyms"], json({"s"}));
    EXPECT_EQ(info(fresh, "People|Ana")["synonyms"], json({"Annie"}));
    EXPECT_EQ(info(fresh, "People|Ana")["person"], false);  // not part of the format
    EXPECT_EQ(info(fresh, "Private")["includeOnExport"], false);
    EXPECT_EQ(info(fresh, "Private")["synonyms"], json({"Secret"}));
    // Exporting the rebuilt library must give the same text, byte for byte.
    EXPECT_EQ(fresh.execute("keyword.export", json::object()).value()["text"], text);

    // Again: nothing new, no undo step.
    EXPECT_EQ(fresh.execute("keyword.import", {{"text", text}}).value(), json({{"added", 0}, {"updated", 0}}));
    EXPECT_EQ(fresh.library.stacks.undo.size(), 1u);
}

TEST(KeywordImport, TheLibrarysLetterCaseAndNewSynonyms) {
    Session s = keyworded();
    // Matching ignores letter case. A, B, PEOPLE and ana are found, {S} is the synonym s already
    // there, and {t} is new, which makes the one update. Ben and new are added; NEW is the same
    // keyword as the line before it.
    const auto r = s.execute("keyword.import", {{"text", "A\n\tB\n\t\t{S}\n\t\t{t}\nPEOPLE\n\tana\n\tBen\nnew\nNEW\n"}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ(*r, json({{"added", 2}, {"updated", 1}}));
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "a|b"}}).value()["synonyms"], json({"s", "t"}));
    // The library's spelling of an existing level wins: the list said PEOPLE, the path says
    // People.
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "people|ben"}}).value()["path"], "People|Ben");
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "NEW"}}).value()["path"], "new");
    // Undo has to take back the synonym added to an existing keyword, not only the new keywords.
    ASSERT_TRUE(s.execute("edit.undo", json::object()));
    EXPECT_EQ(s.execute("keyword.info", {{"keyword", "a|b"}}).value()["synonyms"], json({"s"}));
}

TEST(KeywordImport, LineEndsAndLineErrors) {
    const struct {
        const char* name;
        std::string text;  // with "\n" line ends; tried with CRLF and lone CR too
        std::string message;
    } cases[] = {
        {"fine", "a\n\tb\n\n   \n\t\t{syn}\nc\n", ""},
        {"two_tabs_under_the_top", "a\n\n\t\tb\n", "invalid: line 3: indented more than one tab below the keyword above it"},
        {"spaces", "a\n  b\n", "invalid: line 2: keywords are indented with tabs, one per level, not spaces"},
        {"synonym_at_the_top", "{s}\n", "invalid: line 1: a synonym (in braces) goes one tab under its keyword"},
        {"bar_in_a_name", "a\n\tb|c\n", "invalid: line 2: \u201c|\u201d separates a keyword's levels: a name can't hold one"},
        {"bar_in_a_synonym", "a\n\t{b|c}\n",
         "invalid: line 2: \u201c|\u201d separates a keyword's levels: a synonym can't hold one"},
        {"empty_brackets", "x\n[ ]\n", "invalid: line 2: a keyword needs a name"},
        {"control_character", "a\n\tb\u0001\n", "invalid: line 2: a control character in a keyword"},
    };
    for (const auto& c : cases) {
        // The line numbers expected are the same for all three ends, so CRLF must count as one
        // line end and not two.
        for (const char* end : {"\n", "\r\n", "\r"}) {
            SCOPED_TRACE(std::string(c.name) + " " + zorva::json::dump_text(json(end)));
            std::string text;
            for (char ch : c.text) text += ch == '\n' ? std::string(end) : std::string(1, ch);
            Session s;
            const auto r = s.execute("keyword.import", {{"text", text}});
            if (c.message.empty()) {
                ASSERT_TRUE(r) << message_of(r);
                EXPECT_EQ(*r, json({{"added", 3}, {"updated", 0}}));
                EXPECT_EQ(s.execute("keyword.info", {{"keyword", "a|b"}}).value()["synonyms"], json({"syn"}));
            } else {
                EXPECT_EQ(message_of(r), invalid(c.message));
                // Several of the bad lists start with a good line. Nothing of them may be
                // imported, so no undo step appears.
                EXPECT_TRUE(s.library.stacks.undo.empty());
            }
        }
    }
}

TEST(KeywordImport, FilesEncodingsAndTheCap) {
    zorva_test::TempDir tmp;
    const fs::path utf8 = tmp / "list.txt";
    write_bytes(utf8, "Places\n\tQuay\n\t\t{Pier}\n");
    const fs::path utf16 = tmp / "list16.txt";
    ASSERT_EQ(std::system(fmt::format("iconv -f UTF-8 -t UTF-16 {} > {}", zorva_test::shell_quote(utf8),
                                      zorva_test::shell_quote(utf16))
                              .c_str()),
              0)
        << "iconv is needed to make the UTF-16 list";
    const fs::path bom = tmp / "bom.txt";
    // The three bytes are the UTF-8 byte order mark. If they stayed in the text, the first keyword
    // would not be found as Places.
    write_bytes(bom, "\xef\xbb\xbfPlaces\n\tQuay\n");
    const fs::path latin = tmp / "latin.txt";
    // The byte 0xE9 begins a three-byte sequence in UTF-8, but a line end follows, so the text is
    // not valid UTF-8.
    write_bytes(latin, "Caf\xe9\n");
    const fs::path big = tmp / "big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        // With its line end each line has 1024 bytes, and 16384 of them make 16777216 bytes,
        // exactly 16 MiB. The single byte after them puts the file just over the cap.
        const std::string line(1023, 'k');
        for (int i = 0; i < 16 * 1024; ++i) out << line << '\n';
        out << 'k';  // 16 MiB and one byte
    }
    ASSERT_EQ(fs::file_size(big), 16u * 1024 * 1024 + 1);
    const fs::path fifo = tmp / "fifo";
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here. An
    // import that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // The path is trimmed, and a blank one counts as missing. In path_wins_over_text the text is a
    // synonym at the top level, which is an error, so success shows that it was not read.
    const struct {
        const char* name;
        json params;
        std::string message;  // empty: imported
    } cases[] = {
        {"utf8", {{"path", " " + utf8.string() + " "}}, ""},
        {"path_wins_over_text", {{"path", utf8.string()}, {"text", "{bad}"}}, ""},
        {"byte_order_mark", {{"path", bom.string()}}, ""},
        {"utf16", {{"path", utf16.string()}},
         utf16.string() + ": UTF-16 text \u2014 save it as UTF-8 and import it again"},
        {"latin1", {{"path", latin.string()}}, latin.string() + ": not UTF-8 text"},
        {"too_large", {{"path", big.string()}}, big.string() + ": larger than 16 MB, not a keyword list"},
        {"text_too_large", {{"text", std::string(16u * 1024 * 1024 + 1, 'k')}}, "larger than 16 MB, not a keyword list"},
        {"missing", {{"path", (tmp / "none.txt").string()}}, (tmp / "none.txt").string() + ": "},
        {"fifo_not_waited_on", {{"path", fifo.string()}}, fifo.string() + ": not a regular file"},
        {"neither", {{"path", " "}}, "give `path` or `text`"},
        {"not_texts", {{"text", 3}}, "give `path` or `text`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        const auto r = s.execute("keyword.import", c.params);
        if (c.message.empty()) {
            ASSERT_TRUE(r) << message_of(r);
            EXPECT_EQ(s.execute("keyword.info", {{"keyword", "places|quay"}}).value()["path"], "Places|Quay");
        } else {
            // Compared by its beginning, since the missing case gives just the path and leaves the
            // reason after it open.
            EXPECT_TRUE(message_of(r).starts_with(invalid(c.message))) << message_of(r);
            EXPECT_TRUE(s.library.stacks.undo.empty());
        }
    }
}

TEST(KeywordExport, NeverOverAnOriginalASidecarOrTheLibrary) {
    zorva_test::TempDir tmp;
    const fs::path lib = tmp / "lib", photos = tmp / "photos";
    fs::create_directories(photos);
    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    const fs::path original = photos / "photo.jpg", sidecar = photos / "photo.xmp";
    write_bytes(original, "jpeg bytes");
    write_bytes(sidecar, "<x:xmpmeta/>");
    auto p = samples::photo(1);
    // The photo must point at the real file, as that is what makes photo.jpg an original and
    // photo.xmp its sidecar.
    p.source = zm::Source::file(original.string());
    p.meta.keywords = {"Sea"};
    samples::add(s, std::move(p));
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.persist());
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.compact_library());
    // The loop below needs an existing library file to aim at; without it the case would only try
    // a free path.
    ASSERT_TRUE(fs::is_regular_file(lib / "catalog.log"));

    for (const fs::path& target : {original, sidecar, lib / "catalog.log"}) {
        SCOPED_TRACE(target.string());
        const std::string before = read_text(target);
        const auto r = s.execute("keyword.export", {{"path", target.string()}});
        ASSERT_FALSE(r);
        // The refusal must be the very message of check_write_target, and each target must keep
        // its bytes.
        EXPECT_EQ(message_of(r), *zorva::engine::WriteChecks{s}.check_write_target(target.string()));
        EXPECT_EQ(read_text(target), before);
    }

    // A free place is written, and written again over the list the user chose.
    const fs::path list = tmp / "out" / "keywords.txt";
    auto r = s.execute("keyword.export", {{"path", " " + list.string() + " "}});
    ASSERT_TRUE(r) << message_of(r);
    EXPECT_EQ((*r)["path"], list.string());
    EXPECT_EQ(read_text(list), "Sea\n");
    ASSERT_TRUE(s.execute("keyword.create", {{"name", "Sky"}}));
    ASSERT_TRUE(s.execute("keyword.export", {{"path", list.string()}}));
    EXPECT_EQ(read_text(list), "Sea\nSky\n");
}

// In the child the failed-write test starts, and only there: the export of a long keyword to
// the list given, by a process that may write no file past 16 bytes, so the write fails as on
// a full disk; exits 0 when the export failed with the path's message.
void as_limited_export_child() {
    // The variable is set only for the child, so in the parent this returns at once and the test
    // goes on.
    const char* to = std::getenv("ZORVA_KEYWORD_EXPORT_TO");
    if (to == nullptr) return;
    const fs::path list = to;
    Session s = shown_in_order(1);
    // 4096 characters, far more than the 16 bytes allowed below.
    give(s, 1, {std::string(4096, 'k')});
    // By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, the
    // write fails with an error instead, which the export can report. Both calls come after the
    // session is built, so that only the export runs under the limit.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const auto r = s.execute("keyword.export", {{"path", list.string()}});
    // The exit below ends the child here, so it never reaches the parent's part of the test or
    // starts a child of its own.
    const bool plain = !r && message_of(r).starts_with(list.string() + ": ");
    ::_exit(plain ? 0 : 1);
}

TEST(KeywordExport, AFailedWriteKeepsThePreviousList) {
    // Has to stay the first statement: the child runs this same test and must leave through this
    // call.
    as_limited_export_child();
    zorva_test::TempDir tmp;
    const fs::path list = tmp / "keywords.txt";
    write_bytes(list, "Old\n");
    // This test program again, not a fork: a forked copy of a program with threads can wait
    // for ever on a lock another thread held.
    const auto child = zorva_test::rerun_in_child("KeywordExport.AFailedWriteKeepsThePreviousList",
                                                  {{"ZORVA_KEYWORD_EXPORT_TO", list.string()}}, 2);
    ASSERT_NE(child.status, -1) << "the child did not start";
    EXPECT_TRUE(child.ok) << "the export did not fail with the path's message: " << child.status << "\n" << child.text;
    EXPECT_EQ(read_text(list), "Old\n");
    Texts left;
    // The old list must be the only file left, so a temporary file the failed export may have
    // started has to be removed.
    for (const auto& entry : fs::directory_iterator(tmp.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, Texts{"keywords.txt"});
}

}  // namespace
}  // namespace keyword_files
