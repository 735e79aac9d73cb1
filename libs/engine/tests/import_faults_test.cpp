// Whole imports against a failing disk and a killed process: whatever call fails, and wherever
// the process dies, every original's bytes are at its source or in a photo the library holds,
// every photo's file is whole, and no half-written file carries a visible name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "rerun_child.h"
#include "sanitizer_bounds.h"
#include "import_failing.h"
#include "import_samples.h"
#include "library_stores.h"
#include "zorva/engine/import/import.h"
#include "zorva/engine/session.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace fs = std::filesystem;
namespace zi = zorva::engine::import;
using import_samples::files_below;
using import_samples::write_at;
using zorva::engine::Session;

constexpr int PHOTOS = 5;

struct Card {
    std::map<std::string, std::string> photos;    // path → bytes
    std::map<std::string, std::string> sidecars;  // path → bytes
    std::set<std::string> contents() const {
        std::set<std::string> out;
        for (const auto& [path, bytes] : photos) out.insert(bytes);
        for (const auto& [path, bytes] : sidecars) out.insert(bytes);
        return out;
    }
};

// Five photos, each with a sidecar; the last two share a folder of their own.
Card make_card(const fs::path& root) {
    Card card;
    for (int i = 0; i < PHOTOS; ++i) {
        const fs::path folder = root / (i < 3 ? "DCIM/100" : "DCIM/101");
        const std::string name = "IMG_" + std::to_string(1000 + i);
        const std::string bytes = "photo " + std::to_string(i) + std::string(3000 + 997 * i, char('a' + i));
        card.photos[write_at(folder / (name + ".jpg"), bytes).string()] = bytes;
        const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- " + std::to_string(i) + " --></x:xmpmeta>";
        card.sidecars[write_at(folder / (name + ".xmp"), xmp).string()] = xmp;
    }
    return card;
}

zi::ImportOptions options_for(zi::ImportMode mode) {
    zi::ImportOptions o;
    o.mode = mode;
    return o;
}

// The photos' files, by path, as the catalog holds them.
std::map<std::string, std::string> photo_files(const Session& s) {
    std::map<std::string, std::string> out;
    for (const auto& [id, photo] : s.library.catalog.photos())
        if (const auto* file = photo->source.as_file()) out[file->path] = "";
    for (auto& [path, bytes] : out)
        bytes = fs::exists(path) ? zorva_test::read_text(path) : std::string("(missing)");
    return out;
}

// What must hold after any failure or crash, with the catalog as it is (or as reopened).
void expect_nothing_lost(const Card& card, const std::map<std::string, std::string>& photos, const fs::path& library) {
    std::set<std::string> held;
    for (const auto& [path, bytes] : photos) {
        EXPECT_TRUE(card.contents().contains(bytes)) << path << " is not whole";
        held.insert(bytes);
    }
    for (const auto& [path, bytes] : card.photos) {
        const bool at_source = fs::exists(path) && zorva_test::read_text(path) == bytes;
        EXPECT_TRUE(at_source || held.contains(bytes)) << path << ": its bytes are neither at the source nor in a photo";
        if (!fs::exists(path)) EXPECT_TRUE(held.contains(bytes)) << path << " is gone, and no photo claims its copy";
    }
    for (const auto& [path, bytes] : card.sidecars) {
        if (fs::exists(path)) continue;
        // A sidecar goes only with its photo's finished move: its bytes lie beside the new file.
        bool beside = false;
        for (const auto& file : files_below(library / "Originals"))
            beside = beside || zorva_test::read_text(file) == bytes;
        EXPECT_TRUE(beside) << path << " is gone";
    }
    for (const auto& file : files_below(library / "Originals")) {
        if (file.filename().string().front() == '.') continue;  // a hidden partial copy
        EXPECT_TRUE(card.contents().contains(zorva_test::read_text(file))) << file << " is visible and not whole";
    }
}

struct Variant {
    const char* name;
    zi::ImportMode mode;
    bool other_volume;
};
const Variant VARIANTS[] = {
    {"move on one volume", zi::ImportMode::Move, false},
    {"move across volumes", zi::ImportMode::Move, true},
    {"copy", zi::ImportMode::Copy, false},
};

Session probing_session() {
    Session s;
    s.media.prober = import_samples::fake_prober(std::make_shared<import_samples::FakeProbes>());
    return s;
}

// One import of the card in `tmp` into the library there, with the calls failing as `failing`
// says. The library folder is real; its journal is kept in memory unless `on_disk`.
void import_once(Session& s, const fs::path& tmp, const Variant& v, const std::shared_ptr<import_samples::Failing>& failing,
                 bool on_disk) {
    s.file_calls = zorva::engine::FileCalls::system();
    if (on_disk) {
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_library(tmp / "lib", false));
    } else {
        fs::create_directories(tmp / "lib");
        auto files = std::make_shared<samples::MemFiles>();
        ASSERT_TRUE(zorva::engine::LibraryFiles{s}.open_stores(zorva::engine::library::LibraryStores{tmp / "lib", std::make_unique<samples::MemStore>(files),
                                                                        std::make_unique<samples::MemStore>(files), true},
                                  false, std::nullopt));
    }
    failing->other_volume = v.other_volume;
    s.file_calls = import_samples::failing_calls(failing);
    const std::vector<std::string> paths{(tmp / "card").string()};
    const auto report = zi::import_with(s, paths, options_for(v.mode));
    EXPECT_TRUE(report) << report.error().message();
}

TEST(ImportFaults, EveryFailingCallLeavesEveryOriginalSomewhere) {
    for (const auto& v : VARIANTS) {
        SCOPED_TRACE(v.name);
        Session s = probing_session();
        int total = 0;
        {
            import_samples::ScratchDir tmp;
            make_card(tmp / "card");
            auto counting = std::make_shared<import_samples::Failing>();
            import_once(s, tmp.path(), v, counting, false);
            total = counting->calls.load();
            ASSERT_EQ(s.library.catalog.photos().size(), std::size_t(PHOTOS));
        }
        ASSERT_GT(total, 20);
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(total) + " fails");
            import_samples::ScratchDir tmp;
            const Card card = make_card(tmp / "card");
            auto failing = std::make_shared<import_samples::Failing>();
            failing->fail_at = k;
            import_once(s, tmp.path(), v, failing, false);
            expect_nothing_lost(card, photo_files(s), tmp / "lib");
            if (testing::Test::HasFailure()) return;
        }
    }
}

// In the child the killed-import test starts, and only there: imports the card in the given
// folder with the variant given, killed at the call given.
void as_killed_import_child() {
    const char* folder = std::getenv("ZORVA_KILLED_IMPORT_DIR");
    const char* variant = std::getenv("ZORVA_KILLED_IMPORT_VARIANT");
    const char* at = std::getenv("ZORVA_KILLED_IMPORT_AT");
    if (folder == nullptr || variant == nullptr || at == nullptr) return;
    auto failing = std::make_shared<import_samples::Failing>();
    failing->kill_at = std::stoi(at);
    Session s = probing_session();
    import_once(s, folder, VARIANTS[std::stoul(variant)], failing, true);
    ::_exit(0);
}

// A child imports and is killed at a call chosen at random (bounded rounds, no sleeps); the
// library reopened afterwards agrees with the disk. The child is this test program again,
// not a fork: a forked copy of a program whose pool threads held a lock at that moment (the
// pool's own, the allocator's) waits for it for ever.
TEST(ImportFaults, AKilledImportLeavesTheReopenedLibraryWhole) {
    as_killed_import_child();
    std::mt19937 pick(20261229);
    for (std::size_t vi = 0; vi < std::size(VARIANTS); ++vi) {
        const auto& v = VARIANTS[vi];
        SCOPED_TRACE(v.name);
        int total = 0;
        {
            import_samples::ScratchDir tmp;
            make_card(tmp / "card");
            auto counting = std::make_shared<import_samples::Failing>();
            Session s = probing_session();
            import_once(s, tmp.path(), v, counting, true);
            total = counting->calls.load();
        }
        ASSERT_GT(total, 20);
        int killed = 0;
        for (int round = 0; round < 12; ++round) {
            const int k = 1 + static_cast<int>(pick() % static_cast<unsigned>(total));
            SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(total));
            import_samples::ScratchDir tmp;
            const Card card = make_card(tmp / "card");
            const auto child = zorva_test::rerun_in_child(
                "ImportFaults.AKilledImportLeavesTheReopenedLibraryWhole",
                {{"ZORVA_KILLED_IMPORT_DIR", tmp.path().string()},
                 {"ZORVA_KILLED_IMPORT_VARIANT", std::to_string(vi)},
                 {"ZORVA_KILLED_IMPORT_AT", std::to_string(k)}},
                2);
            ASSERT_NE(child.status, -1) << "the child did not start";
            const int status = child.status;
            const bool was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(was_killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status << "\n" << child.text;
            killed += was_killed ? 1 : 0;
            Session reopened;
            ASSERT_TRUE(zorva::engine::LibraryFiles{reopened}.open_library(tmp / "lib", false));
            const auto photos = photo_files(reopened);
            for (const auto& [path, bytes] : photos) EXPECT_NE(bytes, "(missing)") << path;
            expect_nothing_lost(card, photos, tmp / "lib");
            if (testing::Test::HasFailure()) return;
        }
        EXPECT_GT(killed, 6) << "most rounds end in the middle of the import";
    }
}

}  // namespace
