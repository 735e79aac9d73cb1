// A move import from a card holding symbolic links to folders: a link out of the card is
// never followed and is listed with its reason, by the preview and by the import; a file
// reached through a link inside the card is copied and its original stays. The link out leads
// to a folder the test made: should the rule ever break, a move must find nothing but that.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "import_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
using import_samples::write_at;
using nlohmann::json;
using zorva::engine::Session;

struct LinkedCard {
    zorva_test::TempDir tmp;
    fs::path card = tmp / "card";
    fs::path elsewhere = tmp / "etc";
    Session s;

    LinkedCard() {
        write_at(card / "DCIM" / "a.jpg", "photo a");
        write_at(card / ".hidden" / "h.jpg", "photo h");
        write_at(elsewhere / "secret.jpg", "not the user's to move");
        fs::create_directory_symlink(elsewhere, card / "etc-link");
        fs::create_directory_symlink(card / ".hidden", card / "inner-link");
        s.media.prober = import_samples::fake_prober(std::make_shared<import_samples::FakeProbes>());
        EXPECT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "lib", false));
    }
    // What `key` lists, by path, with the reasons as given.
    static std::map<std::string, std::string> reasons(const json& report, const char* key) {
        std::map<std::string, std::string> out;
        for (const auto& entry : report.value(key, json::array())) out[entry["path"]] = entry["reason"];
        return out;
    }
    std::string outside_reason(const fs::path& target) const {
        return "a link to " + target.string() + ", outside " + card.string() +
               ": a folder outside the chosen one is not looked in";
    }
};

TEST(ImportLinks, APreviewListsLinksOutOfTheCardAsSkipped) {
    LinkedCard t;
    const auto preview = t.s.execute("library.importPreview", {{"paths", {t.card.string()}}});
    ASSERT_TRUE(preview) << preview.error().message();
    std::map<std::string, json> by_path;
    for (const auto& c : (*preview)["candidates"]) by_path[c["path"]] = c;
    std::set<std::string> paths;
    for (const auto& [path, c] : by_path) paths.insert(path);
    EXPECT_EQ(paths, (std::set<std::string>{(t.card / "DCIM/a.jpg").string(), (t.card / "inner-link/h.jpg").string(),
                                            (t.card / "etc-link").string()}));
    EXPECT_EQ(by_path[(t.card / "etc-link").string()]["error"], t.outside_reason(fs::canonical(t.elsewhere)));
    EXPECT_EQ(by_path[(t.card / "DCIM/a.jpg").string()]["error"], nullptr);
}

TEST(ImportLinks, AMoveTakesNothingFromOutsideAndRemovesNothingReachedThroughALink) {
    LinkedCard t;
    const auto report = t.s.execute("library.import", {{"paths", {t.card.string()}}, {"mode", "move"}});
    ASSERT_TRUE(report) << report.error().message();

    EXPECT_EQ(LinkedCard::reasons(*report, "skipped"),
              (std::map<std::string, std::string>{
                  {(t.card / "etc-link").string(), t.outside_reason(fs::canonical(t.elsewhere))}}));
    EXPECT_EQ(zorva_test::read_text(t.elsewhere / "secret.jpg"), "not the user's to move");
    EXPECT_EQ((*report)["imported"].size(), 2u);
    for (const auto& [id, photo] : t.s.library.catalog.photos())
        EXPECT_TRUE(photo->source.as_file()->path.starts_with((t.tmp / "lib" / "Originals").string()))
            << photo->source.as_file()->path;

    // Moved from its own folder; copied through the link inside the card, its original left.
    EXPECT_FALSE(fs::exists(t.card / "DCIM/a.jpg"));
    EXPECT_EQ(zorva_test::read_text(t.card / ".hidden/h.jpg"), "photo h");
    EXPECT_EQ(LinkedCard::reasons(*report, "kept"),
              (std::map<std::string, std::string>{
                  {(t.card / "inner-link/h.jpg").string(),
                   "reached through the symbolic link " + (t.card / "inner-link").string() +
                       ": the file was copied, the original stays"}}));
}

}  // namespace
