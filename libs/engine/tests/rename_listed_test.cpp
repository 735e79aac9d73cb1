// Planning's "is it there" from one listing per folder: a name is taken as absent only where
// the listing can tell, so a disk that ignores letter case or folds accents still answers.

#include <gtest/gtest.h>

#include "folding_disk.h"
#include "zorva/engine/files/rename/listed.h"

namespace rename_listed {
namespace {

TEST(ListedPaths, AbsentOnlyWhereTheListingCanTellElseTheDiskAnswers) {
    zorva_test::FoldingDisk disk;  // ignores letter case, as a default macOS volume
    for (const char* file : {"/s/IMG_1.CR3", "/s/img_1.xmp", "/s/CON.jpg", "/u/caf\xC3\xA9.jpg", "/u/B.jpg"})
        disk.put(file, "bytes");
    zorva::engine::rename::ListedPaths listed(disk);
    const struct {
        const char* path;
        bool there;
    } cases[] = {
        {"/s/IMG_1.CR3", true},   {"/s/img_1.xmp", true},
        {"/s/IMG_1.XMP", true},   // another case of a listed name: the disk says
        {"/s/con.JPG", true},     // a reserved name: the disk says
        {"/s/Trip-1.CR3", false}, {"/s/Trip-1.xmp", false},
        {"/u/CAF\xC3\x89.jpg", true},  // beside a name that is not ASCII: the disk says
        {"/u/b.JPG", true},       {"/u/c.jpg", false},
        {"/none/a.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(listed.exists(c.path), c.there) << c.path;
}

// What the listing shows (a name listed exactly, a name certainly absent) is answered from it:
// the disk changing afterwards changes only the answers the listing leaves to the disk.
TEST(ListedPaths, WhatTheListingShowsIsNotAskedAgain) {
    zorva_test::FoldingDisk disk;
    for (const char* file : {"/s/IMG_1.CR3", "/s/img_1.xmp"}) disk.put(file, "bytes");
    zorva::engine::rename::ListedPaths listed(disk);
    ASSERT_TRUE(listed.exists("/s/IMG_1.CR3"));  // lists /s
    disk.entries.clear();
    disk.put("/s/Trip-1.CR3", "bytes");
    disk.put("/s/IMG_1.XMP", "bytes");
    const struct {
        const char* path;
        bool there, absent;
    } cases[] = {
        {"/s/IMG_1.CR3", true, false},   // listed
        {"/s/img_1.xmp", true, false},   // listed
        {"/s/Trip-1.CR3", false, true},  // absent when listed
        {"/s/IMG_1.XMP", true, false},   // another case of a listed name: the disk says
        {"/s/img_1.XMP", true, false},
        {"/s/caf\xC3\xA9.jpg", false, false},  // not ASCII: the disk says
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listed.exists(c.path), c.there) << c.path;
        EXPECT_EQ(listed.absent(c.path), c.absent) << c.path;
    }
}

}  // namespace
}  // namespace rename_listed
