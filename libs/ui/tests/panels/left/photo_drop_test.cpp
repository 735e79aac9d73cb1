// Photos dragged from the grid onto an album row in the application's frames, in a library on
// disk: one command, one undo step, one journal line; the messages in every language; Local
// photos refused; smart albums no target. Moving photos into a folder and its message.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fixtures/demo_app.h"
#include "fixtures/sidebar_albums.h"
#include "fixtures/sidebar_app.h"
#include "zorva/catalog/catalog.h"
#include "zorva/engine/session.h"
#include "zorva/engine/develop/edits.h"
#include "zorva/engine/library/opening.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/panels/grid/grid.h"
#include "zorva/ui/panels/left/album_drag.h"
#include "zorva/ui/state/state.h"
#include "fixtures/engine_answers.h"

namespace zorva::ui::panels::left {
namespace {

namespace fs = std::filesystem;
namespace zm = catalog::model;
using nlohmann::json;
using testing_support::add_album;
using testing_support::in_row;
using testing_support::Sent;
using testing_support::SidebarApp;
using L = i18n::Locale;

// Blank lines are left out, so the newline that ends the last line adds nothing. A file that
// cannot be opened yields no line at all and counts as 0.
std::size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.empty() ? 0 : 1;
    return n;
}

// The ids come back in the album's own order, so comparing two results also compares the order.
// The album must exist, since the lookup is dereferenced without a test.
std::vector<std::uint64_t> photos_of(const SidebarApp& s, std::uint64_t album) {
    std::vector<std::uint64_t> out;
    for (const auto p : s.app.session().library.catalog.album(zm::AlbumId{album})->photos) out.push_back(p.value);
    return out;
}

// The photos whose thumbnails the last frame drew, in drawing order.
std::vector<std::uint64_t> thumbs(const SidebarApp& s) {
    std::vector<std::uint64_t> out;
    // Reads the registry the last frame filled, so a frame has to be drawn after a change before
    // its thumbnails show up here. The prefix is six characters long: "thumb:12" leaves "12",
    // which becomes 12. Anything but a number after the prefix would make stoull throw.
    for (const auto& w : s.app.control_state().widget_registry)
        if (w.name.starts_with("thumb:")) out.push_back(std::stoull(w.name.substr(6)));
    return out;
}

// Drags the selection from photo `from`'s thumbnail to `to`, then lets go there.
void drop_selection(SidebarApp& s, std::uint64_t from, std::string_view to) {
    // The thumbnail has to be on screen, as its drawn place is where the pointer goes down.
    const kit::Pos2 thumb = s.centre("thumb:" + std::to_string(from));
    s.press(thumb);
    // Moving 20 to the right and 20 down with the button held turns the press into a drag.
    // OnlyLocalPhotosAreRefusedWithTheHint finds `dragged` filled right after the same two steps.
    s.move({thumb.x + 20, thumb.y + 20});
    // The row is looked up once the drag is running, so the place used is the one it has at that
    // moment.
    const kit::Pos2 at = in_row(s, to, 0.5f);
    s.move(at);
    s.move(at);
    s.release(at);
}

TEST(PhotoDrop, DroppedPhotosJoinTheAlbumInOneUndoStepAndOneJournalLine) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder. The removal clears what an earlier run with the same id may have left behind.
    const fs::path folder = fs::temp_directory_path() / fmt::format("zorva-photo-drop-{}", ::getpid());
    fs::remove_all(folder);
    {
        // The block makes the app and its session end before the folder is removed below it.
        engine::Session session;
        // The library is opened while the session is still a local object. The session then moves
        // into the app, so from there on it is reached through s.app.session().
        ASSERT_TRUE(engine::LibraryFiles{session}.open_library(folder, true));
        ZorvaApp app(std::move(session), Services{});
        app.set_fonts(testing_support::app_fonts());
        SidebarApp s(std::move(app));
        auto& view = s.app.session().library.view;
        const auto shown = thumbs(s);
        ASSERT_GE(shown.size(), 2u);
        // The selection is written straight into the view, in drawing order. The command's ids are
        // expected in this same order further down.
        view.selection = {zm::PhotoId{shown[0]}, zm::PhotoId{shown[1]}};
        view.active = zm::PhotoId{shown[0]};
        // Draws the panels with the new selection before the pointer picks it up.
        s.frame();
        // Kept for two uses: the message's count is the growth from here, and Undo must bring back
        // exactly this list.
        const std::vector<std::uint64_t> before = photos_of(s, 6);
        // Saves what is pending first, so that the line counted after the drop can come from the
        // drop alone.
        ASSERT_TRUE(engine::LibraryFiles{s.app.session()}.persist());
        const std::size_t undo_steps = s.app.session().library.stacks.undo.size();
        const std::size_t journal = lines_in(folder / "catalog.log");
        // Forgets the commands sent while setting up, so that sent_of lists just those of the
        // drop.
        s.sent.clear();

        drop_selection(s, shown[0], "source:album:6");
        // The drag starts on one thumbnail, yet both selected photos travel in a single command.
        // Comparing the whole vector also fails if a second album.addPhotos was sent.
        EXPECT_EQ(s.sent_of("album.addPhotos"),
                  (std::vector<Sent>{{"album.addPhotos", {{"id", 6}, {"ids", {shown[0], shown[1]}}}}}));
        EXPECT_TRUE(s.app.state().runtime.library.dragged.empty());
        const auto after = photos_of(s, 6);
        // Looks for membership alone, so the place at which the photos join the album is left
        // open.
        for (const std::uint64_t id : {shown[0], shown[1]}) EXPECT_NE(std::find(after.begin(), after.end(), id), after.end()) << id;
        // An assertion that stops the test, because the next line reads the newest step with
        // back(), which needs a stack that is not empty.
        ASSERT_EQ(s.app.session().library.stacks.undo.size(), undo_steps + 1);
        EXPECT_EQ(s.app.session().library.stacks.undo.back().label, "Add to Album");
        // The journal is compared after a second save, which mirrors the one before the drop: one
        // line more means both photos were written as one entry.
        ASSERT_TRUE(engine::LibraryFiles{s.app.session()}.persist());
        EXPECT_EQ(lines_in(folder / "catalog.log"), journal + 1);
        ASSERT_TRUE(s.app.state().runtime.toast);
        // The number told is how much the album grew: with 5 photos before and 7 after, the text
        // says 2.
        EXPECT_EQ(s.app.state().runtime.toast->text, fmt::format("Added {} photos to “Garden”", after.size() - before.size()));

        // One Undo must remove both photos together. Had each been a step of its own, one of them
        // would still be in the album here.
        ASSERT_TRUE(s.app.run_typed("edit.undo", json::object()));
        EXPECT_EQ(photos_of(s, 6), before);
        // Closes the library while its folder is still there.
        ASSERT_TRUE(engine::LibraryFiles{s.app.session()}.close_library());
    }
    fs::remove_all(folder);
}

TEST(PhotoDrop, ALocalPhotoAmongThemIsCountedAsSkipped) {
    SidebarApp s;
    auto& c = s.app.session().library.catalog;
    // The album starts with no photos, so its list after the drop is exactly what the drop added.
    add_album(c, {30, "Trip"});
    const auto shown = thumbs(s);
    ASSERT_GE(shown.size(), 2u);
    // Photo 3 becomes the Local one unless it is among the first two thumbnails: with 1 and 2
    // shown first it is 3, with 3 and 1 it is 4.
    const std::uint64_t local = shown[0] == 3 || shown[1] == 3 ? 4 : 3;
    ASSERT_TRUE(c.apply(catalog::ops::SetLocal{zm::PhotoId{local}, true}));
    // The Local photo comes last in the selection, and the command is expected to keep that order.
    s.app.session().library.view.selection = {zm::PhotoId{shown[0]}, zm::PhotoId{shown[1]}, zm::PhotoId{local}};
    s.frame();
    drop_selection(s, shown[0], "source:album:30");
    EXPECT_EQ(s.sent_of("album.addPhotos"),
              (std::vector<Sent>{{"album.addPhotos", {{"id", 30}, {"ids", {shown[0], shown[1], local}}}}}))
        << "Local photos are sent too: the command counts them";
    // The two library photos join in the order sent and the Local one stays out: one skipped photo
    // does not make the whole drop fail.
    EXPECT_EQ(photos_of(s, 30), (std::vector<std::uint64_t>{shown[0], shown[1]}));
    ASSERT_TRUE(s.app.state().runtime.toast);
    EXPECT_EQ(s.app.state().runtime.toast->text,
              "Added 2 photos to “Trip” · 1 Local photo skipped: albums hold library photos (Add to My Photos first)");
    // `until` is a point on the input clock, so subtracting the present input time gives how long
    // the message still stays: 1.4 seconds, although a photo was skipped.
    EXPECT_NEAR(s.app.state().runtime.toast->until - s.app.input_time(), 1.4, 1e-6);
}

TEST(PhotoDrop, TheAddedMessageInEveryLanguage) {
    // One photo added and one skipped, so each row covers both halves of the message and the way
    // they are joined. The quotation marks around the album's name follow the language too.
    const std::pair<L, const char*> cases[] = {
        {L::English, "Added 1 photo to “Trip” · 1 Local photo skipped: albums hold library photos (Add to My Photos first)"},
        {L::SimplifiedChinese, "已将 1 张照片添加到“Trip” · 已跳过 1 张本地照片：相册只能收录图库中的照片（请先添加到我的照片）"},
        {L::TraditionalChinese, "已將 1 張照片加入「Trip」 · 已略過 1 張本機照片：相簿只能收錄照片庫中的照片（請先加入我的照片）"},
        {L::Japanese, "「Trip」に1枚を追加しました · ローカル写真1枚をスキップしました：アルバムに入れられるのはライブラリの写真です（先にマイフォトに追加してください）"},
        {L::Portuguese, "1 foto adicionada a “Trip” · Fotos locais ignoradas: 1 — álbuns contêm fotos da biblioteca (adicione-as às Minhas fotos primeiro)"},
        {L::Spanish, "1 foto añadida a “Trip” · Fotos locales omitidas: 1 — los álbumes contienen fotos de la biblioteca (añádelas primero a Mis fotos)"},
        {L::German, "1 Foto zu „Trip“ hinzugefügt · Übersprungen: 1 lokale Fotos – Alben enthalten Bibliotheksfotos (zuerst zu „Meine Fotos“ hinzufügen)"},
        {L::Russian, "В «Trip» добавлено фото: 1 · Пропущено локальных фото: 1 — в альбомах только фото из библиотеки (сначала добавьте их в «Мои фото»)"},
        {L::French, "1 photo ajoutée(s) à « Trip » · Photos locales ignorées : 1 — les albums contiennent des photos de la bibliothèque (ajoutez-les d’abord à Mes photos)"},
        {L::Ukrainian, "До «Trip» додано фото: 1 · Пропущено локальних фото: 1 — в альбомах лише фото з бібліотеки (спершу додайте їх до моїх фото)"},
        {L::Polish, "Dodano do „Trip”: 1 · Pominięte zdjęcia lokalne: 1 — albumy zawierają tylko zdjęcia z biblioteki (najpierw dodaj je do Moich zdjęć)"},
        {L::Czech, "Do „Trip“ přidáno fotografií: 1 · Přeskočené místní fotografie: 1; alba obsahují fotografie z knihovny (nejprve přidat do mých fotografií)"},
        {L::Italian, "Foto aggiunte a “Trip”: 1 · Foto locali saltate: 1; gli album contengono foto della libreria (prima aggiungile a Le mie foto)"},
        {L::Georgian, "„Trip“-ს დაემატა ფოტო: 1 · გამოტოვებულია ლოკალური ფოტო: 1 — ალბომებში მხოლოდ ბიბლიოთეკის ფოტოებია (ჯერ დაამატეთ ჩემს ფოტოებში)"},
    };
    // The arguments after the language are the photos added, the photos skipped and the album's
    // name.
    for (const auto& [language, want] : cases) EXPECT_EQ(added_text_in(language, 1, 1, "Trip"), want) << language.code();
    EXPECT_EQ(added_text_in(L::English, 3, 0, "Trip"), "Added 3 photos to “Trip”") << "nothing skipped, nothing appended";
    // Noun and participle both change with the number: "1 foto adicionada" in the table, "2 fotos
    // adicionadas" here.
    EXPECT_EQ(added_text_in(L::Portuguese, 2, 0, "Trip"), "2 fotos adicionadas a “Trip”");
}

TEST(PhotoDrop, OnlyLocalPhotosAreRefusedWithTheHint) {
    SidebarApp s;
    // Set in the catalog before the drag, since whether the drop is refused depends on the photo
    // being Local.
    ASSERT_TRUE(s.app.session().library.catalog.apply(catalog::ops::SetLocal{zm::PhotoId{5}, true}));
    const kit::Pos2 thumb = s.centre("thumb:" + std::to_string(thumbs(s).at(0)));
    s.press(thumb);
    s.move({thumb.x + 20, thumb.y + 20});
    // Makes sure a real drag is under way before its contents are exchanged. Without one, the
    // checks below for no outline and no command would pass for the wrong reason.
    ASSERT_FALSE(s.app.state().runtime.library.dragged.empty());
    // Replaces what is carried by photo 5 alone, so the test does not depend on which photo the
    // first thumbnail shows.
    s.app.state().runtime.library.dragged = {5};
    const kit::Pos2 at = in_row(s, "source:album:6", 0.5f);
    s.move(at);
    // The refusal is visible while hovering, before the button is let go.
    EXPECT_EQ(s.app.kit().cursor(), kit::CursorIcon::NotAllowed);
    EXPECT_FALSE(s.at("albumDropInto:6")) << "no outline";
    s.release(at);
    EXPECT_TRUE(s.sent_of("album.addPhotos").empty());
    ASSERT_TRUE(s.app.state().runtime.toast);
    // Compared with the grid's own function instead of a copied sentence, so both places must give
    // the same hint.
    EXPECT_EQ(s.app.state().runtime.toast->text, grid::albums_hint());
    // A refused drop ends the drag as well. Photos left in `dragged` would still be carried after
    // the button is up.
    EXPECT_TRUE(s.app.state().runtime.library.dragged.empty());
}

TEST(PhotoDrop, ASmartAlbumIsNoTargetAndARegularOneIsOutlined) {
    SidebarApp s;
    catalog::query::Filter picks;
    // The filter is what sets album 50 apart from the regular album 6.
    picks.rating = 4;
    add_album(s.app.session().library.catalog, {50, "Best", {}, false, picks});
    s.frame();
    const kit::Pos2 thumb = s.centre("thumb:" + std::to_string(thumbs(s).at(0)));
    s.press(thumb);
    s.move({thumb.x + 20, thumb.y + 20});
    // The regular album comes first, which shows that this drag can draw an outline at all. Its
    // absence over the smart album then means something.
    s.move(in_row(s, "source:album:6", 0.5f));
    EXPECT_TRUE(s.at("albumDropInto:6"));
    const kit::Pos2 smart = in_row(s, "source:album:50", 0.5f);
    s.move(smart);
    EXPECT_FALSE(s.at("albumDropInto:50"));
    // The outline of the row the pointer has left must go too, not just fail to appear on the new
    // one.
    EXPECT_FALSE(s.at("albumDropInto:6"));
    s.release(smart);
    EXPECT_TRUE(s.sent_of("album.addPhotos").empty());
}

TEST(PhotoDrop, MovingPhotosKeepsTheSelectionInTheView) {
    struct Case {
        const char* what;
        // Without a value the caller names no photos, and the command is then expected to carry
        // the folder with no "ids" key.
        std::optional<std::vector<zm::PhotoId>> ids;
        json sent;
        std::vector<std::uint64_t> leave;  // photos the move takes out of the view
        std::vector<std::uint64_t> selection;
        // The photo that is active after the move, with no value when nothing selected is left.
        std::optional<std::uint64_t> active;
    };
    // The view shows the Portfolio album (photos 1, 4, 7, …); photos 1, 4 and 7 are selected,
    // 1 active.
    const Case cases[] = {
        {"the active photo leaves", std::vector<zm::PhotoId>{zm::PhotoId{1}, zm::PhotoId{4}},
         {{"folder", "/photos/2026"}, {"ids", {1, 4}}}, {1, 4}, {7}, 7},
        {"every selected photo leaves", std::nullopt, {{"folder", "/photos/2026"}}, {1, 4, 7}, {}, std::nullopt},
        {"another one leaves", std::nullopt, {{"folder", "/photos/2026"}}, {4}, {1, 7}, 1},
    };
    // Each case gets an app of its own, because the move changes album 7 in its catalog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        auto& session = s.app.session();
        // Shows album 7 first, so that taking a photo out of that album also takes it out of the
        // view.
        ASSERT_TRUE(session.execute("library.source", json{{"kind", "album"}, {"id", 7}}));
        session.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{4}, zm::PhotoId{7}};
        session.library.view.active = zm::PhotoId{1};
        std::vector<Sent> sent;
        // Answers photo.moveToFolder in place of the engine and returns nullopt for other
        // commands. The handler holds `sent`, `session` and `c` by reference, and all of them live
        // until the end of the loop's pass.
        testing_support::answer_commands(s.app, [&](std::string_view id, const json& params) -> std::optional<std::expected<json, CommandError>> {
            if (id != "photo.moveToFolder") return std::nullopt;
            sent.push_back({std::string(id), params});
            // Album 7 is rewritten without the photos in `leave`, in its old order. `leave`
            // decides this and not the ids sent: the third case names no ids, and photo 4 alone
            // goes.
            std::vector<zm::PhotoId> kept;
            for (const auto p : session.library.catalog.album(zm::AlbumId{7})->photos)
                if (std::find(c.leave.begin(), c.leave.end(), p.value) == c.leave.end()) kept.push_back(p);
            (void)session.library.catalog.apply(catalog::ops::SetAlbumPhotos{zm::AlbumId{7}, kept});
            // This count is what move_photos hands back, checked below.
            return json{{"moved", c.leave.size()}};
        });
        const auto moved = move_photos(s.app, c.ids, "/photos/2026");
        ASSERT_TRUE(moved);
        EXPECT_EQ(*moved, c.leave.size());
        EXPECT_EQ(sent, (std::vector<Sent>{{"photo.moveToFolder", c.sent}}));
        std::vector<std::uint64_t> selection;
        for (const auto p : session.library.view.selection) selection.push_back(p.value);
        // What stays selected keeps its order. With 1, 4 and 7 selected and 1 and 4 gone, 7 is
        // left and becomes active; when 4 alone goes, 1 stays active.
        EXPECT_EQ(selection, c.selection);
        // The active photo is unwrapped only if there is one, so that none compares equal to
        // nullopt.
        EXPECT_EQ(session.library.view.active ? std::optional(session.library.view.active->value) : std::nullopt, c.active);
    }
}

// "photo.moveToFolder" answered by taking `moved` out of album 7 (which the view shows), as one
// undo step "Move to Folder".
void moves_out_of_album_7(SidebarApp& s, zm::PhotoId moved) {
    // The handler runs after this helper has returned. It holds the photo by value but refers to
    // the session inside `s`, so `s` must outlive it.
    auto& session = s.app.session();
    testing_support::answer_commands(s.app, [&session, moved](std::string_view id, const json&)
                                                -> std::optional<std::expected<json, CommandError>> {
        if (id != "photo.moveToFolder") return std::nullopt;
        std::vector<zm::PhotoId> kept;
        for (const auto p : session.library.catalog.album(zm::AlbumId{7})->photos)
            if (p != moved) kept.push_back(p);
        // Goes through commit with a label, not straight to the catalog, because the tests using
        // this helper need the move on the undo stack. A failed commit is answered as an error.
        if (!session.commit("Move to Folder", catalog::Op(catalog::ops::SetAlbumPhotos{zm::AlbumId{7}, kept})))
            return std::unexpected(CommandError("not committed"));
        return json{{"moved", 1}};
    });
}

// The view's change after a move is a selection command: the edited photo it leaves gets its
// automatic version, and Undo takes the move back.
TEST(PhotoDrop, TheEditedPhotoAMoveTakesOutOfTheViewGetsItsVersion) {
    SidebarApp s;
    auto& session = s.app.session();
    ASSERT_TRUE(session.execute("library.source", json{{"kind", "album"}, {"id", 7}}));
    session.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{4}, zm::PhotoId{7}};
    session.library.view.active = zm::PhotoId{1};
    // The command names no photo: the change is meant for the active one, photo 1, and makes it an
    // edited photo.
    ASSERT_TRUE(session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    // Looks the photo up anew at each call, so versions added in between are counted.
    const auto automatic = [&] {
        const auto& versions = session.library.catalog.find_photo(zm::PhotoId{1})->versions;
        return std::count_if(versions.begin(), versions.end(), [](const auto& v) { return v.automatic; });
    };
    // Taken after the edit and before the move, so the one version more must come from photo 1
    // leaving the view.
    const auto before = automatic();
    moves_out_of_album_7(s, zm::PhotoId{1});
    ASSERT_TRUE(move_photos(s.app, std::vector<zm::PhotoId>{zm::PhotoId{1}}, "/photos/2026"));
    EXPECT_EQ(session.library.view.active, zm::PhotoId{4});
    // The photo left is recorded, which shows that the change went the way of a selection command.
    EXPECT_EQ(session.library.last_photo_left, zm::PhotoId{1});
    EXPECT_EQ(automatic(), before + 1);

    // The view's change is no undo step of its own: Undo takes the move back.
    ASSERT_TRUE(s.app.run_typed("edit.undo", json::object()));
    // Photo 1 is back in the view after a single Undo, so the step undone was the move.
    const auto visible = session.visible_cloned();
    EXPECT_NE(std::find(visible.begin(), visible.end(), zm::PhotoId{1}), visible.end());
}

// A slider drag open on the photo a move takes out of the view ends as at any selection
// change: one undo step of its own after the move's, so that Undo takes back the drag first.
TEST(PhotoDrop, ADragOnThePhotoAMoveTakesOutOfTheViewEndsAsOneStep) {
    SidebarApp s;
    auto& session = s.app.session();
    ASSERT_TRUE(session.execute("library.source", json{{"kind", "album"}, {"id", 7}}));
    session.library.view.selection = {zm::PhotoId{1}, zm::PhotoId{4}};
    session.library.view.active = zm::PhotoId{1};
    // Steps from this index on belong to the test, whatever setting up has put on the stack
    // before.
    const auto steps = session.library.stacks.undo.size();
    // Reads the value from the engine at each call, so it can be compared before the drag and
    // after Undo.
    const auto exposure = [&] { return engine::DevelopReads{session}.develop_of(zm::PhotoId{1}).value()->light.exposure; };
    const auto start = exposure();
    // Opens the drag, and nothing below ends it by a command: the move itself has to close it.
    ASSERT_TRUE(session.execute("develop.beginInteraction", json{{"label", "Exposure"}}));
    ASSERT_TRUE(session.execute("develop.set", json{{"control", "light.exposure"}, {"value", 0.5}}));
    moves_out_of_album_7(s, zm::PhotoId{1});

    ASSERT_TRUE(move_photos(s.app, std::vector<zm::PhotoId>{zm::PhotoId{1}}, "/photos/2026"));
    EXPECT_EQ(session.library.view.active, zm::PhotoId{4});
    // No interaction may stay open on a photo that has left the view.
    EXPECT_FALSE(session.library.interaction);
    std::vector<std::string> labels;
    // The oldest step comes first. If the stack held 2 steps before, indices 2 and 3 are read: the
    // move, then the drag that ended because of it.
    for (auto i = steps; i < session.library.stacks.undo.size(); ++i) labels.push_back(session.library.stacks.undo[i].label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Move to Folder", "Exposure"}));

    ASSERT_TRUE(s.app.run_typed("edit.undo", json::object()));
    EXPECT_EQ(exposure(), start);
    // Undo took back the drag alone. The move is still on the stack and would be the next to go.
    ASSERT_EQ(session.library.stacks.undo.size(), steps + 1);
    EXPECT_EQ(session.library.stacks.undo.back().label, "Move to Folder");
}

TEST(PhotoDrop, MovingPhotosHereShowsTheOutcome) {
    struct Case {
        const char* what;
        // Either the JSON the command returns or the error it fails with, so one table serves both
        // outcomes.
        std::expected<json, CommandError> answer;
        std::string toast;
        double seconds = 1.4;
    };
    // A count of 0 and an answer without a count give the same text. Of the two failures, the
    // first is shown in its own words, while the disk's error, marked Io and coming from the
    // engine, is replaced by a sentence naming the folder.
    const Case cases[] = {
        {"three moved", json{{"moved", 3}}, "Moved 3 photos to “2026”. Edit → Undo moves them back."},
        {"one moved", json{{"moved", 1}}, "Moved 1 photo to “2026”. Edit → Undo moves them back."},
        {"already there", json{{"moved", 0}}, "Already in “2026”"},
        {"no count in the answer", json::object(), "Already in “2026”"},
        // A failure stays to be read; the system's refusal is told in words.
        {"refused", std::unexpected(CommandError("the folder is read-only")), "the folder is read-only", 6.0},
        {"refused_by_the_disk",
         std::unexpected(CommandError("rename /photos/a.jpg: /photos/2026/a.jpg: Read-only file system (os error 30)",
                                      base::ErrorKind::Io, command_error::Origin::Engine)),
         "Move to Folder didn't work for “2026”: its disk is read-only. Choose a folder on a disk you can write to.", 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SidebarApp s;
        testing_support::answer_commands(s.app, [&](std::string_view id, const json&) -> std::optional<std::expected<json, CommandError>> {
            if (id == "photo.moveToFolder") return c.answer;
            return std::nullopt;
        });
        // The path goes into the command and the last argument is the name the message shows.
        // nullopt names no photos of its own.
        move_photos_here(s.app, s.app.kit(), std::nullopt, "/photos/2026", "2026");
        ASSERT_TRUE(s.app.state().runtime.toast);
        EXPECT_EQ(s.app.state().runtime.toast->text, c.toast);
        // Measured on the input clock: 1.4 seconds for an outcome that worked, 6 for a failure.
        EXPECT_NEAR(s.app.state().runtime.toast->until - s.app.input_time(), c.seconds, 1e-6);
    }
}

TEST(PhotoDrop, TheMovedMessageInEveryLanguage) {
    // Two sentences per language, one for three photos moved and one for none.
    struct Case {
        L language;
        const char* three;
        const char* none;
    };
    const Case cases[] = {
        {L::English, "Moved 3 photos to “X”. Edit → Undo moves them back.", "Already in “X”"},
        {L::SimplifiedChinese, "已将 3 张照片移到“X”。编辑 → 撤销 可移回。", "已在“X”中"},
        {L::TraditionalChinese, "已將 3 張照片移到「X」。編輯 → 復原 可移回。", "已在「X」中"},
        {L::Japanese, "3枚を「X」に移動しました。編集 → 取り消す で元に戻せます。", "すでに「X」にあります"},
        {L::Portuguese, "3 fotos movidas para “X”. Editar → Desfazer as traz de volta.", "Já está em “X”"},
        {L::Spanish, "3 fotos movidas a “X”. Editar → Deshacer las devuelve.", "Ya está en “X”"},
        {L::German, "3 Fotos nach „X“ verschoben. Bearbeiten → Rückgängig holt sie zurück.", "Bereits in „X“"},
        {L::Russian, "В «X» перемещено фото: 3. Правка → Отменить вернёт их.", "Уже в «X»"},
        {L::French, "3 photos déplacée(s) vers « X ». Modifier → Annuler les remet en place.", "Déjà dans « X »"},
        {L::Ukrainian, "До «X» переміщено фото: 3. Редагування → Скасувати поверне їх.", "Уже в «X»"},
        {L::Polish, "Przeniesiono do „X” — zdjęcia: 3. Edytuj → Cofnij przywróci je.", "Już w „X”"},
        {L::Czech, "Do „X“ přesunuto fotografií: 3. Úpravy → Zpět je vrátí.", "Již v „X“"},
        {L::Italian, "Moved 3 photos to “X”. Edit → Undo moves them back.", "Already in “X”"},
        {L::Georgian, "Moved 3 photos to “X”. Edit → Undo moves them back.", "Already in “X”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.code());
        EXPECT_EQ(moved_text_in(c.language, 3, "X"), c.three);
        // Zero has a sentence of its own instead of "0 photos", and it does not mention Undo, as
        // there is nothing to move back.
        EXPECT_EQ(moved_text_in(c.language, 0, "X"), c.none);
    }
    // Checks the singular, which the table leaves out: "foto movida" for 1 against "fotos movidas"
    // for 3.
    EXPECT_EQ(moved_text_in(L::Spanish, 1, "X"), "1 foto movida a “X”. Editar → Deshacer las devuelve.");
}

}  // namespace
}  // namespace zorva::ui::panels::left
