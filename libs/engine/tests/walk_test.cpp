// The folder walker on real trees made in a temporary folder: order, hidden entries, links
// (loops, outside folders, broken ones), the skipped folder, both limits and the listings;
// and the import's expansion of the paths it is given.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "shared_tools.h"
#include "zorva/base/log.h"
#include "zorva/engine/import/expand.h"
#include "zorva/engine/files/walk.h"

namespace {

namespace fs = std::filesystem;
namespace walk = zorva::engine::walk;
using walk::EntryKind;
using walk::Listed;

// Parent folders are made first, so a test can name a file several levels down in a tree that does
// not exist yet, in whatever order suits it.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    zorva_test::write_text(file, "x");
}

// Accepts whatever it is offered, so a missing file in a result comes from the walk's own rules
// and not from the file test.
bool any_file(const fs::path&) { return true; }

// Paths relative to `root`, as text.
std::vector<std::string> relative(const std::vector<fs::path>& files, const fs::path& root) {
    // lexically_relative works on the text of the paths and resolves no links, so a file found
    // through a link keeps the link's name: a-kept/k.jpg stays that and does not become
    // .kept/k.jpg.
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.lexically_relative(root).string());
    return out;
}

// A walk with both limits at their maximum, no listener and the default way of reading, for tests
// that look only at the files, the count or the truncation.
walk::Walked walk_all(const fs::path& root, std::optional<fs::path> skip = std::nullopt) {
    return walk::walk(root, skip, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, any_file);
}

// The defaults matter to the tests: indexing Recorder's map with a folder that was not listed adds
// an empty, incomplete Listing. Whether a folder was listed at all is therefore asked with
// contains or with the map's size.
struct Listing {
    std::vector<Listed> entries;
    bool complete = false;
};

// Every folder's listing by its path relative to the root ("." for the root).
struct Recorder {
    fs::path root;
    std::map<std::string, Listing> folders;
    // The returned function holds a pointer to this Recorder, so the Recorder must stay alive and
    // in place until the walk given the listener has returned.
    walk::Listener listener() {
        return [this](const fs::path& folder, std::vector<Listed> listing, bool complete) {
            const auto key = folder.lexically_relative(root).string();
            // Checked before the assignment, which would otherwise replace the first listing
            // silently. EXPECT does not stop the walk, so after a repeat the map holds the later
            // listing.
            EXPECT_FALSE(folders.contains(key)) << key << " listed twice";
            folders[key] = {std::move(listing), complete};
        };
    }
};

// Sorted here so that a test compares which names were listed and does not depend on the order the
// listing came in.
std::vector<std::string> names_of(const Listing& listing) {
    std::vector<std::string> out;
    for (const auto& e : listing.entries) out.push_back(e.name);
    std::sort(out.begin(), out.end());
    return out;
}

// The names are made out of order, and a stands beside ab.jpg, to show that a folder is walked at
// its own place among its siblings. In a, sub sorts before x.jpg, so a/sub/y.jpg comes before
// a/x.jpg; files do not go ahead of folders.
TEST(Walk, DepthFirstInNameOrderWithHiddenEntriesLeftOut) {
    zorva_test::TempDir tmp;
    const fs::path root = tmp.path();
    for (const char* name : {"c.jpg", "b.jpg", "a/x.jpg", "a/sub/y.jpg", "ab.jpg", ".hidden/photo.jpg", ".photo.jpg",
                             "a/.z.jpg"})
        touch(root / name);
    const auto walked = walk_all(root);
    EXPECT_EQ(relative(walked.files, root), (std::vector<std::string>{"a/sub/y.jpg", "a/x.jpg", "ab.jpg", "b.jpg", "c.jpg"}));
    EXPECT_FALSE(walked.truncated);
    // Hidden entries are counted as read, though not gone into: 6 in the root, 3 in a, 1 in sub.
    EXPECT_EQ(walked.entries, 10u);

    // With a listener the hidden names are listed too, and still not collected or entered.
    Recorder rec{root, {}};
    const auto listened = walk::walk(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, rec.listener(), any_file);
    EXPECT_EQ(listened.files, walked.files);
    // An ASSERT, because the lookups below would add the missing root entry themselves and then
    // report a wrong listing in place of an absent one.
    ASSERT_TRUE(rec.folders.contains("."));
    EXPECT_EQ(names_of(rec.folders["."]),
              (std::vector<std::string>{".hidden", ".photo.jpg", "a", "ab.jpg", "b.jpg", "c.jpg"}));
    EXPECT_TRUE(rec.folders["."].complete);
    EXPECT_EQ(names_of(rec.folders["a"]), (std::vector<std::string>{".z.jpg", "sub", "x.jpg"}));
    // A hidden folder appears as a name in its parent's listing but gets no listing of its own.
    EXPECT_FALSE(rec.folders.contains(".hidden"));
    EXPECT_EQ(rec.folders.size(), 3u);  // the root, a and a/sub
}

TEST(Walk, TheFileTestChoosesAndSeesEveryFileOnce) {
    zorva_test::TempDir tmp;
    for (const char* name : {"a.jpg", "b.txt", "d/c.CR3", "d/e"}) touch(tmp / name);
    std::vector<std::string> offered;
    const auto walked = walk::walk(tmp.path(), std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {},
                                   [&](const fs::path& p) {
                                       // Noted before the decision, so offered also holds the
                                       // files that are turned down. A file offered twice, or out
                                       // of order, makes the comparison of the whole vector fail.
                                       offered.push_back(p.lexically_relative(tmp.path()).string());
                                       return p.extension() == ".jpg" || p.extension() == ".CR3";
                                   });
    EXPECT_EQ(offered, (std::vector<std::string>{"a.jpg", "b.txt", "d/c.CR3", "d/e"}));
    EXPECT_EQ(relative(walked.files, tmp.path()), (std::vector<std::string>{"a.jpg", "d/c.CR3"}));
}

// A link is followed only into the root, once per folder it leads to; a link out of the
// root (to an outside folder, an ancestor, or "/" with /proc and /etc below it) is passed
// over and told, so that nothing outside what the user chose is read, or moved.
TEST(Walk, LinksAreFollowedOnceAndNeverOutOfTheRoot) {
    zorva_test::TempDir tmp;
    const fs::path root = tmp / "tree", outside = tmp / "outside";
    touch(root / "in.jpg");
    touch(root / "sub" / "deep.jpg");
    // The name is hidden, so the walk does not enter it directly; k.jpg can only turn up through
    // one of the two links made to this folder further down.
    touch(root / ".kept" / "k.jpg");
    touch(outside / "out.jpg");
    touch(outside / "more" / "o2.jpg");
    fs::create_directory_symlink(root, root / "sub" / "to-root");
    fs::create_directory_symlink(tmp.path(), root / "sub" / "to-ancestor");
    fs::create_directory_symlink(outside, root / "x-out");
    fs::create_directory_symlink(outside, root / "sub" / "y-out-again");
    fs::create_directory_symlink("/", root / "to-slash");
    // Into the root, to a folder the walk would not reach by itself: the first link by walk
    // order takes it.
    fs::create_directory_symlink(root / ".kept", root / "a-kept");
    // Comes later in the walk than a-kept, since sub sorts after it, so .kept is already taken and
    // this link adds neither files nor a listing.
    fs::create_directory_symlink(root / ".kept", root / "sub" / "z-kept-again");
    fs::create_symlink(tmp / "nothing.jpg", root / "broken.jpg");
    fs::create_symlink(outside / "out.jpg", root / "file-link.jpg");

    // Both ways of reading must give the same result on the same tree. Each turn needs a fresh
    // Recorder, as a folder listed by both turns would count as listed twice.
    for (const auto reading : {walk::Reading::Parallel, walk::Reading::Serial}) {
        SCOPED_TRACE(reading == walk::Reading::Serial ? "serial" : "parallel");
        Recorder rec{root, {}};
        const auto walked =
            walk::walk(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, rec.listener(), any_file, reading);
        // The broken link and a link to a file are files, wherever they point.
        EXPECT_EQ(relative(walked.files, root), (std::vector<std::string>{"a-kept/k.jpg", "broken.jpg",
                                                                          "file-link.jpg", "in.jpg", "sub/deep.jpg"}));
        // Links out are told folder by folder, by name within each, and a folder's own links come
        // before those of its subfolders: to-slash and x-out stand ahead of the two in sub,
        // although sub sorts before them. The link to-root is absent because it leads to the root
        // itself, not out of it.
        EXPECT_EQ(walked.links_out, (std::vector<std::string>{(root / "to-slash").native(), (root / "x-out").native(),
                                                              (root / "sub" / "to-ancestor").native(),
                                                              (root / "sub" / "y-out-again").native()}));
        EXPECT_FALSE(walked.truncated);
        // 8 in the root (.kept, a-kept, broken.jpg, file-link.jpg, in.jpg, sub, to-slash, x-out),
        // 5 in sub and 1 in a-kept. A link counts as an entry of the folder it lies in whether or
        // not it is followed.
        EXPECT_EQ(walked.entries, 14u);
        // Links are listed as Other, whatever they point to.
        for (const auto& e : rec.folders["sub"].entries)
            if (e.name != "deep.jpg") EXPECT_EQ(e.kind, EntryKind::Other) << e.name;
        std::vector<std::string> folders;
        for (const auto& [folder, listing] : rec.folders) folders.push_back(folder);
        // The map keeps its keys sorted, so this is not the order of the calls. The loop and the
        // links out have no listing, and .kept is listed only under the name of the link that took
        // it.
        EXPECT_EQ(folders, (std::vector<std::string>{".", "a-kept", "sub"}));
    }
}

TEST(Walk, OfLinksInOneFolderToOnePlaceTheFirstByNameIsWalked) {
    // However the system orders the folder's entries: made in both orders, many times over.
    for (const bool reversed : {false, true}) {
        zorva_test::TempDir tmp;
        const fs::path root = tmp / "root";
        touch(root / ".target" / "t.jpg");
        std::vector<std::string> names;
        // Gives link-a to link-l, twelve names for one hidden folder that is reached in no other
        // way.
        for (int i = 0; i < 12; ++i) names.push_back("link-" + std::string(1, static_cast<char>('a' + i)));
        if (reversed) std::reverse(names.begin(), names.end());
        for (const auto& n : names) fs::create_directory_symlink(root / ".target", root / n);
        // One file in all: the other eleven links add nothing, so the choice goes by name and not
        // by the order in which the links were made.
        EXPECT_EQ(relative(walk_all(root).files, root), (std::vector<std::string>{"link-a/t.jpg"})) << reversed;
    }
}

TEST(Walk, ListingsGiveEachEntrysOwnKind) {
    zorva_test::TempDir tmp;
    touch(tmp / "f.jpg");
    fs::create_directory(tmp / "d");
    fs::create_symlink(tmp / "d", tmp / "link-to-d");
    // A named pipe is neither a plain file, a folder nor a link. The test stops here if it cannot
    // be made, since the expected kinds below include it.
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
    Recorder rec{tmp.path(), {}};
    const auto walked =
        walk::walk(tmp.path(), std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, rec.listener(), any_file);
    std::map<std::string, EntryKind> kinds;
    for (const auto& e : rec.folders["."].entries) kinds[e.name] = e.kind;
    // Other covers both links and special files, so a listener cannot tell the two apart by kind
    // alone.
    EXPECT_EQ(kinds, (std::map<std::string, EntryKind>{{"d", EntryKind::Dir},
                                                       {"f.jpg", EntryKind::File},
                                                       {"link-to-d", EntryKind::Other},
                                                       {"pipe", EntryKind::Other}}));
    // A special file is a file to the test; the link's folder is walked under the link's name.
    EXPECT_EQ(relative(walked.files, tmp.path()), (std::vector<std::string>{"f.jpg", "pipe"}));
    // The same empty folder is listed under both names: having walked d under its own name does
    // not keep a link to it from being followed.
    EXPECT_TRUE(rec.folders.contains("link-to-d"));
    EXPECT_TRUE(rec.folders.contains("d"));
}

TEST(Walk, TheSkippedFolderAndEverythingBelowIsNotRead) {
    zorva_test::TempDir tmp;
    const fs::path root = tmp / "tree";
    for (const char* name : {"a.jpg", "lib/catalog.jpg", "lib/thumbs/t.jpg", "other/o.jpg"}) touch(root / name);
    // Lies beside the root, not in it, so the walk does not meet it; it only gives one row below
    // another spelling of the skipped folder.
    fs::create_directory_symlink(root, tmp / "tree-link");
    // A second way into lib from inside the root. Skipping lib must close this way too, or its
    // files would come back under other/lib-link.
    fs::create_directory_symlink(root / "lib", root / "other" / "lib-link");

    struct Row {
        const char* name;
        fs::path skip;
        std::vector<std::string> files;
    };
    // The skipped folder is recognised by the place it leads to, not by its text, so a spelling
    // through a link or with dots works as well as the plain one. A path that does not exist
    // leaves nothing out, and then lib is walked twice, under its own name and under the link's.
    const std::vector<Row> rows{
        {"subfolder", root / "lib", {"a.jpg", "other/o.jpg"}},
        {"the_root", root, {}},
        {"spelled_through_a_link", tmp / "tree-link" / "lib", {"a.jpg", "other/o.jpg"}},
        {"spelled_with_dots", root / "other" / ".." / "lib", {"a.jpg", "other/o.jpg"}},
        {"a_folder_not_there", root / "gone", {"a.jpg", "lib/catalog.jpg", "lib/thumbs/t.jpg", "other/lib-link/catalog.jpg",
                                               "other/lib-link/thumbs/t.jpg", "other/o.jpg"}},
    };
    for (const Row& row : rows) {
        Recorder rec{root, {}};
        const auto walked =
            walk::walk(root, row.skip, walk::MAX_DEPTH, walk::MAX_ENTRIES, rec.listener(), any_file);
        EXPECT_EQ(relative(walked.files, root), row.files) << row.name;
        // Here lib is rightly walked, so the check below that it has no listing does not apply.
        if (std::string_view(row.name) == "a_folder_not_there") continue;
        // The listings are checked besides the files, because a folder could be read and listed
        // without any of its files reaching the result.
        for (const auto& [folder, listing] : rec.folders)
            EXPECT_FALSE(folder.starts_with("lib") || folder.find("lib-link") != std::string::npos) << row.name << ": " << folder;
    }
}

TEST(Walk, ThirtyThreeNestedFoldersStopAtTheDepthLimit) {
    zorva_test::TempDir tmp;
    fs::path folder = tmp.path();
    // Each folder holds one file with its own depth in the name, so the files returned show
    // exactly how far down the walk went.
    for (int depth = 1; depth <= 33; ++depth) {
        folder /= "d" + std::to_string(depth);
        touch(folder / ("at-" + std::to_string(depth) + ".jpg"));
    }
    const auto walked = walk_all(tmp.path());
    // The root counts as a level itself: the root and d1 to d31 make 32 folders read, and d32 is
    // not gone into. An ASSERT, since back() below needs a vector that is not empty.
    ASSERT_EQ(walked.files.size(), 31u);
    EXPECT_EQ(walked.files.back().filename(), "at-31.jpg");
    EXPECT_TRUE(walked.truncated);
    // Within the limit nothing is cut.
    const auto shallow = walk::walk(tmp / "d1" / "d2" / "d3", std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES, {}, any_file);
    EXPECT_EQ(shallow.files.size(), 31u);  // at-3 to at-33
    EXPECT_FALSE(shallow.truncated);
}

TEST(Walk, TheEntryLimitCountsEntriesReadNotFilesKept) {
    zorva_test::TempDir tmp;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) touch(tmp / name);
    Recorder rec{tmp.path(), {}};
    // The file test refuses everything, so the limit of 3 can only be reached by counting entries
    // as they are read. With five files there, the listing is cut as well.
    const auto walked =
        walk::walk(tmp.path(), std::nullopt, walk::MAX_DEPTH, 3, rec.listener(), [](const fs::path&) { return false; });
    EXPECT_EQ(walked.entries, 3u);
    EXPECT_TRUE(walked.truncated);
    EXPECT_TRUE(walked.files.empty());
    EXPECT_EQ(rec.folders["."].entries.size(), 3u);
    EXPECT_FALSE(rec.folders["."].complete);

    // Folders already found are still opened, and stop at their first entry with an empty,
    // incomplete listing; files already found are still collected.
    zorva_test::TempDir tree;
    for (const char* name : {"a/1.jpg", "a/2.jpg", "b/3.jpg", "c.jpg"}) touch(tree / name);
    Recorder rec2{tree.path(), {}};
    // The root uses 3 of the 4 entries (a, b, c.jpg), which leaves one for a and none for b. The
    // file c.jpg is still collected after both folders, because it was found when the root was
    // read.
    const auto cut = walk::walk(tree.path(), std::nullopt, walk::MAX_DEPTH, 4, rec2.listener(), any_file);
    EXPECT_EQ(relative(cut.files, tree.path()), (std::vector<std::string>{"a/1.jpg", "c.jpg"}));
    EXPECT_EQ(cut.entries, 4u);
    EXPECT_TRUE(cut.truncated);
    EXPECT_TRUE(rec2.folders["."].complete);
    EXPECT_EQ(rec2.folders["a"].entries.size(), 1u);
    EXPECT_FALSE(rec2.folders["a"].complete);
    EXPECT_TRUE(rec2.folders["b"].entries.empty());
    EXPECT_FALSE(rec2.folders["b"].complete);
}

// The walk that gives paths as text is the same walk: the same files in the same order, the
// same count of entries and the same truncation, links, hidden entries and limits included.
TEST(Walk, PathsAsTextAreTheSameWalk) {
    zorva_test::TempDir tmp;
    const fs::path root = tmp / "tree";
    for (const char* name : {"b.jpg", "a/x.CR3", "a/notes.txt", "a/sub/y.jpg", ".hidden/h.jpg", "c/.z.jpg", "d.v2/e"})
        touch(root / name);
    touch(tmp / "outside" / "o.jpg");
    fs::create_directory_symlink(tmp / "outside", root / "link-out");
    fs::create_directory_symlink(root, root / "a" / "to-root");
    fs::create_symlink(tmp / "nothing.jpg", root / "broken.jpg");
    const auto photo = [](const fs::path& p) { return p.extension() != ".txt"; };
    // The whole tree has 14 entries, 7 of them in the root and 4 in a. A limit of 5 therefore cuts
    // the root's own listing, and 9 lets the root finish and stops two entries into a.
    for (const std::size_t limit : {walk::MAX_ENTRIES, std::size_t{5}, std::size_t{9}}) {
        for (const bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << (skip ? ", a/sub skipped" : ""));
            const std::optional<fs::path> skipped = skip ? std::optional(root / "a" / "sub") : std::nullopt;
            Recorder by_path{root, {}}, by_text{root, {}};
            const auto paths = walk::walk(root, skipped, walk::MAX_DEPTH, limit, by_path.listener(), photo);
            // The text is turned back into a path for the same test, so a difference between the
            // two results can only come from the walks.
            const auto texts = walk::walk_paths(root, skipped, walk::MAX_DEPTH, limit, by_text.listener(),
                                                [&](std::string_view p) { return photo(fs::path(p)); });
            std::vector<std::string> want;
            // Compared in native form and in order, so a change of spelling, such as a doubled
            // separator, fails as surely as a missing file.
            for (const auto& f : paths.files) want.push_back(f.native());
            EXPECT_EQ(texts.files, want);
            EXPECT_EQ(texts.entries, paths.entries);
            EXPECT_EQ(texts.truncated, paths.truncated);
            EXPECT_EQ(texts.links_out, paths.links_out);
            EXPECT_EQ(by_text.folders.size(), by_path.folders.size());
        }
    }
}

TEST(Walk, ARootThatCannotBeOpenedGivesNothing) {
    zorva_test::TempDir tmp;
    touch(tmp / "file.jpg");
    fs::create_symlink(tmp / "gone", tmp / "dangling");
    // A path that does not exist, a file where a folder is needed, and a link that leads nowhere.
    // In each case the walk returns normally with an empty result and does not call the listener,
    // so the result itself does not say that the root failed to open.
    for (const fs::path& root : {tmp / "missing", tmp / "file.jpg", tmp / "dangling"}) {
        bool listened = false;
        const auto walked = walk::walk(root, std::nullopt, walk::MAX_DEPTH, walk::MAX_ENTRIES,
                                       [&](const fs::path&, std::vector<Listed>, bool) { listened = true; }, any_file);
        EXPECT_TRUE(walked.files.empty()) << root;
        EXPECT_FALSE(walked.truncated) << root;
        EXPECT_EQ(walked.entries, 0u) << root;
        EXPECT_FALSE(listened) << root;
    }
}

TEST(Walk, PresetFilesByExtension) {
    struct Row {
        const char* name;
        bool preset;
    };
    // Capitals do not matter, and only the last extension counts, so x.xmp.bak is no preset. A
    // name that is nothing but a dot and an extension, such as .xmp, has no extension in this
    // sense. Folders may stand before the name.
    const std::vector<Row> rows{
        {"Look.XMP", true},       {"set.LRTemplate", true}, {"a.zip", true},         {"b.lmp", true},
        {"c.bnpreset", true},     {"d.BNEffect", true},     {"e.mplumpack", true},   {"no-extension", false},
        {"x.xmp.bak", false},     {".xmp", false},          {"photo.jpg", false},    {"dir/f.lrtemplate", true},
    };
    for (const Row& row : rows) EXPECT_EQ(walk::is_preset_file(row.name), row.preset) << row.name;
}

// Collects the log's lines while alive.
struct LogLines {
    // Keeps the latest 64 lines and drops older ones, which is enough for the few lines one test
    // writes. The log shares ownership of the sink while it is attached.
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    LogLines() { zorva::base::log::add_sink(sink); }
    // Detaching the sink keeps the lines of later tests from being collected here, so each
    // LogLines holds only what was logged during its own life.
    ~LogLines() { zorva::base::log::remove_sink(sink); }
    std::vector<std::string> lines() const { return sink->last_formatted(); }
};

TEST(ImportExpand, FoldersGiveSupportedFilesOnceInWalkOrder) {
    zorva_test::TempDir tmp;
    const fs::path shoot = tmp / "shoot";
    for (const char* name : {"b.CR3", "a.jpg", "notes.txt", "day/c.NEF", "Old.photoslibrary/originals/p.jpg",
                             "Kept.lrdata/k.jpg", "lib/l.jpg", ".hidden.jpg"})
        touch(shoot / name);
    touch(tmp / "given.txt");
    // The folder is given twice and a.jpg once more by itself, yet each path comes out once, at
    // its first place.
    const std::vector<fs::path> sources{shoot, tmp / "given.txt", shoot / "a.jpg", shoot, tmp / "gone.jpg"};
    const auto expanded = zorva::engine::import::expand_noting(sources, shoot / "lib", walk::MAX_DEPTH,
                                                               walk::MAX_ENTRIES, {});
    const std::string s = shoot.string();
    // The kinds of file are filtered only inside folders: notes.txt is left out, while given.txt,
    // named directly, is kept, and so is gone.jpg, which does not exist. Kept.lrdata is entered
    // like any folder but Old.photoslibrary is not. Capitals sort before small letters, so
    // Kept.lrdata comes ahead of a.jpg.
    EXPECT_EQ(expanded.files, (std::vector<std::string>{s + "/Kept.lrdata/k.jpg", s + "/a.jpg", s + "/b.CR3",
                                                        s + "/day/c.NEF", (tmp / "given.txt").string(),
                                                        (tmp / "gone.jpg").string()}));
    EXPECT_FALSE(expanded.truncated);

    // The source that is the skipped folder itself gives nothing.
    const std::vector<fs::path> only_skipped{shoot / "lib"};
    EXPECT_TRUE(zorva::engine::import::expand_noting(only_skipped, shoot / "lib", 32, 1'000'000, {}).files.empty());
}

TEST(ImportExpand, AWalkCutShortIsFlaggedAndLogged) {
    zorva_test::TempDir tmp;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) touch(tmp / "cards" / name);
    LogLines log;
    std::size_t listings = 0;
    const std::vector<fs::path> sources{tmp / "cards"};
    // Four photos against a limit of 2 entries: both entries read are photos, so two files come
    // back, and the one folder gives one incomplete listing.
    const auto expanded = zorva::engine::import::expand_noting(
        sources, std::nullopt, 32, 2, [&](const fs::path&, std::vector<Listed>, bool complete) {
            ++listings;
            EXPECT_FALSE(complete);
        });
    EXPECT_EQ(expanded.files.size(), 2u);
    EXPECT_TRUE(expanded.truncated);
    EXPECT_EQ(listings, 1u);
    const std::string wanted = "import: stopped looking in " + (tmp / "cards").string() +
                               " after 2 entries (limits: 2 entries, 32 folder levels)";
    const auto lines = log.lines();
    // The level and the text must be found in the same line; a warning about something else beside
    // an ordinary line with this text would not do.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("WARN") != std::string::npos && l.find(wanted) != std::string::npos;
    })) << wanted;
}

// A link out of a chosen folder is told with its reason, in the result and the log, once per
// link; a link into the folder is walked and needs no word.
TEST(ImportExpand, LinksOutOfTheChosenFolderAreListedAsSkipped) {
    zorva_test::TempDir tmp;
    const fs::path card = tmp / "card", elsewhere = tmp / "etc";
    touch(card / "DCIM" / "a.jpg");
    touch(elsewhere / "secret.jpg");
    fs::create_directory_symlink(elsewhere, card / "etc-link");
    fs::create_directory_symlink(card / "DCIM", card / "again");
    LogLines log;
    const std::vector<fs::path> sources{card};
    const auto expanded = zorva::engine::import::expand_noting(sources, std::nullopt, 32, 1'000'000, {});
    // Inside the folder a link is a second way to the same files.
    EXPECT_EQ(expanded.files,
              (std::vector<std::string>{(card / "DCIM" / "a.jpg").string(), (card / "again" / "a.jpg").string()}));
    // The link's target is told fully resolved, hence canonical here, while the chosen folder is
    // told as it was given.
    const std::string reason = "a link to " + fs::canonical(elsewhere).string() + ", outside " + card.string() +
                               ": a folder outside the chosen one is not looked in";
    // The whole vector is compared, so this also shows that the link again, which stays inside the
    // folder, is not reported.
    EXPECT_EQ(expanded.skipped,
              (std::vector<zorva::engine::import::Skipped>{{(card / "etc-link").string(), reason}}));
    const auto lines = log.lines();
    // Counted instead of merely searched for, so that a second line about the same link would fail
    // the test.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find("import: skipped " + (card / "etc-link").string() + ": " + reason) != std::string::npos; }),
              1);
}

}  // namespace
