// The temporary files that killed processes left: gone after the library's next opening (its
// own folders and its photos' folders) and from every folder a synchronisation or an import
// lists; those of a process still writing, and other programs' files, stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "import_samples.h"
#include "shared_tools.h"
#include "sync_samples.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"
#include "zorva/fsx/temp_file.h"

namespace stale_temporaries {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using zorva::engine::Session;

// What ended processes left in a folder, in every form, beside what must stay.
struct Leftovers {
    pid_t gone = [] {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }();
    Names stale = {
        zorva::fsx::temp_name(gone, 0),
        fmt::format(".IMG_1.xmp.zorva-{}-1.tmp", gone),      // a sidecar write of an earlier version
        fmt::format(".IMG_1.jpg.bn-partial-{}-0", gone),     // an earlier version's import or move
    };
    Names kept = {
        zorva::fsx::temp_name(::getpid(), 900'000),  // being written now
        "IMG_1.jpg.part", "notes.tmp", ".zorva-thumbs-not-ours",
    };

    void plant(const fs::path& folder) const {
        fs::create_directories(folder);
        for (const auto& names : {stale, kept})
            for (const auto& name : names) zorva_test::write_text(folder / name, "left");
    }
    // The names of the planted ones still in the folder.
    Names left_in(const fs::path& folder) const {
        Names out;
        for (const auto& e : fs::directory_iterator(folder)) {
            const auto name = e.path().filename().string();
            if (stale.contains(name) || kept.contains(name)) out.insert(name);
        }
        return out;
    }
};

void wait_for_the_sweep(const Session& s) {
    ASSERT_TRUE(s.library.storage);
    ASSERT_TRUE(s.library.storage->sweeping.done.valid());
    ASSERT_EQ(s.library.storage->sweeping.done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST(StaleTemporaries, TheNextOpeningSweepsTheLibraryAndItsPhotosFolders) {
    const Leftovers leftovers;
    zorva_test::TempDir tmp, settings;
    ::setenv("ZORVA_CONFIG_DIR", settings.path().c_str(), 1);
    const fs::path lib = tmp / "lib", shoot = tmp / "shoot" / "day one";
    import_samples::write_at(shoot / "IMG_1.jpg", "photo one");
    {
        Session s;
        s.media.prober = import_samples::fake_prober(std::make_shared<import_samples::FakeProbes>());
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
        const auto imported = s.execute("library.import", {{"paths", {shoot.string()}}});
        ASSERT_TRUE(imported) << imported.error().message();
        wait_for_the_sweep(s);
    }
    const fs::path folders[] = {lib, lib / "thumbs" / "0a", lib / "Originals" / "2024" / "2024-05-17", shoot};
    for (const auto& folder : folders) leftovers.plant(folder);

    Session s;
    ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(lib, false));
    ASSERT_EQ(s.library.catalog.photos().size(), 1u);
    wait_for_the_sweep(s);
    for (const auto& folder : folders) EXPECT_EQ(leftovers.left_in(folder), leftovers.kept) << folder;
    EXPECT_EQ(zorva_test::read_text(shoot / "IMG_1.jpg"), "photo one");
    ::unsetenv("ZORVA_CONFIG_DIR");
}

TEST(StaleTemporaries, ASynchronisationAndAnImportSweepTheFoldersTheyList) {
    const Leftovers leftovers;
    sync_samples::Desk desk;
    desk.put("a/IMG_1.jpg", "photo one");
    desk.import_all();
    leftovers.plant(desk.root / "a");
    desk.ok("folder.scanChanges", {{"path", desk.folder()}});
    EXPECT_EQ(leftovers.left_in(desk.root / "a"), leftovers.kept);

    zorva_test::TempDir card;
    import_samples::write_at(card / "DCIM" / "IMG_2.jpg", "photo two");
    leftovers.plant(card / "DCIM");
    desk.ok("library.importPreview", {{"paths", {card.path().string()}}});
    EXPECT_EQ(leftovers.left_in(card / "DCIM"), leftovers.kept);
}

}  // namespace
}  // namespace stale_temporaries
