// Smart-preview commands on a library on disk: photos stay editable and exportable from their
// proxies while their originals are offline; damaged and stale proxies are rebuilt or kept;
// background runs; the look refresh after opening; moving the folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "library_samples.h"
#include "previews_samples.h"
#include "zorva/base/log_capture.h"
#include "zorva/engine/cmd/library/previews.h"
#include "zorva/engine/render/job.h"
#include "zorva/engine/library/smart.h"
#include "zorva/engine/render/jobs.h"
#include "zorva/engine/library/opening.h"

namespace {

namespace ze = zorva::engine;
namespace pv = zorva::engine::cmd::previews;
namespace smart = zorva::engine::smart;
using nlohmann::json;
using zorva::catalog::model::PhotoId;

// Peak signal-to-noise ratio in decibels over red, green and blue; alpha is left out. If every
// channel is off by 4 levels, the mean square is 16 and the result about 36.1; off by 5 it is 25
// and about 34.1, so the tests' limit of 35 falls between the two.
double psnr(const zorva::raster::Rgba8Image& a, const zorva::raster::Rgba8Image& b) {
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    // The EXPECT lines above record a mismatch but do not stop the function. Leaving here keeps
    // the loop, which counts by the pixels of a, from indexing past the end of b, and 0 fails the
    // caller's limit as well.
    if (a.width() != b.width() || a.height() != b.height()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels().size(); ++i) {
        const auto p = a.pixels()[i], q = b.pixels()[i];
        for (const auto& [x, y] : {std::pair{p.r, q.r}, std::pair{p.g, q.g}, std::pair{p.b, q.b}}) {
            const double d = double(x) - double(y);
            sum += d * d;
        }
    }
    const double mse = sum / double(a.pixels().size() * 3);
    // Equal pictures have no finite ratio, so 99.0 stands for them. Two pictures without pixels
    // give 0/0, a NaN, and EXPECT_GE fails on that too.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Drives the commands by their names through session.execute and checks the files on disk with the
// smart:: functions. Each test gets its own fixture object, hence a fresh temporary library.
struct SmartPreviews : samples::PreviewLibrary {
    std::filesystem::path smart_dir() const { return folder / "Smart Previews"; }
    // The photo must already be in the catalog, since the lookup is dereferenced unchecked. The
    // path is built on the default folder, so it does not follow a change of location.
    std::filesystem::path file_of(std::uint64_t id) const {
        return smart::sharded_file_path(smart_dir(), *session.library.catalog.find_photo(PhotoId{id}));
    }
    // In the foreground the result holds the counts of the finished run; with "background" it
    // describes the run just started, and wait_for_build gives the outcome. A refused command is
    // recorded as a failure and yields a null json.
    json run(json params = json::object()) {
        auto out = session.execute("library.smartPreviews", std::move(params));
        EXPECT_TRUE(out) << out.error().message();
        return out ? *out : json();
    }
    json status(std::uint64_t id) { return *session.execute("photo.smartPreview", {{"id", id}}); }
    // Renders on the calling thread, so the picture is complete on return. A failed render is
    // recorded and gives a default image, which lets the test go on to its comparison.
    zorva::raster::Rgba8Image loupe(std::uint64_t id) {
        auto job = ze::RenderJobs{session}.loupe(PhotoId{id}, 1024, 1024, true);
        auto result = std::move(*job).run();
        EXPECT_TRUE(result.rendered) << result.rendered.error();
        return result.rendered ? result.rendered->image.get() : zorva::raster::Rgba8Image{};
    }
    // Asks for 8-bit sRGB so that psnr can compare the export just like a loupe picture.
    zorva::raster::Rgba8Image exported(std::uint64_t id) {
        auto job = ze::RenderJobs{session}.for_export(PhotoId{id}, 1024, 1024, zorva::pipeline::output::OutputSpace::Srgb,
                                      zorva::pipeline::OutputKind::Rgba8);
        EXPECT_TRUE(job) << job.error().message();
        auto result = std::move(*job).run();
        EXPECT_TRUE(result.rendered) << result.rendered.error();
        return result.rendered ? result.rendered->image.get() : zorva::raster::Rgba8Image{};
    }
    // Rewrites the look version in the file's header (same length: the file stays valid).
    void make_stale(const std::filesystem::path& path) {
        // Works only on a file that is current: once the digit is 8 the search finds nothing. A
        // file must therefore be refreshed before it can be made stale a second time.
        auto text = zorva_test::read_text(path);
        const auto at = text.find("\"look_version\":9");
        ASSERT_NE(at, std::string::npos);
        // The text searched for is 14 characters of quoted name, a colon and the digit, so the
        // digit sits at offset 15. A new look version needs a change here and in the search.
        text[at + 15] = '8';
        zorva_test::write_text(path, text);
        ASSERT_TRUE(smart::is_stale(path));
    }
    // Drops what the session keeps from earlier renders. Without this, a render after the
    // originals are deleted could be answered from memory and prove nothing about the proxies.
    void forget_pictures() {
        session.library.sources.clear_sources();
        session.media.preview_cache()->clear();
    }
    // Polls until the build stops running, for two minutes at most. A timeout is not reported
    // here: the last progress is returned with "running" still true, and the caller's checks have
    // to catch it.
    json wait_for_build() {
        json last;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            last = *session.execute("library.previewProgress", json::object());
        } while (last["running"].get<bool>() && std::chrono::steady_clock::now() < until);
        wait_for_rows_to_end();
        return last;
    }
};

TEST_F(SmartPreviews, PhotosRenderAndExportFromTheirProxiesWhileTheOriginalsAreOffline) {
    add_photo(1, 800, 600);
    add_dng(2, 320, 240);
    // The reference pictures have to be rendered now, while the originals are still on disk and no
    // proxy exists.
    const auto loupe_before = std::pair{loupe(1), loupe(2)};
    const auto export_before = std::pair{exported(1), exported(2)};
    EXPECT_EQ(status(1), (json{{"originalOnline", true}, {"smartPreview", false}}));

    const auto built = run();
    EXPECT_EQ(built, (json{{"built", 2}, {"failed", json::array()}, {"refreshed", 0}, {"removed", 0}, {"repaired", 0},
                           {"staleKept", 0}}));
    EXPECT_TRUE(smart::is_valid(file_of(1)));
    EXPECT_TRUE(smart::is_valid(file_of(2)));

    std::filesystem::remove(path_of(1, ".jpg"));
    std::filesystem::remove(path_of(2, ".dng"));
    forget_pictures();
    EXPECT_EQ(status(1), (json{{"originalOnline", false}, {"smartPreview", true}}));
    EXPECT_EQ(status(2), (json{{"originalOnline", false}, {"smartPreview", true}}));
    // 35 dB allows a mean square error of about 20.6, or roughly 4.5 levels out of 255 per
    // channel, which leaves room for the proxy's loss but not for a wrong picture.
    EXPECT_GE(psnr(loupe(1), loupe_before.first), 35.0);
    EXPECT_GE(psnr(loupe(2), loupe_before.second), 35.0);
    EXPECT_GE(psnr(exported(1), export_before.first), 35.0);
    EXPECT_GE(psnr(exported(2), export_before.second), 35.0);

    // An empty list of ids is refused, not answered with an empty result.
    const auto none = session.execute("photo.smartPreview", {{"ids", json::array()}});
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().message().find("no photo"), std::string::npos) << none.error().message();
}

TEST_F(SmartPreviews, DamagedFilesAreRepairedAndStaleOnesRefreshedOrKept) {
    add_photo(1, 400, 300);
    add_fitted_raw(2, 320, 240);
    run();
    const auto first = zorva_test::read_file(file_of(1));

    // Valid and current: counted, not written again.
    auto again = run();
    // "built" counts the photos that have a usable proxy after the run, not the files written: it
    // is 2 here although nothing was rewritten, and it stays 2 through the repair and refresh
    // below.
    EXPECT_EQ(again["built"], 2);
    EXPECT_EQ(again["repaired"], 0);
    EXPECT_EQ(zorva_test::read_file(file_of(1)), first);

    // Cut short.
    std::filesystem::resize_file(file_of(1), first.size() - 9);
    again = run();
    EXPECT_EQ(again["built"], 2);
    EXPECT_EQ(again["repaired"], 1);
    EXPECT_TRUE(smart::is_valid(file_of(1)));

    // Stale: a raw with a fitted look is made again while its original is online; a JPEG's
    // file is only tested for validity.
    make_stale(file_of(1));
    make_stale(file_of(2));
    again = run();
    // Both files are stale but only the raw is refreshed; the JPEG's proxy is still valid, so it
    // is counted as built and keeps its old version.
    EXPECT_EQ(again["refreshed"], 1);
    EXPECT_EQ(again["built"], 2);
    EXPECT_FALSE(smart::is_stale(file_of(2)));
    EXPECT_TRUE(smart::is_stale(file_of(1)));

    // Offline, a stale file stays as it is.
    make_stale(file_of(2));
    // The bytes are kept to show that the offline run does not touch the file.
    const auto stale = zorva_test::read_file(file_of(2));
    std::filesystem::remove(path_of(2, ".nef"));
    forget_pictures();
    zorva::base::log::Capture log;
    again = run();
    // One, not two: the JPEG's proxy is still stale as well but is not counted. Keeping an old
    // look is no failure either, so "failed" stays empty.
    EXPECT_EQ(again["staleKept"], 1);
    EXPECT_EQ(again["refreshed"], 0);
    EXPECT_EQ(again["built"], 2);
    EXPECT_TRUE(again["failed"].empty());
    EXPECT_EQ(zorva_test::read_file(file_of(2)), stale);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("INFO") != std::string::npos &&
               line.find("zorva_engine::cmd::previews: smart preview " + file_of(2).string() + " keeps its older look: ") !=
                   std::string::npos;
    }));

    // Discarding removes what is there, and then nothing.
    EXPECT_EQ(run({{"discard", true}})["removed"], 2);
    const auto nothing = run({{"discard", true}});
    EXPECT_EQ(nothing["removed"], 0);
    EXPECT_TRUE(nothing["failed"].empty());
}

TEST_F(SmartPreviews, AMissingFileWithoutASourceFails) {
    // Calls the run directly with an item made by hand that has no source. The call itself
    // succeeds; the trouble of a single photo goes into its failure list.
    const auto counts = pv::smart_run(smart_dir(), false, false,
                                      {pv::SmartItem{PhotoId{7}, smart_dir() / "ab" / (std::string(32, 'a') + ".bnsp"),
                                                     std::nullopt, false}},
                                      nullptr, std::nullopt);
    ASSERT_TRUE(counts);
    ASSERT_EQ(counts->failed.size(), 1u);
    EXPECT_EQ(counts->failed[0], (std::pair{PhotoId{7}, std::string("nothing to build from")}));
    EXPECT_EQ(counts->built, 0u);

    // A photo whose file cannot be read names it.
    add_photo(3, 64, 48);
    std::filesystem::remove(path_of(3, ".jpg"));
    forget_pictures();
    const auto failed = run();
    ASSERT_EQ(failed["failed"].size(), 1u);
    // Each failure reaches the command's result as an array of photo id and message.
    EXPECT_EQ(failed["failed"][0][0], 3);
    EXPECT_NE(failed["failed"][0][1].get<std::string>().find(path_of(3, ".jpg").string()), std::string::npos);
}

TEST_F(SmartPreviews, BackgroundRunsShareTheBuildSlot) {
    for (std::uint64_t id = 1; id <= 6; ++id) add_photo(id, 300, 200);
    auto started = run({{"background", true}});
    EXPECT_EQ(started["what"], "smart previews");
    EXPECT_EQ(started["total"], 6);
    const auto second = session.execute("library.buildPreviews", json::object());
    // The first run may already be over when its start is reported, so either outcome passes: the
    // second build is refused, or the first was no longer running.
    EXPECT_TRUE(!second || !started["running"].get<bool>());
    auto done = wait_for_build();
    EXPECT_EQ(done["done"], 6);
    // In the progress of a background run "failed" is a number, whereas the foreground result has
    // a list.
    EXPECT_EQ(done["failed"], 0);
    EXPECT_EQ(done["error"], nullptr);
    EXPECT_TRUE(session.activity.list().empty());

    std::filesystem::resize_file(file_of(2), 100);
    run({{"background", true}});
    done = wait_for_build();
    EXPECT_EQ(done["repaired"], 1);

    EXPECT_EQ(run({{"background", true}, {"discard", true}})["what"], "discarding smart previews");
    done = wait_for_build();
    EXPECT_EQ(done["done"], 6);
    EXPECT_EQ(smart::stats(smart_dir()).first, 0u);

    // A folder that cannot be used fails the whole run: as the build's error in the
    // background, as the command's error in the foreground.
    const auto gone = temp / "gone" / "Smart Previews";
    // Set directly in both places, since the location command would refuse a folder whose parent
    // does not exist.
    session.library.prefs.smart_previews_dir = gone;
    session.library.sources.smart_previews_dir = gone;
    const std::string text = gone.string() + " is not available \u2014 reconnect the drive or choose another folder";
    // The start still succeeds, as run() expects; the missing folder shows up only in the
    // progress.
    run({{"background", true}});
    done = wait_for_build();
    EXPECT_EQ(done["error"], text);
    const auto foreground = session.execute("library.smartPreviews", json::object());
    ASSERT_FALSE(foreground);
    EXPECT_NE(foreground.error().message().find(text), std::string::npos) << foreground.error().message();
}

TEST_F(SmartPreviews, TheLookRefreshRunsOnceForTheFolder) {
    add_photo(1, 300, 200);
    add_fitted_raw(2, 320, 240);
    run();
    make_stale(file_of(2));
    // The folder was missing when the library opened: nothing was checked yet.
    EXPECT_FALSE(smart::look_checked(smart_dir()));
    auto refresh = pv::refresh_stale_smart_previews(session);
    ASSERT_TRUE(refresh);
    // The refresh works on its own thread, so the files may be checked only after the join.
    refresh->join();
    EXPECT_FALSE(smart::is_stale(file_of(2)));
    EXPECT_EQ(zorva_test::read_text(smart_dir() / "look-version"), "9 2\n");
    EXPECT_FALSE(pv::refresh_stale_smart_previews(session));

    // Not at the next opening either, although a file is stale again.
    make_stale(file_of(2));
    // Reopening shows that the marker file on disk, not the session's memory, holds the refresh
    // back.
    ASSERT_TRUE(zorva::engine::LibraryFiles{session}.close_library());
    ASSERT_TRUE(zorva::engine::LibraryFiles{session}.open_library(folder, false));
    EXPECT_FALSE(pv::refresh_stale_smart_previews(session));
    EXPECT_TRUE(smart::is_stale(file_of(2)));

    // With nothing stale the marker is still written.
    std::filesystem::remove(smart_dir() / "look-version");
    // The original is online, so this run brings the stale file up to date and leaves the refresh
    // nothing to do but write the marker.
    run();
    refresh = pv::refresh_stale_smart_previews(session);
    ASSERT_TRUE(refresh);
    refresh->join();
    EXPECT_EQ(session.long_threads.held(), 0u);
    EXPECT_TRUE(smart::look_checked(smart_dir()));

    // Once quitting has begun it does not start.
    std::filesystem::remove(smart_dir() / "look-version");
    // The marker was removed first, so the closed thread list is the only thing left to stop the
    // refresh.
    session.long_threads.close();
    EXPECT_FALSE(pv::refresh_stale_smart_previews(session));
}

TEST_F(SmartPreviews, WithoutALibraryOnDiskThereIsNoFolder) {
    // A second session that never opens a library, beside the fixture's own.
    ze::Session memory;
    for (const char* id : {"library.smartPreviews", "library.smartPreviewsLocation"}) {
        const auto out = memory.execute(id, json::object());
        ASSERT_FALSE(out) << id;
        EXPECT_NE(out.error().message().find("smart previews need a library on disk"), std::string::npos);
    }
    EXPECT_FALSE(pv::refresh_stale_smart_previews(memory));
}

struct Location : SmartPreviews {
    json where(json params) {
        auto out = session.execute("library.smartPreviewsLocation", std::move(params));
        EXPECT_TRUE(out) << out.error().message();
        return out ? *out : json();
    }
    // Returns an empty string if the command is accepted, so the caller's search for the message
    // fails too.
    std::string refused(json params) {
        auto out = session.execute("library.smartPreviewsLocation", std::move(params));
        EXPECT_FALSE(out);
        return out ? std::string() : out.error().message();
    }
};

TEST_F(Location, AskingAndTheParametersThatChangeNothing) {
    const json initial{{"available", true}, {"bytes", 0},       {"count", 0},
                       {"custom", false},   {"default", smart_dir().string()}, {"path", smart_dir().string()}};
    EXPECT_EQ(where(json::object()), initial);
    // A path of blanks counts as no path at all and only asks for the state.
    EXPECT_EQ(where({{"path", "   "}}), initial);
    EXPECT_EQ(where({{"reset", true}}), initial);
    EXPECT_NE(refused({{"path", "relative/folder"}}).find("path must be an absolute folder path"), std::string::npos);
    EXPECT_NE(refused({{"path", (temp / "no" / "such").string()}})
                  .find("is not available \u2014 reconnect the drive or choose another folder"),
              std::string::npos);
}

TEST_F(Location, MovingLeavingAndDiscardingThePreviewsOfTheOldFolder) {
    add_photo(1, 300, 200);
    add_photo(2, 300, 200);
    run();
    const auto elsewhere = temp / "Elsewhere";
    // A folder that holds previews cannot be left without saying what becomes of them, and the
    // refusal gives their number and place.
    EXPECT_NE(refused({{"path", elsewhere.string()}})
                  .find("2 smart preview(s) are in " + smart_dir().string() + ": pass existing = move, leave or discard"),
              std::string::npos);
    EXPECT_NE(refused({{"path", elsewhere.string()}, {"existing", "copy"}}).find("existing must be move, leave or discard"),
              std::string::npos);

    // Blanks around the path are trimmed. The target need not exist yet, as long as its parent
    // does.
    auto moved = where({{"path", "  " + elsewhere.string() + "\t"}, {"existing", "move"}});
    EXPECT_EQ(moved["handled"], 2);
    EXPECT_EQ(moved["failed"], json::array());
    EXPECT_EQ(moved["custom"], true);
    EXPECT_EQ(moved["path"], elsewhere.string());
    EXPECT_EQ(moved["count"], 2);
    EXPECT_EQ(smart::stats(smart_dir()).first, 0u);
    EXPECT_NE(zorva_test::read_text(folder / "prefs.json").find(elsewhere.string()), std::string::npos);
    EXPECT_EQ(status(1)["smartPreview"], true);

    // Back to the default by "reset": the custom folder holds previews.
    EXPECT_NE(refused({{"reset", true}}).find("2 smart preview(s) are in " + elsewhere.string()), std::string::npos);
    auto left = where({{"reset", true}, {"existing", "leave"}});
    EXPECT_EQ(left["handled"], 0);
    EXPECT_EQ(left["custom"], false);
    EXPECT_EQ(left["path"], smart_dir().string());
    EXPECT_EQ(smart::stats(elsewhere).first, 2u);

    // The default folder is empty now: no "existing" needed to leave it.
    EXPECT_EQ(where({{"path", elsewhere.string()}})["handled"], 0);
    // Naming the default folder has the same effect as "reset": "custom" becomes false.
    auto discarded = where({{"path", smart_dir().string()}, {"existing", "discard"}});
    EXPECT_EQ(discarded["handled"], 2);
    EXPECT_EQ(discarded["custom"], false);
    EXPECT_EQ(smart::stats(elsewhere).first, 0u);

    // A custom folder that went away is not available.
    std::filesystem::create_directories(temp / "Gone");
    where({{"path", (temp / "Gone").string()}});
    // Plain remove works because the folder is empty: no previews were built in it.
    std::filesystem::remove(temp / "Gone");
    EXPECT_EQ(where(json::object())["available"], false);
}

// Smart previews keep to a folder of their own: never among originals, in the settings
// folder or in the library's other folders; nothing is made or moved when refused.
TEST_F(Location, NeverAmongOriginalsNorInTheSettingsFolder) {
    zorva_test::TempDir settings;
    samples::EnvVar config("ZORVA_CONFIG_DIR", settings.path().string());
    add_photo(1, 300, 200);
    run();
    std::filesystem::create_directories(folder / "Originals" / "2026");
    struct Case {
        const char* name;
        std::filesystem::path target;
        std::string refusal;
    };
    const Case cases[] = {
        {"the_settings_folder", settings / "previews", "is inside the settings folder"},
        {"the_folder_of_a_photo", photos, "holds the original of 1.jpg"},
        {"a_folder_above_the_photos", temp.path(), "holds the original of 1.jpg"},
        {"the_librarys_originals", folder / "Originals" / "2026", "is inside the library folder"},
        {"the_librarys_cache", folder / "thumbs", "is inside the library folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passing "move" rules out a refusal for the missing choice, so the message must come from
        // the target itself.
        const auto refusal = refused({{"path", c.target.string()}, {"existing", "move"}});
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_EQ(session.library.sources.smart_previews_dir, smart_dir());
        EXPECT_EQ(smart::stats(smart_dir()).first, 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(settings / "previews"));
    // A folder beside the photos is theirs.
    EXPECT_EQ(where({{"path", (temp / "Previews").string()}, {"existing", "move"}})["handled"], 1);
}

TEST_F(Location, AFailedSaveOfThePreferencesKeepsBothSettings) {
    auto log = std::make_shared<samples::StoreLog>();
    // Every write fails, and there are no previews to ask about, so the refusal can come only from
    // saving the preferences.
    log->fail_write = [](const std::string&) { return true; };
    session.library.storage->settings_store = std::make_unique<samples::LoggingStore>(folder, log);
    const auto elsewhere = temp / "Elsewhere";
    EXPECT_NE(refused({{"path", elsewhere.string()}}).find("disk full"), std::string::npos);
    // The saved preference and the folder in use must change together or not at all; otherwise the
    // session would build in a folder that the next opening does not know.
    EXPECT_FALSE(session.library.prefs.smart_previews_dir);
    EXPECT_EQ(session.library.sources.smart_previews_dir, smart_dir());
    EXPECT_EQ(where(json::object())["custom"], false);
}

}  // namespace
