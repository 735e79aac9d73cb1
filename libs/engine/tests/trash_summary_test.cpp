// What emptying Recently Deleted would remove, as the grid and the menus describe it.

#include <gtest/gtest.h>

#include "engine_samples.h"
#include "zorva/engine/cmd/library/groups.h"

namespace zorva::engine {
namespace {

namespace zm = catalog::model;

struct Entry {
    const char* path;  // none: a demo photo
    std::uint64_t size;
    bool deleted;
};

TEST(TrashSummary, PhotosAndTheFilesNoKeptPhotoUses) {
    const struct {
        const char* name;
        std::vector<Entry> photos;
        cmd::trash::Summary want;
    } cases[] = {
        {"nothing_deleted", {{"/p/a.jpg", 10, false}}, {0, 0}},
        {"two_files", {{"/p/a.jpg", 10, true}, {"/p/b.jpg", 20, true}, {"/p/c.jpg", 40, false}}, {2, 30}},
        // A virtual copy of a deleted photo shares its file: the file counts once.
        {"one_file_twice", {{"/p/a.jpg", 10, true}, {"/p/a.jpg", 10, true}}, {2, 10}},
        // The same file written another way is still the file a kept photo uses.
        {"kept_photo_uses_the_file", {{"/p/x/../a.jpg", 10, true}, {"/p/a.jpg", 10, false}}, {1, 0}},
        {"demo_photo_has_no_file", {{nullptr, 0, true}, {"/p/b.jpg", 5, true}}, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        std::uint64_t id = 1;
        for (const Entry& e : c.photos) {
            auto p = samples::photo(id++);
            p.source = e.path ? zm::Source::file(e.path) : zm::Source::demo(3);
            p.file_size = e.size;
            p.deleted = e.deleted;
            samples::add(s, std::move(p));
        }
        EXPECT_EQ(cmd::trash::summary(s), c.want);
    }
}

}  // namespace
}  // namespace zorva::engine
