// The session's templates folder: the list kept while the folder stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "shared_tools.h"
#include "zorva/engine/session.h"
#include "zorva/engine/slideshow/templates.h"
#include "zorva/slideshow/template.h"

namespace slide_template_folder {
namespace {

namespace st = zorva::slideshow::templates;
namespace fs = std::filesystem;
using zorva::engine::Session;
using zorva::engine::SlideTemplates;

std::string named(std::string_view name) {
    return fmt::format(R"({{"format": "zorva.slideshowTemplate", "version": 1, "name": "{}"}})", name);
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> ids(const st::Listing& l) {
    std::vector<std::string> out;
    for (const auto& t : l.templates) out.push_back(t->id);
    return out;
}

// The list is built once and then kept while the folder's stamp stays: later calls read the
// folder's metadata only. Our own save, and a file another program adds, rebuild it.
TEST(SlideTemplateFolder, ListingKeptUntilTheFolderChanges) {
    zorva_test::TempDir dir;
    const fs::path folder = dir / "slideshow-templates";
    fs::create_directory(folder);
    put(folder / "One.json", named("One"));
    put(folder / "Two.json", named("Two"));
    Session s;
    s.slideshow_templates_dir = folder;
    int stats = 0;
    auto real = s.file_calls.stat;
    s.file_calls.stat = [&](const fs::path& p, struct stat& into, bool follow) {
        ++stats;
        return real(p, into, follow);
    };
    const auto first = SlideTemplates{s}.list();
    EXPECT_EQ(first->templates.size(), 7u);
    EXPECT_EQ(stats, 3);  // the folder, then each file
    stats = 0;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SlideTemplates{s}.list(), first);
    EXPECT_EQ(stats, 3);  // one per call: the folder's

    ASSERT_TRUE(SlideTemplates{s}.save("Three", false));
    const auto after_save = SlideTemplates{s}.list();
    EXPECT_NE(after_save, first);
    EXPECT_EQ(after_save->templates.size(), 8u);
    EXPECT_EQ(first->templates.size(), 7u);  // what was handed out stays as it was

    put(folder / "Four.json", named("Four"));
    const auto after_add = SlideTemplates{s}.list();
    EXPECT_NE(after_add, after_save);
    EXPECT_EQ(after_add->templates.size(), 9u);

    // Without a folder: the built-ins, no problems, and no file looked at past the stamp.
    Session none;
    EXPECT_EQ(ids(*SlideTemplates{none}.list()),
              (std::vector<std::string>{"builtin:plain-black", "builtin:gallery-wall", "builtin:edge-to-edge",
                                        "builtin:cinema-wide", "builtin:shooting-data"}));
    EXPECT_TRUE(SlideTemplates{none}.list()->problems.empty());
}

}  // namespace
}  // namespace slide_template_folder
