// The Local section's places: the XDG user-dirs file read as xdg-user-dir reads it, the
// standard folders that exist under the test's home, added roots, hidden places, the browsed
// folder with its temporary place, and which place's tree reveals the browsed folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fixtures/demo_app.h"
#include "fixtures/home_env.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/local.h"
#include "zorva/ui/state/state.h"

namespace zorva::ui::panels::left {
namespace {

namespace fs = std::filesystem;
using testing_support::HomeEnv;

// An empty folder standing in for the user's home, holding just the folders a test asks for. The
// process id in its name keeps test processes that run at the same time apart; two of these in one
// process would share the folder, so a test makes only one.
struct TempHome {
    fs::path root = fs::temp_directory_path() / fmt::format("zorva-local-home-{}", ::getpid());
    explicit TempHome(std::initializer_list<const char*> folders = {}) {
        // A folder left behind by an earlier process with the same id is cleared first, because
        // the places listed depend on which folders exist.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const char* f : folders) fs::create_directories(root / f);
    }
    ~TempHome() { fs::remove_all(root); }
    // Gives the path as a string without normalising it, so "x/../Pictures" stays spelled that
    // way. The test of differently spelled roots relies on this.
    std::string operator/(const char* name) const { return (root / name).string(); }
};

// Runs a command through the shell and gives its output without the newlines at the end. The child
// inherits this process's environment, so a HOME or XDG_CONFIG_HOME set before the call decides
// what it answers. A failure is recorded as a test failure and the output so far is still
// returned.
std::string trimmed_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_TRUE(pipe) << command;
    if (!pipe) return out;
    char buffer[1024];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // pclose gives the command's exit status. A shell that doesn't find the program exits with
    // 127, so a machine without the tool fails here with a clear message and not only in the
    // comparisons that follow.
    EXPECT_EQ(::pclose(pipe), 0) << command << ": xdg-user-dir (xdg-user-dirs) must be installed";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(LocalSectionPlaces, UserDirsLinesAsTheXdgFileWritesThem) {
    struct Case {
        const char* line;
        std::optional<std::string> pictures;
    };
    // A value counts only in closed double quotes and when it starts with "/" or with "$HOME/".
    // The home folder itself names nothing, with or without a slash at its end, and "$HOMEWORK/x"
    // shows that the name must end right after HOME. Any later "$" is plain text, as in "Fotos
    // $Urlaub".
    const Case cases[] = {
        {R"(XDG_PICTURES_DIR="$HOME/Bilder")", "/home/ann/Bilder"},
        {R"(XDG_PICTURES_DIR="/srv/photos")", "/srv/photos"},
        {R"(  XDG_PICTURES_DIR="$HOME/My \"Best\" Shots")", "/home/ann/My \"Best\" Shots"},
        {R"(XDG_PICTURES_DIR="$HOME/Fotos $Urlaub")", "/home/ann/Fotos $Urlaub"},
        {R"(XDG_PICTURES_DIR="$HOME")", std::nullopt},
        {R"(XDG_PICTURES_DIR="$HOME/")", std::nullopt},
        {R"(XDG_PICTURES_DIR="$HOMEWORK/x")", std::nullopt},
        {R"(XDG_PICTURES_DIR=$HOME/Bilder)", std::nullopt},
        {R"(XDG_PICTURES_DIR="relative/x")", std::nullopt},
        {R"(XDG_PICTURES_DIR="$HOME/unclosed)", std::nullopt},
        {R"(# XDG_PICTURES_DIR="$HOME/Bilder")", std::nullopt},
        {R"x(XDG_PICTURES_DIR="$(rm -rf ~)")x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_user_dirs(c.line, "/home/ann").pictures, c.pictures) << c.line;
    // The home is given here with a slash at its end, and the results must still have a single
    // slash: "/home/ann/" and "$HOME/Desk" make "/home/ann/Desk".
    const UserDirs all = parse_user_dirs(
        "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/DL\"\nXDG_PICTURES_DIR=\"$HOME/Pic\"\n", "/home/ann/");
    // The fields are pictures, desktop, downloads, which is not the order of the lines in the text
    // above.
    EXPECT_EQ(all, (UserDirs{"/home/ann/Pic", "/home/ann/Desk", "/home/ann/DL"}));
}

// Compares the reading with the installed xdg-user-dir on the same files. The folders the file
// names are never created, so reading must not depend on their being there.
TEST(LocalSectionPlaces, UserDirsReadAsXdgUserDirReadsThem) {
    TempHome home({".config", "conf"});
    const std::string text =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/Neu\"\n"
        "XDG_PICTURES_DIR=\"$HOME/Bilder und Fotos\"\n";
    std::ofstream(home.root / ".config" / "user-dirs.dirs") << text;
    std::ofstream(home.root / "conf" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Elsewhere\"\n";
    // The first pass has no XDG_CONFIG_HOME and reads .config under the home. The second points it
    // at "conf", whose file names only the pictures folder.
    for (const std::optional<std::string>& config : {std::optional<std::string>(), std::optional(home / "conf")}) {
        const HomeEnv env(home.root.string());
        // The reading gets the config folder as an argument, but the tool run as a child process
        // sees it only in the environment, so both must be given the same one.
        if (config) ::setenv("XDG_CONFIG_HOME", config->c_str(), 1);
        const UserDirs read = read_user_dirs(user_dirs_file(home.root.string(), config), home.root.string());
        EXPECT_EQ(read.pictures, trimmed_output("xdg-user-dir PICTURES")) << config.value_or("~/.config");
        // With "conf" the file has no desktop line. The tool then answers the Desktop folder under
        // the home while the reading gives no value, so the test fills in that fallback itself.
        EXPECT_EQ(read.desktop.value_or(home / "Desktop"), trimmed_output("xdg-user-dir DESKTOP"));
        // Checked only where the file has a download line: for a missing one the tool answers the
        // home folder itself, while the reading gives no value.
        if (!config) EXPECT_EQ(read.downloads, trimmed_output("xdg-user-dir DOWNLOAD"));
    }
    EXPECT_EQ(read_user_dirs(home / "none", home.root.string()), UserDirs{}) << "no file names no folder";
}

// The places of the application's frames, the background answers run at once.
struct Places {
    ZorvaApp app = testing_support::demo_app();
    kit::Context ctx;
    Places() {
        // Runs the body before returning, so its work is done by the time the call that started it
        // goes on, and the tests need no waiting or locking.
        app.app_tasks().tasks.start_thread = [](std::string, std::move_only_function<void()> body) { body(); };
    }
    // Calls local_places three times and gives the last result. The same context is passed each
    // time, so what the first two calls learned is there for the third.
    LocalPlaces now() {
        // The user-dirs file, then each folder's is-dir answer: a frame each.
        for (int i = 0; i < 2; ++i) (void)local_places(app, ctx);
        return local_places(app, ctx);
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& p : now().places) out.push_back(p.label);
        return out;
    }
    // Sets both the source and the browsed path. The path alone is not enough: with a source other
    // than Folder nothing counts as browsed, even if a path is still set.
    void browse(std::string path) {
        auto& view = app.session().library.view;
        view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::Folder);
        view.browse = engine::view::Browse{std::move(path), false};
    }
};

TEST(LocalSectionPlaces, TheStandardFoldersThatExistInTheirOrder) {
    TempHome home({"Pictures", "Desktop"});
    const HomeEnv env(home.root.string());
    Places p;
    EXPECT_EQ(p.labels(), (std::vector<std::string>{"Pictures", "Desktop", "Home"}));
    fs::create_directory(home.root / "Downloads");
    // Downloads exists by now, but the earlier answer that it doesn't is still held, so the list
    // stays as it was.
    EXPECT_EQ(p.labels(), (std::vector<std::string>{"Pictures", "Desktop", "Home"})) << "answers are kept 5 s";
}

// The label stays "Pictures" although the folder is called "Bilder". The folder really named
// Pictures also exists and must not be listed, which is why there are exactly two places.
TEST(LocalSectionPlaces, TheUserDirsFileNamesPictures) {
    TempHome home({".config", "Bilder", "Pictures"});
    std::ofstream(home.root / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const HomeEnv env(home.root.string());
    Places p;
    const LocalPlaces places = p.now();
    ASSERT_EQ(places.places.size(), 2u);
    EXPECT_EQ(places.places[0], (LocalPlace{"Pictures", trimmed_output("xdg-user-dir PICTURES")}));
    EXPECT_EQ(places.places[1], (LocalPlace{"Home", home.root.string()}));
}

// Without a home the Pictures folder is no standard place, even though it exists on disk. It is
// listed only because it is browsed, after the added root and labelled with the last part of its
// path.
TEST(LocalSectionPlaces, WithoutAHomeOnlyAddedRootsAndTheBrowsedFolder) {
    TempHome home({"Pictures", "trip"});
    const HomeEnv env;
    Places p;
    p.app.state().local_roots = {home / "trip"};
    p.browse(home / "Pictures");
    EXPECT_EQ(p.now().places, (std::vector<LocalPlace>{{"trip", home / "trip"}, {"Pictures", home / "Pictures"}}));
}

TEST(LocalSectionPlaces, AnAddedRootSpelledOtherwiseIsNotListedTwice) {
    TempHome home({"Pictures", "x"});
    const HomeEnv env(home.root.string());
    Places p;
    // The first two spellings both lead to the standard Pictures folder and add nothing. Only "x"
    // is new, and it comes after the standard places.
    p.app.state().local_roots = {home.root.string() + "/./Pictures/", home / "x/../Pictures", home / "x"};
    EXPECT_EQ(p.labels(), (std::vector<std::string>{"Pictures", "Home", "x"}));
}

TEST(LocalSectionPlaces, AHiddenPlaceGoesAndTheRowToShowItAgainCountsIt) {
    TempHome home({"Pictures", "Desktop"});
    const HomeEnv env(home.root.string());
    Places p;
    p.app.state().hidden_locations = {home / "Desktop"};
    EXPECT_EQ(p.labels(), (std::vector<std::string>{"Pictures", "Home"}));
    EXPECT_EQ(hidden_text_in(i18n::Locale::English, 1), "Show 1 hidden location");
    EXPECT_EQ(hidden_text_in(i18n::Locale::English, 3), "Show 3 hidden locations");
    // The command empties the hidden list, after which Desktop returns to its standard position
    // between Pictures and Home, not to the end.
    ASSERT_TRUE(p.app.run_typed("local.restoreHidden", nlohmann::json::object()));
    EXPECT_EQ(p.labels(), (std::vector<std::string>{"Pictures", "Desktop", "Home"}));
}

TEST(LocalSectionPlaces, HiddenLocationRowInEveryLanguage) {
    const std::vector<std::pair<i18n::Locale, std::string>> expected = {
        {i18n::Locale::English, "Show 2 hidden locations"},
        {i18n::Locale::SimplifiedChinese, "显示 2 个隐藏位置"},
        {i18n::Locale::TraditionalChinese, "顯示 2 個隱藏的位置"},
        {i18n::Locale::Japanese, "非表示の2か所を表示"},
        {i18n::Locale::Portuguese, "Mostrar 2 local(is) oculto(s)"},
        {i18n::Locale::Spanish, "Mostrar ubicaciones ocultas: 2"},
        {i18n::Locale::German, "Ausgeblendete Orte anzeigen: 2"},
        {i18n::Locale::Russian, "Показать скрытые места: 2"},
        {i18n::Locale::French, "Afficher 2 emplacements masqué(s)"},
        {i18n::Locale::Ukrainian, "Показати приховані розташування: 2"},
        {i18n::Locale::Polish, "Pokaż ukryte lokalizacje: 2"},
        {i18n::Locale::Czech, "Zobrazit skrytá umístění: 2"},
        {i18n::Locale::Italian, "Mostra le posizioni nascoste: 2"},
        {i18n::Locale::Georgian, "დამალული მდებარეობების ჩვენება: 2"},
    };
    // A language added to Locale without a row in this table fails here, so no translation goes
    // unchecked.
    ASSERT_EQ(expected.size(), i18n::Locale::COUNT);
    for (const auto& [language, text] : expected) EXPECT_EQ(hidden_text_in(language, 2), text);
}

TEST(LocalSectionPlaces, ABrowsedFolderOutsideAllPlacesIsATemporaryPlaceUntilOneHoldsIt) {
    TempHome home({"Pictures/2024", "elsewhere/trip/day1"});
    const HomeEnv env((home.root / "Pictures").string());  // the only place: "elsewhere" lies outside it
    Places p;
    p.browse(home / "elsewhere/trip");
    LocalPlaces places = p.now();
    ASSERT_TRUE(places.temporary);
    EXPECT_EQ(places.places[*places.temporary], (LocalPlace{"trip", home / "elsewhere/trip"}));
    EXPECT_EQ(places.owner, places.temporary);
    // The temporary place's path is also kept in the runtime state. That is how a later call knows
    // it when another folder is browsed.
    EXPECT_EQ(p.app.state().runtime.local_extra_root, home / "elsewhere/trip");

    // "day1" lies inside the remembered "trip", so the place stays at "trip" and does not move
    // down to the newly browsed folder.
    p.browse(home / "elsewhere/trip/day1");
    places = p.now();
    ASSERT_TRUE(places.temporary);
    EXPECT_EQ(places.places[*places.temporary].path, home / "elsewhere/trip") << "the same temporary place";

    // Pictures holds this folder, so the temporary place is dropped, the remembered path is
    // cleared, and the owner is the standing place.
    p.browse(home / "Pictures/2024");
    places = p.now();
    EXPECT_FALSE(places.temporary);
    EXPECT_FALSE(p.app.state().runtime.local_extra_root);
    EXPECT_EQ(places.places.at(*places.owner).path, home / "Pictures");

    p.app.session().library.view.source = engine::view::LibrarySource::of(engine::view::LibrarySource::Kind::All);
    // A made-up path shows that the state is left alone, neither cleared nor replaced. The browsed
    // path from the step before is still set, so it is the changed source that makes the
    // difference.
    p.app.state().runtime.local_extra_root = "/kept";
    places = p.now();
    EXPECT_FALSE(places.owner);
    EXPECT_EQ(p.app.state().runtime.local_extra_root, "/kept") << "not a disk folder: the remembered root stays";
}

// Calls arrange_places directly with made-up paths, so no folder on disk and no frame is involved.
TEST(LocalSectionPlaces, TheOwnerIsTheDeepestPlaceHoldingTheBrowsedFolder) {
    struct Case {
        const char* what;
        std::vector<LocalPlace> present;
        std::vector<std::string> hidden;
        std::string current;
        std::optional<std::size_t> owner;
    };
    const Case cases[] = {
        {"the deepest", {{"Home", "/h"}, {"Pictures", "/h/Pictures"}}, {}, "/h/Pictures/a", 1},
        {"a tie goes to the later place", {{"A", "/h/p"}, {"B", "/h/p/"}}, {}, "/h/p/a", 1},
        {"a hidden folder between skips every place around it", {{"Home", "/h"}, {"Pictures", "/h/Pictures"}},
         {"/h/Pictures/private"}, "/h/Pictures/private/x", std::nullopt},
        {"a hidden folder beside it skips nothing", {{"Home", "/h"}, {"Pictures", "/h/Pictures"}},
         {"/h/Pictures/private"}, "/h/Pictures/public/x", 1},
        {"the place itself", {{"Home", "/h"}, {"Pictures", "/h/Pictures"}}, {}, "/h/Pictures", 1},
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so no temporary root carries over from the case before.
        std::optional<std::string> extra;
        const LocalPlaces places = arrange_places(c.present, {}, c.hidden, LocalNow{c.current, false}, extra);
        EXPECT_EQ(places.owner, c.owner) << c.what;
        // This holds for the hidden case too: its browsed folder has no owner, yet it doesn't
        // become a temporary place.
        EXPECT_FALSE(places.temporary) << c.what;
    }
    std::optional<std::string> extra;
    const std::vector<std::string> hidden{"/out"};
    const LocalPlaces hidden_root = arrange_places({}, {}, hidden, LocalNow{"/out", false}, extra);
    EXPECT_TRUE(hidden_root.places.empty()) << "a hidden browsed folder is no temporary place";
    EXPECT_FALSE(hidden_root.owner);
}

}  // namespace
}  // namespace zorva::ui::panels::left
