/*
 * Checks that no output can be aimed at a photo's original file or at one of its XMP sidecars,
 * whatever path leads there. Photos are registered with a guard under a path and a display name,
 * and a target is then checked: the answer is a refusal text, or nothing when the target is free.
 * The same rule is tested through a session, whose catalog supplies the photos. Further tests
 * cover sidecar spellings, replacing a hard link and many threads sharing one guard.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_tools.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/fsx/safe_write.h"
#include "zorva/engine/files/originals.h"
#include "zorva/engine/session.h"
#include "zorva/engine/files/write_checks.h"

namespace {

namespace fs = std::filesystem;
using zorva::engine::originals::OriginalGuard;

// The message names the target as the caller spelled it, not the file it resolves to, so a link is
// reported under its own path.
std::string original_refusal(const fs::path& target, const std::string& label) {
    return target.string() + " is " + label +
           " in the library: Kelvara Zorva never writes over an original (choose another folder or file name)";
}

TEST(OriginalGuard, RefusesOriginalsAndTheirSidecarsOnly) {
    zorva_test::TempDir tmp;
    const fs::path lib = tmp / "lib";
    const fs::path other = tmp / "other";
    fs::create_directories(lib);
    fs::create_directories(other);
    for (const char* name : {"IMG_1.CR3", "IMG_1.xmp", "IMG_2.NEF", "IMG_2.NEF.xmp", "real.jpg"})
        std::ofstream(lib / name) << name;
    std::ofstream(other / "IMG_1.CR3") << "same name elsewhere";
    fs::create_symlink(lib / "IMG_1.CR3", other / "pointer.CR3");
    // A hard link has no path that leads back to the original, and this name shares nothing with
    // it. Only the identity of the file on disk can reveal it.
    fs::create_hard_link(lib / "IMG_1.CR3", other / "hard.bin");
    fs::create_hard_link(lib / "IMG_1.xmp", other / "hard-sidecar.txt");
    // The link's destination doesn't exist, so it can't be recognised by file identity; the guard
    // has to see that it points at a place reserved for a sidecar.
    fs::create_symlink(lib / "IMG_2.xmp", other / "to-a-sidecar-not-there-yet.xmp");
    // A catalog photo whose path is itself a link, and a target that is where it points.
    fs::create_symlink(lib / "real.jpg", lib / "linked.jpg");

    OriginalGuard guard;
    guard.add((lib / "IMG_1.CR3").string(), "IMG_1.CR3");
    guard.add((lib / "IMG_2.NEF").string(), "IMG_2.NEF");
    guard.add((lib / "linked.jpg").string(), "linked.jpg");
    guard.add("/", "nothing");  // no file name: registers nothing

    struct Row {
        const char* name;
        fs::path target;
        std::optional<std::string> label;
    };
    // Rows without a label must stay free. They show that a matching name alone is not enough:
    // "IMG_1.CR3" in the other folder is a different file, and a sidecar name counts only beside
    // its photo.
    const std::vector<Row> rows{
        {"the_original", lib / "IMG_1.CR3", "the original of IMG_1.CR3"},
        {"stem_sidecar", lib / "IMG_1.xmp", "the XMP sidecar of IMG_1.CR3"},
        {"full_sidecar", lib / "IMG_2.NEF.xmp", "the XMP sidecar of IMG_2.NEF"},
        {"stem_sidecar_not_there_yet", lib / "IMG_2.xmp", "the XMP sidecar of IMG_2.NEF"},
        {"full_sidecar_not_there_yet", lib / "IMG_1.CR3.xmp", "the XMP sidecar of IMG_1.CR3"},
        {"sidecar_not_there_yet_through_dots", other / ".." / "lib" / "IMG_2.xmp", "the XMP sidecar of IMG_2.NEF"},
        {"dangling_link_to_a_sidecar_place", other / "to-a-sidecar-not-there-yet.xmp", "the XMP sidecar of IMG_2.NEF"},
        {"hard_link_to_an_original", other / "hard.bin", "the original of IMG_1.CR3"},
        {"hard_link_to_a_sidecar", other / "hard-sidecar.txt", "the XMP sidecar of IMG_1.CR3"},
        {"other_sidecar_name_elsewhere", other / "IMG_2.xmp", std::nullopt},
        {"same_name_other_folder", other / "IMG_1.CR3", std::nullopt},
        {"link_to_an_original", other / "pointer.CR3", "the original of IMG_1.CR3"},
        {"destination_of_a_linked_photo", lib / "real.jpg", "the original of linked.jpg"},
        {"nothing_there", lib / "new.jpg", std::nullopt},
    };
    for (const Row& row : rows) {
        const auto got = guard.check(row.target.string());
        if (row.label)
            EXPECT_EQ(got, original_refusal(row.target, *row.label)) << row.name;
        else
            EXPECT_EQ(got, std::nullopt) << row.name;
    }
}

}  // namespace

namespace write_target {

namespace zm = zorva::catalog::model;
namespace zo = zorva::catalog::ops;

// The same rule reached through a session: the test registers nothing with a guard itself, it only
// adds a photo to the catalog.
TEST(SessionWriteTarget, RefusesOnlyWhatIsAPhotosFile) {
    zorva_test::TempDir tmp;
    const fs::path original = tmp / "DSC_7.NEF";
    std::ofstream(original) << "raw";
    std::ofstream(tmp / "DSC_7.xmp") << "sidecar";
    std::ofstream(tmp / "unrelated.png") << "png";
    // A dangling link is not refused for being one. Its destination belongs to no photo, so it
    // stays a free target.
    fs::create_symlink(tmp / "gone.jpg", tmp / "dangling.jpg");
    fs::create_symlink(original, tmp / "through-a-link.NEF");

    zorva::engine::Session session;
    auto photo = zm::Photo::create(zm::PhotoId{1}, zm::Source::file(original.string()), "DSC_7.NEF", "NEF", 10, 10,
                                   "2026-01-01T00:00:00");
    ASSERT_TRUE(session.apply_system(zo::AddPhoto{std::move(photo)}));

    EXPECT_EQ(zorva::engine::WriteChecks{session}.check_write_target(original.string()), original_refusal(original, "the original of DSC_7.NEF"));
    EXPECT_EQ(zorva::engine::WriteChecks{session}.check_write_target((tmp / "DSC_7.xmp").string()),
              original_refusal(tmp / "DSC_7.xmp", "the XMP sidecar of DSC_7.NEF"));
    EXPECT_EQ(zorva::engine::WriteChecks{session}.check_write_target((tmp / "through-a-link.NEF").string()),
              original_refusal(tmp / "through-a-link.NEF", "the original of DSC_7.NEF"));
    for (const char* free : {"new.png", "unrelated.png", "dangling.jpg"})
        EXPECT_EQ(zorva::engine::WriteChecks{session}.check_write_target((tmp / free).string()), std::nullopt) << free;
}

}  // namespace write_target

namespace guard_spellings {

namespace fs = std::filesystem;
using zorva::engine::originals::OriginalGuard;

std::string refusal_text(const fs::path& target, const std::string& label) {
    return target.string() + " is " + label +
           " in the library: Kelvara Zorva never writes over an original (choose another folder or file name)";
}

// A case-sensitive disk holds "IMG_1.xmp" and "IMG_1.XMP" as two files: both are sidecars.
TEST(OriginalGuardSpellings, EverySidecarSpellingThereOrNot) {
    zorva_test::TempDir tmp;
    std::ofstream(tmp / "IMG_1.CR3") << "raw";
    OriginalGuard guard;
    guard.add((tmp / "IMG_1.CR3").string(), "IMG_1.CR3");
    const std::vector<const char*> spellings{"IMG_1.xmp", "IMG_1.XMP", "IMG_1.CR3.xmp", "IMG_1.CR3.XMP"};
    // The round without files must come first, since the second one creates them. The photo was
    // registered before any sidecar existed, so the guard must also hold for sidecars that appear
    // later.
    for (const bool there : {false, true}) {
        for (const char* name : spellings) {
            if (there) std::ofstream(tmp / name) << name;
            EXPECT_EQ(guard.check((tmp / name).string()), refusal_text(tmp / name, "the XMP sidecar of IMG_1.CR3"))
                << name << (there ? " there" : " not there");
        }
    }
    // Names of no sidecar, and the original's name in another letter case, stay free here.
    for (const char* free : {"IMG_1.CR3.jpg", "IMG_1.cr3", "IMG_1.jpg"})
        EXPECT_EQ(guard.check((tmp / free).string()), std::nullopt) << free;
}

// Outputs replace by rename: a hard link's name gets the new file, the original keeps its bytes.
TEST(OriginalGuardSpellings, AtomicWriteOverAHardLinkLeavesTheOriginal) {
    zorva_test::TempDir tmp;
    const fs::path original = tmp / "IMG_1.CR3";
    const fs::path link = tmp / "elsewhere.jpg";
    zorva_test::write_text(original, "the raw bytes");
    // From here both names stand for one file with a link count of 2, so writing into either in
    // place would change the original's bytes as well.
    fs::create_hard_link(original, link);
    OriginalGuard guard;
    guard.add(original.string(), "IMG_1.CR3");
    EXPECT_EQ(guard.check(link.string()), refusal_text(link, "the original of IMG_1.CR3"));

    // Called directly, past the guard's refusal, to show what the write itself does to the other
    // name.
    ASSERT_TRUE(zorva::fsx::replace(link, "an export"));
    EXPECT_EQ(zorva_test::read_text(original), "the raw bytes");
    EXPECT_EQ(zorva_test::read_text(link), "an export");
    // Back to 1: the link's name now belongs to the new file and the original is on its own.
    EXPECT_EQ(fs::hard_link_count(original), 1u);
}

TEST(OriginalGuardSpellings, ManyThreadsCheckingOneGuard) {
    zorva_test::TempDir tmp;
    OriginalGuard guard;
    std::vector<fs::path> targets;
    // Every fourth photo is recorded through a link, which makes 16 linked and 48 plain entries.
    // Each photo adds three targets, 192 in all.
    for (int i = 0; i < 64; ++i) {
        const fs::path photo = tmp / ("IMG_" + std::to_string(i) + ".NEF");
        std::ofstream(photo) << i;
        if (i % 4 == 0) {
            // Photos recorded through a link, found only through the list of linked entries.
            const fs::path linked = tmp / ("linked_" + std::to_string(i) + ".NEF");
            fs::create_symlink(photo, linked);
            guard.add(linked.string(), linked.filename().string());
        } else {
            guard.add(photo.string(), photo.filename().string());
        }
        // For a linked entry this is the real file and not the path that was registered, while the
        // sidecar on the next line goes by the registered name, for example linked_0.XMP.
        targets.push_back(photo);
        targets.push_back(tmp / ((i % 4 == 0 ? "linked_" : "IMG_") + std::to_string(i) + ".XMP"));
        targets.push_back(tmp / ("free_" + std::to_string(i) + ".jpg"));
    }
    std::vector<std::optional<std::string>> expected;
    {
        // The answers of a guard that no other thread touches.
        OriginalGuard alone;
        // Registers the same paths and names as the shared guard, so that the refusal texts can be
        // compared word for word.
        for (int i = 0; i < 64; ++i) {
            const std::string name = (i % 4 == 0 ? "linked_" : "IMG_") + std::to_string(i) + ".NEF";
            alone.add((tmp / name).string(), name);
        }
        for (const fs::path& t : targets) expected.push_back(alone.check(t.string()));
    }
    std::vector<std::vector<std::optional<std::string>>> got(8);
    {
        std::vector<std::thread> threads;
        // Each thread appends only to its own list, and the outer vector already has its full
        // size, so the references stay valid. The guard is the one object they all use at once,
        // with no lock around it here.
        for (auto& answers : got)
            threads.emplace_back([&guard, &targets, &answers] {
                for (int round = 0; round < 20; ++round)
                    for (const fs::path& t : targets) answers.push_back(guard.check(t.string()));
            });
        // All threads have to finish before their lists are read below.
        for (std::thread& t : threads) t.join();
    }
    std::size_t refused = 0;
    for (const auto& e : expected) refused += e.has_value();
    // 64 photos and 64 sidecars. This also rules out a run in which both guards agree only because
    // they refuse nothing.
    EXPECT_EQ(refused, 128u);  // every photo and every sidecar, no free name
    // Each list holds the targets 20 times over, so the position wraps at 192: answer 200 belongs
    // to target 8.
    for (const auto& answers : got)
        for (std::size_t i = 0; i < answers.size(); ++i)
            ASSERT_EQ(answers[i], expected[i % targets.size()]) << targets[i % targets.size()];
}

}  // namespace guard_spellings
