/*
 * Builds small catalogs from file paths and checks the folder tree computed from them, along with
 * the records that hold folder labels. Trees are flattened into indented text lines, so a whole
 * shape can be compared in one go and a failure shows the difference. Labels are set through
 * operations applied to the catalog, and the tree and the record lookup then read them back. The
 * last test turns a folder move into a list of such operations, checks their exact order, then
 * applies them as one batch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "zorva/catalog/folders/tree.h"
#include "zorva/json/write.h"

namespace {

namespace fo = zorva::catalog::folders;
namespace zc = zorva::catalog;
namespace zm = zorva::catalog::model;
namespace ops = zorva::catalog::ops;
using zorva_test::CatalogFixture;
using Strings = std::vector<std::string>;

// Walks the tree depth first, parent before children, and adds two spaces per level. The numbers
// read count/own: "1/0" is a folder with one photo somewhere below it and none directly inside.
void outline(const std::vector<fo::FolderNode>& nodes, Strings& out, const std::string& indent = "") {
    for (const auto& n : nodes) {
        std::string s = indent + n.name + " " + n.path + " " + std::to_string(n.count) + "/" + std::to_string(n.own);
        if (n.volume) s += " volume";
        if (!n.selectable) s += " unselectable";
        if (n.label) s += " label";
        out.push_back(s);
        outline(n.children, out, indent + "  ");
    }
}

// Starts from a fresh catalog on each call and numbers the photos from 1, so cases can't affect
// one another. Labels go in as operations, the same way a move changes them further down.
Strings tree_of(const std::vector<std::string>& files, const std::vector<std::string>& labelled = {}) {
    CatalogFixture f;
    std::uint64_t id = 0;
    for (const auto& file : files)
        f.photo(++id, {}, [&](zm::Photo& p) { p.source = zm::Source::file(file); });
    for (const auto& folder : labelled) f.apply(fo::folder_label_op(folder, zm::ColorLabel::Green));
    Strings out;
    outline(fo::folder_tree(f.catalog), out);
    return out;
}

TEST(FolderTree, Shapes) {
    std::string deep = "/d";
    std::string deep64 = "/d";  // the first 64 components
    // "/d" is itself a component, so 63 numbers complete the 64 of deep64, while deep gets 71.
    for (int i = 1; i <= 70; ++i) {
        deep += "/" + std::to_string(i);
        if (i <= 63) deep64 += "/" + std::to_string(i);
    }
    struct Case {
        std::string name;
        Strings files;
        Strings outline;
    };
    // Disks are top-level nodes, so Card stands beside "/" and not under "/Volumes". In the third
    // case "/Volumes" holds a photo of its own, yet can't be selected because another disk is
    // mounted inside it; its count of 1 leaves out Card's photo.
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"startup disk and a volume",
         {"/Users/me/a.jpg", "/Volumes/Card/DCIM/100/b.jpg", "/Volumes/Card/DCIM/100/c.jpg"},
         {"/ / 1/0 volume unselectable", "  Users /Users 1/0", "    me /Users/me 1/1",
          "Card /Volumes/Card 2/0 volume", "  DCIM /Volumes/Card/DCIM 2/0", "    100 /Volumes/Card/DCIM/100 2/2"}},
        {"a folder holding another disk's mount point",
         {"/Volumes/x.jpg", "/Volumes/Card/y.jpg"},
         {"/ / 1/0 volume unselectable", "  Volumes /Volumes 1/1 unselectable", "Card /Volumes/Card 1/1 volume"}},
        {"sibling order", {"/s/b/1.jpg", "/s/A/1.jpg", "/s/a/1.jpg"},
         {"/ / 3/0 volume unselectable", "  s /s 3/0", "    A /s/A 1/1", "    a /s/a 1/1", "    b /s/b 1/1"}},
        {"one folder by two spellings", {"/x/y/1.jpg", "/x/./y/2.jpg", "/x/y//3.jpg"},
         {"/ / 3/0 volume unselectable", "  x /x 3/0", "    y /x/y 3/3"}},
        {"a file at the root", {"/a.jpg"}, {"/ / 1/1 volume unselectable"}},
        {"relative paths have no place", {"rel/a.jpg", "b.jpg"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree_of(c.files), c.outline);
    }

    // Seventy-one levels down: counted in the 64th.
    const auto lines = tree_of({deep + "/z.jpg"});
    // One line is the "/" node and the other 64 are the kept components. The last is indented by
    // 64 levels and owns the photo, although the file really lies deeper.
    ASSERT_EQ(lines.size(), 1u + 64u);
    EXPECT_EQ(lines.back(), std::string(2 * 64, ' ') + "63 " + deep64 + " 1/1");
}

// Each photo is left out for a different reason, and with nothing else in the catalog not even a
// "/" node appears.
TEST(FolderTree, LeavesOutDeletedLocalAndDemoPhotos) {
    CatalogFixture f;
    f.photo(1, {}, [](zm::Photo& p) { p.deleted = true; });
    f.photo(2, {}, [](zm::Photo& p) { p.local = true; });
    f.photo(3, {}, [](zm::Photo& p) { p.source = zm::Source::demo(1); });
    EXPECT_TRUE(fo::folder_tree(f.catalog).empty());
}

TEST(FolderTree, LabelsAndJson) {
    // The label given for "/p/a/" shows up on "/p/a", since the operation drops the trailing
    // slash. "/p" shows its label too, although it has no photo directly inside.
    EXPECT_EQ(tree_of({"/p/a/1.jpg"}, {"/p/a/", "/p"}),
              (Strings{"/ / 1/0 volume unselectable", "  p /p 1/0 label", "    a /p/a 1/1 label"}));
    CatalogFixture f;
    f.photo(1, {}, [](zm::Photo& p) { p.source = zm::Source::file("/Volumes/Card/x.jpg"); });
    f.apply(fo::folder_label_op("/Volumes/Card", zm::ColorLabel::Red));
    EXPECT_EQ(zorva::json::to_text(fo::folder_tree(f.catalog)),
              R"([{"name":"Card","path":"/Volumes/Card","count":1,"own":1,"volume":true,"selectable":true,"label":"red","children":[]}])");
    EXPECT_EQ(fo::folder_record(f.catalog, "/Volumes/Card/")->label, zm::ColorLabel::Red);
    EXPECT_EQ(fo::folder_record(f.catalog, "/Volumes"), std::nullopt);
    EXPECT_EQ(fo::folder_record(f.catalog, "Volumes/Card"), std::nullopt);

    // No label keeps an empty record, never a removal.
    const auto clear = fo::folder_label_op("/Volumes/Card", std::nullopt);
    EXPECT_EQ(zorva::json::to_text(clear), R"({"op":"setFolderRecord","folder":"/Volumes/Card","record":{}})");
    f.apply(clear);
    // The record must exist before its label is looked at: a missing record and a record without a
    // label are different answers.
    ASSERT_TRUE(fo::folder_record(f.catalog, "/Volumes/Card"));
    EXPECT_EQ(fo::folder_record(f.catalog, "/Volumes/Card")->label, std::nullopt);
}

TEST(FolderRecordsFollow, MoveReplacesTheDestination) {
    CatalogFixture f;
    // "/p/ab" begins with the same characters as "/p/a" but isn't inside it, so it has to survive
    // the move. "/p/b/old" lies at the destination and has to go.
    for (const auto* folder : {"/p/a", "/p/a/x", "/p/b/old", "/p/ab"})
        f.apply(fo::folder_label_op(folder, zm::ColorLabel::Blue));
    f.apply(fo::folder_label_op("/p/a/x/y", zm::ColorLabel::Purple));
    const auto list = fo::folder_records_follow(f.catalog, "/p/a/", "/p/b");
    Strings got;
    for (const auto& op : list) got.push_back(zorva::json::to_text(op));
    // Removals come before the records written at the new place, so no removal can wipe out a
    // record the same list has just set. Each moved record keeps its own label: "/p/a/x/y" arrives
    // as "/p/b/x/y", still purple.
    EXPECT_EQ(got, (Strings{
                       R"({"op":"setFolderRecord","folder":"/p/a","record":null})",
                       R"({"op":"setFolderRecord","folder":"/p/a/x","record":null})",
                       R"({"op":"setFolderRecord","folder":"/p/a/x/y","record":null})",
                       R"({"op":"setFolderRecord","folder":"/p/b/old","record":null})",
                       R"({"op":"setFolderRecord","folder":"/p/b","record":{"label":"blue"}})",
                       R"({"op":"setFolderRecord","folder":"/p/b/x","record":{"label":"blue"}})",
                       R"({"op":"setFolderRecord","folder":"/p/b/x/y","record":{"label":"purple"}})",
                   }));
    ops::Batch batch{list};
    f.apply(batch);
    Strings keys;
    for (const auto& [key, record] : f.catalog.folder_records()) keys.push_back(key);
    EXPECT_EQ(keys, (Strings{"/p/ab", "/p/b", "/p/b/x", "/p/b/x/y"}));

    // Both spellings name one folder, so the move is empty; otherwise its removals would hit the
    // very records it means to keep. A relative path on either side also gives no operations.
    EXPECT_TRUE(fo::folder_records_follow(f.catalog, "/p/b", "/p/b/").empty());
    EXPECT_TRUE(fo::folder_records_follow(f.catalog, "p/b", "/p/c").empty());
    EXPECT_TRUE(fo::folder_records_follow(f.catalog, "/p/b", "q").empty());
}

}  // namespace
