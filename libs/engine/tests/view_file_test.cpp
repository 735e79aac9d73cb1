/*
 * Checks how the view of a library (source, folders, sort, selection) goes to view.json and comes
 * back. A typical test puts a file into a LibraryDir, opens a Session on it and looks at
 * s.library.view, the warnings and the number of writes. The photos have to be in the catalog
 * before open, since the restored view is checked against them. save_view compares with what was
 * restored or last written, so it writes after a change and not otherwise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_samples.h"
#include "library_samples.h"
#include "zorva/base/log_capture.h"
#include "python_ref.h"
#include "zorva/engine/library/view_file.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

using samples::LibraryDir;
using zorva::catalog::model::PhotoId;
using zorva::engine::Session;
using Kind = zorva::engine::view::LibrarySource::Kind;

// The exact text of an untouched view: two-space indent, this key order, and null written out for
// what is not set. The comparison is by bytes, so spaces and line ends in this literal count.
const std::string DEFAULT_VIEW = R"({
  "source": {
    "kind": "all"
  },
  "browse": null,
  "library_folder": null,
  "sort": {
    "key": "captureDate",
    "ascending": false,
    "group": "auto",
    "seed": 0
  },
  "selection": {
    "ids": [],
    "active": null
  }
})";

// A session whose catalog holds photos 1 to `n` (files in /p), as a library's would once
// its journal is read.
Session with_photos(std::uint64_t n) {
    Session s;
    for (std::uint64_t id = 1; id <= n; ++id) samples::add(s, samples::photo(id));
    return s;
}

std::vector<std::uint64_t> raw(const std::vector<PhotoId>& ids) {
    std::vector<std::uint64_t> out;
    for (const auto id : ids) out.push_back(id.value);
    return out;
}

TEST(ViewFile, DefaultsInTheFileForm) {
    Session s;
    EXPECT_EQ(zorva::engine::LibraryStatus{s}.view_json(), DEFAULT_VIEW);
}

TEST(ViewFile, AFullViewReadsBackToTheSameBytes) {
    const std::string full = R"({
  "source": {
    "kind": "libraryFolder"
  },
  "browse": {
    "path": "/media/card/DCIM",
    "subfolders": true
  },
  "library_folder": "/p",
  "sort": {
    "key": "fileName",
    "ascending": true,
    "group": "month",
    "seed": 7
  },
  "selection": {
    "ids": [
      3,
      1
    ],
    "active": 1
  }
})";
    LibraryDir dir;
    // The values differ from the defaults, and the ids 3, 1 are out of numeric order, so a reader
    // that drops a field or sorts the ids would not give back the same bytes.
    dir.put("view.json", full);
    Session s = with_photos(3);
    dir.open(s);
    EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
    EXPECT_EQ(s.library.view.source.kind, Kind::LibraryFolder);
    EXPECT_EQ(s.library.view.library_folder, "/p");
    EXPECT_EQ(raw(s.library.view.selection), (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(zorva::engine::LibraryStatus{s}.view_json(), full);

    // Restored as it was: closing writes nothing; a change writes once.
    zorva::engine::LibraryFiles{s}.save_view();
    EXPECT_EQ(dir.writes("view.json"), 0);
    s.library.view.selection = {PhotoId{2}};
    s.library.view.active = PhotoId{2};
    zorva::engine::LibraryFiles{s}.save_view();
    zorva::engine::LibraryFiles{s}.save_view();
    EXPECT_EQ(dir.writes("view.json"), 1);

    std::string out;
    ASSERT_TRUE(zorva_test::run_python(std::string(ZORVA_TEST_DIR) + "/json_keys.py",
                                       zorva_test::shell_quote(dir / "view.json"), out));
    EXPECT_EQ(out.substr(0, out.find('\n')), ": source,browse,library_folder,sort,selection");
    EXPECT_NE(out.find("/selection: ids,active"), std::string::npos) << out;
}

// A stored view may name things the library does not have. A library folder that is blank or holds
// no photos turns the source into All and is forgotten. Missing ids leave the selection while the
// active photo stays; if the active photo itself is missing, or nothing was selected, the first
// visible photo is selected alone, here photo 4 of 4.
TEST(ViewFile, WhatFallsAwayOnTheWayIn) {
    struct Case {
        const char* name;
        std::string file;
        Kind kind;
        std::optional<std::string> library_folder;
        std::vector<std::uint64_t> selection;
        std::optional<std::uint64_t> active;
    };
    const Case cases[] = {
        {"blank_library_folder", R"({"source": {"kind": "libraryFolder"}, "library_folder": "   "})", Kind::All,
         std::nullopt, {4}, 4},
        {"library_folder_without_photos",
         R"({"source": {"kind": "libraryFolder"}, "library_folder": "/nowhere", "selection": {"ids": [2], "active": 2}})",
         Kind::All, std::nullopt, {2}, 2},
        {"folder_with_photos_kept", R"({"source": {"kind": "libraryFolder"}, "library_folder": "/p"})",
         Kind::LibraryFolder, "/p", {4}, 4},
        {"folder_remembered_with_another_source", R"({"source": {"kind": "picks"}, "library_folder": "/p",
          "selection": {"ids": [1], "active": 1}})",
         Kind::Picks, "/p", {1}, 1},
        {"a_removed_photo_leaves_the_selection", R"({"selection": {"ids": [3, 9, 1], "active": 1}})", Kind::All,
         std::nullopt, {3, 1}, 1},
        {"active_gone_first_visible_alone", R"({"selection": {"ids": [3, 1], "active": 9}})", Kind::All,
         std::nullopt, {4}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryDir dir;
        dir.put("view.json", c.file);
        Session s = with_photos(4);
        dir.open(s);
        EXPECT_EQ(s.library.storage->warnings, std::vector<std::string>{});
        EXPECT_EQ(s.library.view.source.kind, c.kind);
        EXPECT_EQ(s.library.view.library_folder, c.library_folder);
        EXPECT_EQ(raw(s.library.view.selection), c.selection);
        EXPECT_EQ(s.library.view.active ? std::optional(s.library.view.active->value) : std::nullopt, c.active);
        // What is written is the view as restored; with another source no folder goes with it.
        EXPECT_EQ(zorva::engine::LibraryStatus{s}.view_json().find("\"library_folder\": \"/p\"") != std::string::npos,
                  c.kind == Kind::LibraryFolder);
    }
}

TEST(ViewFile, ADamagedFileOpensOnAllPhotosAndStaysUntilTheViewChanges) {
    // The damage takes three forms: an unknown kind, a number where an object belongs, and a
    // repeated key. None of them stops the library from opening; the view starts from its defaults
    // with one warning.
    for (const std::string& bad : {std::string(R"({"source": {"kind": "everything"}})"), std::string("7"),
                                  std::string(R"({"sort": {}, "sort": {}})")}) {
        SCOPED_TRACE(bad);
        LibraryDir dir;
        dir.put("view.json", bad);
        Session s = with_photos(2);
        dir.open(s);
        ASSERT_EQ(s.library.storage->warnings.size(), 1u);
        EXPECT_TRUE(s.library.storage->warnings[0].starts_with("view.json is damaged ("))
            << s.library.storage->warnings[0];
        EXPECT_EQ(dir.text("view.json.corrupt-1766000000"), bad);
        EXPECT_EQ(s.library.view.source.kind, Kind::All);
        EXPECT_EQ(raw(s.library.view.selection), (std::vector<std::uint64_t>{2}));

        zorva::engine::LibraryFiles{s}.save_view();  // the restored view unchanged: the damaged file stays
        EXPECT_EQ(dir.text("view.json"), bad);
        s.library.view.selection = {PhotoId{1}};
        s.library.view.active = PhotoId{1};
        zorva::engine::LibraryFiles{s}.save_view();
        EXPECT_NE(dir.text("view.json")->find("\"active\": 1"), std::string::npos);
    }
    Session s;
    LibraryDir dir;
    // A JSON string is well formed but of the wrong type; the warning has to name the type that
    // was expected.
    dir.put("view.json", "\"view\"");
    zorva::base::log::Capture log;
    dir.open(s);
    EXPECT_NE(s.library.storage->warnings.at(0).find("expected struct ViewFile"), std::string::npos);
}

// With no file the first visible photo gets selected on opening, 3 of 3 here. That choice is part
// of the restored view and does not count as a change, so nothing is written. An empty catalog
// leaves both the selection and the active photo unset.
TEST(ViewFile, NoFileAndNoChangeWritesNothing) {
    LibraryDir dir;
    Session s = with_photos(3);
    dir.open(s);
    EXPECT_EQ(raw(s.library.view.selection), (std::vector<std::uint64_t>{3}));
    zorva::engine::LibraryFiles{s}.save_view();
    EXPECT_EQ(dir.text("view.json"), std::nullopt);

    Session empty;
    LibraryDir other;
    other.open(empty);
    EXPECT_TRUE(empty.library.view.selection.empty());
    EXPECT_FALSE(empty.library.view.active);
    zorva::engine::LibraryFiles{empty}.save_view();
    EXPECT_EQ(other.text("view.json"), std::nullopt);
}

TEST(ViewFile, AProtectedOrFailingFileIsNotWritten) {
    LibraryDir dir;
    // A directory in the file's place cannot be read as a file. Opening notes the name in
    // keep_unwritten, and save_view then leaves it alone even though the selection has changed.
    std::filesystem::create_directory(dir / "view.json");
    Session s = with_photos(2);
    dir.open(s);
    EXPECT_EQ(s.library.storage->keep_unwritten, std::vector<std::string>{"view.json"});
    s.library.view.selection = {PhotoId{1}};
    zorva::engine::LibraryFiles{s}.save_view();
    EXPECT_EQ(dir.writes("view.json"), 0);

    LibraryDir failing;
    Session t = with_photos(2);
    failing.open(t);
    // Each write now fails. save_view reports it as one log line and returns, and the view must
    // not count as saved.
    failing.log->fail_write = [](const std::string&) { return true; };
    t.library.view.selection = {PhotoId{1}};
    zorva::base::log::Capture log;
    zorva::engine::LibraryFiles{t}.save_view();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("library: view: disk full"), std::string::npos);
    failing.log->fail_write = [](const std::string&) { return false; };
    zorva::engine::LibraryFiles{t}.save_view();  // not retried by itself, but the next close tries again
    // The view has not changed since the failed attempt, yet it is written now: a failure leaves
    // the last saved state as it was. Just the successful write is counted.
    EXPECT_EQ(failing.writes("view.json"), 1);
}

TEST(ViewFile, WithoutALibraryNothingIsWritten) {
    Session s = with_photos(1);
    s.library.view.selection = {PhotoId{1}};
    // The session never opened a library, so the changed selection has nowhere to go. There is no
    // expectation to check; the test passes if the call returns.
    zorva::engine::LibraryFiles{s}.save_view();  // an in-memory session keeps no files
}

}  // namespace
