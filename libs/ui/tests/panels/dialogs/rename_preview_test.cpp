// The Rename Photos preview over a library on disk: its rows equal the first rows of the
// engine's own preview for every kind of template, and its threads (held back by the test)
// leave the last key's rows, start anew on every change of key, survive the application,
// and a failing one leaves the dialog checking names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "fixtures/shared_glyphs.h"
#include "zorva/catalog/catalog.h"
#include "zorva/catalog/ops/op.h"
#include "zorva/engine/files/rename/move_fs.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/dialogs/rename_preview.h"

namespace zorva::ui::panels::dialogs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using catalog::model::Photo;
using catalog::model::PhotoId;

// copy_of holds the id of the original, and ids count from 1 in list order, so the value 1 means
// the first shot.
struct Shot {
    std::string path;  // below the library's folder of photos
    std::optional<std::string> captured;
    std::string title;
    std::optional<std::uint64_t> copy_of;
};

// Ten photos: plain JPEGs, a raw and JPEG pair sharing a sidecar, a virtual copy, two photos
// with one title, non-ASCII names, a photo without a capture time; beside them on disk a
// stray "Photo-001.jpg" the library does not hold.
const std::vector<Shot>& shots() {
    // Order matters: a shot's place in the list plus one is its photo id. The tests below refer to
    // 1, 5 and 7 by number, and the expected count of nine files rests on ten entries with one
    // copy, so inserting a shot can upset both.
    static const std::vector<Shot> list{
        {"a/IMG_0001.jpg", "2026-01-14T05:58:48", "Beach", std::nullopt},
        {"a/IMG_0002.CR2", "2026-01-14T06:00:01", "", std::nullopt},
        {"a/IMG_0002.JPG", "2026-01-14T06:00:01", "", std::nullopt},
        {"a/IMG_0001.jpg", "2026-01-14T05:58:48", "Beach", 1},
        {"a/DSC_0100.jpg", "2025-12-31T23:59:59", "Beach", std::nullopt},
        {"a/Ünïcødé café.jpg", "2026-02-29T12:00:00", "Été", std::nullopt},
        {"a/no_time.jpg", std::nullopt, "", std::nullopt},
        {"a/IMG_0005.jpg", "2026-03-01T10:00:00", "", std::nullopt},
        {"b/IMG_0006.jpg", "2026-03-01T10:00:05", "", std::nullopt},
        {"a/IMG_0007.jpg", "2026-03-01T10:00:09", "Hill", std::nullopt},
    };
    return list;
}

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "bytes of " << path.filename().string();
}

class DiskLibrary {
public:
    // The process id keeps test programs that run side by side apart. Within one process the path
    // is the same each time, so two DiskLibrary objects must not live at once: the second would
    // delete the first one's files.
    DiskLibrary() : root_(fs::temp_directory_path() / ("zorva-rename-preview-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        engine::Session session;
        for (std::size_t i = 0; i < shots().size(); ++i) {
            const auto& s = shots()[i];
            const fs::path path = root_ / s.path;
            if (!s.copy_of) touch(path);
            // substr(1) drops the dot from the extension and would throw for a path without one,
            // so each shot needs an extension.
            auto photo = Photo::create(PhotoId{i + 1}, catalog::model::Source::file(path.string()), path.filename().string(),
                                       path.extension().string().substr(1), 600, 400, "2026-04-01T08:00:00");
            photo.captured = s.captured;
            photo.meta.title = s.title;
            if (s.copy_of) photo.copy_of = PhotoId{*s.copy_of};
            // GoogleTest's ASSERT macros cannot be used in a constructor, so a refused photo is
            // recorded as a failure and the loop goes on.
            EXPECT_TRUE(session.library.catalog.apply(catalog::ops::AddPhoto{photo})) << s.path;
        }
        touch(root_ / "a/IMG_0002.xmp");
        touch(root_ / "a/Photo-001.jpg");
        for (std::size_t i = 0; i < shots().size(); ++i) session.library.view.selection.push_back(PhotoId{i + 1});
        // The session is moved in here, so it has to be filled before this line; afterwards it is
        // reached through app->session().
        app = std::make_unique<ZorvaApp>(std::move(session), Services{});
        app->set_fonts(testing_support::app_fonts());
        // Takes the place of real threads. Without hold the body finishes inside this call, so
        // rename_preview already has rows when it returns; with hold it waits in held. The lambda
        // keeps this, so the object must not be moved or copied.
        app->app_tasks().tasks.start_thread = [this](std::string name, std::move_only_function<void()> body) {
            names.push_back(std::move(name));
            if (hold) {
                held.push_back(std::move(body));
            } else {
                body();
            }
        };
    }
    ~DiskLibrary() { fs::remove_all(root_); }

    void run_held_newest_first() {
        while (!held.empty()) {
            // Take the body out before running it, so that a body which starts another thread can
            // append to held without disturbing the one in progress.
            auto body = std::move(held.back());
            held.pop_back();
            body();
        }
    }

    std::unique_ptr<ZorvaApp> app;
    bool hold = false;
    std::vector<std::move_only_function<void()>> held;
    std::vector<std::string> names;

private:
    fs::path root_;
};

// Gives the reference the preview is checked against by running the engine's command directly.
// count is the full number of planned files while the rows stop at RENAME_PREVIEW_ROWS, and count
// is left untouched if the command fails.
std::vector<RenameRow> engine_rows(ZorvaApp& app, const std::string& name_template, std::uint32_t start,
                                   std::size_t& count) {
    const auto planned = app.session().execute("photo.renamePreview", json{{"template", name_template}, {"start", start}});
    EXPECT_TRUE(planned) << name_template;
    std::vector<RenameRow> rows;
    if (!planned) return rows;
    count = planned->size();
    for (const auto& plan : *planned)
        if (rows.size() < RENAME_PREVIEW_ROWS) rows.push_back({plan.at("from").get<std::string>(), plan.at("to").get<std::string>()});
    return rows;
}

TEST(RenamePreview, RowsEqualTheEnginesPreviewForEveryKindOfTemplate) {
    DiskLibrary lib;
    // Besides good templates the list has an unclosed brace, an unknown name, doubled braces and
    // an empty text. The test states no expected names for them; it asks that the dialog show what
    // the engine plans.
    const std::vector<std::string> templates{
        "{name}", "{date}_{name}", "{title}", "{title}-{seq:3}", "Photo-{seq:3}", "{date:%Y%m%d_%H%M%S}",
        "{ Name }", "{num}", "{camera}", "{typo}", "{name", "{{name}}", "",
    };
    for (const auto& name_template : templates) {
        for (const std::uint32_t start : {1u, 7u}) {
            SCOPED_TRACE(name_template + " from " + std::to_string(start));
            std::size_t count = 0;
            const auto want = engine_rows(*lib.app, name_template, start, count);
            const auto shown = rename_preview(*lib.app, name_template, start);
            ASSERT_TRUE(shown.rows) << "the planning ran at once";
            EXPECT_EQ(*shown.rows, want);
            EXPECT_EQ(shown.count, count);
            EXPECT_EQ(shown.count, 9u) << "the virtual copy's file is renamed once";
        }
    }
    for (const auto& name : lib.names) EXPECT_EQ(name, RENAME_PREVIEW_THREAD);
}

TEST(RenamePreview, HeldThreadsEndOnTheLastKeysRows) {
    DiskLibrary lib;
    lib.hold = true;
    EXPECT_FALSE(rename_preview(*lib.app, "{name}", 1).rows) << "checking names while the thread is held";
    EXPECT_FALSE(rename_preview(*lib.app, "{name}", 1).rows);
    EXPECT_EQ(lib.held.size(), 1u) << "an unchanged key starts no thread";
    lib.run_held_newest_first();
    ASSERT_TRUE(rename_preview(*lib.app, "{name}", 1).rows);

    // Twenty quick changes, each starting a thread at once; the older ones finish last.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(rename_preview(*lib.app, "t" + std::to_string(i), 1).rows);
    EXPECT_EQ(lib.held.size(), 20u);
    // The body for t19 runs first and the one for t0 last, so a result stored without checking its
    // key would leave the rows of t0 here.
    lib.run_held_newest_first();
    const auto last = rename_preview(*lib.app, "t19", 1);
    ASSERT_TRUE(last.rows);
    ASSERT_FALSE(last.rows->empty());
    // The template has no placeholder, so the photos' new names share one beginning; the check
    // leaves open what follows it.
    for (const auto& row : *last.rows) EXPECT_TRUE(row.to.starts_with("t19")) << row.to;
}

TEST(RenamePreview, ACatalogChangeOrAnotherSelectionGivesANewKey) {
    DiskLibrary lib;
    lib.hold = true;
    // Finishes what is waiting, then asks again with the same template. If the key had changed
    // since, that call would only start another held thread and return without rows.
    const auto settle = [&] {
        lib.run_held_newest_first();
        return rename_preview(*lib.app, "{title}", 1);
    };
    rename_preview(*lib.app, "{title}", 1);
    ASSERT_TRUE(settle().rows);
    const auto before = *settle().rows;

    auto& catalog = lib.app->session().library.catalog;
    // Photo 7 gains a capture time, which the {title} template does not use. The rows still have
    // to be planned again, because the key follows the catalog's stamp and not what the template
    // reads.
    ASSERT_TRUE(catalog.apply(catalog::ops::SetCaptured{PhotoId{7}, std::string("2020-01-01T00:00:00")}));
    EXPECT_FALSE(rename_preview(*lib.app, "{title}", 1).rows) << "the catalog moved on";
    EXPECT_EQ(lib.held.size(), 1u);
    ASSERT_TRUE(settle().rows);

    auto& selection = lib.app->session().library.view.selection;
    selection = {PhotoId{5}, PhotoId{1}};
    EXPECT_FALSE(rename_preview(*lib.app, "{title}", 1).rows) << "another selection";
    const auto now = settle();
    ASSERT_TRUE(now.rows);
    EXPECT_EQ(now.count, 2u);
    ASSERT_EQ(now.rows->size(), 2u);
    EXPECT_EQ((*now.rows)[0].from, "DSC_0100.jpg") << "in selection order";
    EXPECT_NE(*now.rows, before);
}

TEST(RenamePreview, AThreadOutlivesTheApplication) {
    DiskLibrary lib;
    lib.hold = true;
    rename_preview(*lib.app, "{date}_{name}", 3);
    ASSERT_EQ(lib.held.size(), 1u);
    lib.app.reset();
    // The held thread plans with what it owns; run under ASan this reads nothing freed.
    lib.run_held_newest_first();
}

// A disk whose every question throws.
class ThrowingDisk final : public engine::rename::MoveFs {
public:
    // exists is the one question that throws here; the rest answer no or report success. The body
    // runs inside start_thread in this test, so an exception it let out would come straight back
    // through rename_preview.
    bool exists(const fs::path&) override { throw std::runtime_error("the disk went away"); }
    bool is_file(const fs::path&) override { return false; }
    bool same_file(const fs::path&, const fs::path&) override { return false; }
    fsx::IoResult<void> rename_no_replace(const fs::path&, const fs::path&) override { return {}; }
    fsx::IoResult<void> copy_no_replace(const fs::path&, const fs::path&) override { return {}; }
    fsx::IoResult<void> remove_file(const fs::path&) override { return {}; }
    std::optional<std::string> stem_sibling(const fs::path&) override { return std::nullopt; }
    bool stem_claimed(const fs::path&) override { return false; }
    bool same_content(const fs::path&, const fs::path&) override { return false; }
    bool listed(const fs::path&) override { return false; }
    fsx::IoResult<engine::rename::PacketVersion> packet_version(const fs::path&) override {
        return engine::rename::PacketVersion{};
    }
};

TEST(RenamePreview, AFailedThreadLeavesTheDialogCheckingNames) {
    DiskLibrary lib;
    lib.app->session().files = std::make_shared<ThrowingDisk>();
    EXPECT_FALSE(rename_preview(*lib.app, "{name}", 1).rows) << "the planning threw";
    EXPECT_FALSE(rename_preview(*lib.app, "{name}", 1).rows);
    // The second call has the same key, so a failed plan is not tried again for it; otherwise each
    // further call would start one more thread that fails.
    EXPECT_EQ(lib.names.size(), 1u);

    // std::thread throws this error when the system can give no more threads. The new template
    // below forces a start attempt, since {name} has already had its own.
    lib.app->app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_FALSE(rename_preview(*lib.app, "{seq}", 1).rows) << "no thread could start";
    EXPECT_FALSE(rename_preview(*lib.app, "{seq}", 1).rows);
}

}  // namespace
}  // namespace zorva::ui::panels::dialogs
