#pragma once
// The Local section: the places on disk it lists (the user's Pictures, Desktop, Downloads
// and home folders when they exist, the folders added to Local, and a browsed folder outside
// all of them), and its rows. Which folders exist is asked off the UI thread (`fs_cached`),
// so the optional places show a frame or two after start.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zorva/ui/panels/left/sidebar_scope.h"
#include "zorva/ui/i18n/i18n.h"
#include "zorva/ui/kit/ui.h"

namespace zorva::ui {
class ZorvaApp;
}

namespace zorva::ui::panels::left {

// The browsed disk folder and the flag that comes with its source (its subfolders shown).
struct LocalNow {
    std::string path;
    bool subfolders = false;
    friend bool operator==(const LocalNow&, const LocalNow&) = default;
};

struct LocalPlace {
    std::string label;
    std::string path;
    friend bool operator==(const LocalPlace&, const LocalPlace&) = default;
};

struct LocalPlaces {
    std::vector<LocalPlace> places;
    std::optional<std::size_t> owner;      // the place whose tree reveals the browsed folder
    std::optional<std::size_t> temporary;  // the place made for a browsed folder outside the others
    std::optional<LocalNow> now;
    friend bool operator==(const LocalPlaces&, const LocalPlaces&) = default;
};

// The user's folders that the XDG user-dirs file names ("$HOME/" expanded; read as text, no
// shell). A value naming the home folder itself names none.
struct UserDirs {
    std::optional<std::string> pictures, desktop, downloads;
    friend bool operator==(const UserDirs&, const UserDirs&) = default;
};
UserDirs parse_user_dirs(std::string_view text, std::string_view home);
// "$XDG_CONFIG_HOME/user-dirs.dirs" when that is an absolute path, else "{home}/.config/user-dirs.dirs".
std::string user_dirs_file(std::string_view home, std::optional<std::string_view> config_home);
// Reads and parses the file; every failure reads as no folders named.
UserDirs read_user_dirs(const std::string& file, std::string_view home);

// The standard places that exist, in order: (translated label, path).
struct StandardPlaces {
    std::optional<std::string> home;
    std::vector<LocalPlace> present;
};

// Steps after the standard places: added roots, hidden ones, and the browsed folder with the
// remembered extra root (`extra` is read and updated).
LocalPlaces arrange_places(std::vector<LocalPlace> present, std::span<const std::string> roots,
                           std::span<const std::string> hidden, const std::optional<LocalNow>& now,
                           std::optional<std::string>& extra);

// This frame's places; asks the file system nothing on this thread.
LocalPlaces local_places(const SidebarScope& scope, kit::Context& ctx);

// The Local section's body: each place's tree, "Browse Folder…" and the hidden-places row.
void local_rows(const SidebarScope& scope, kit::Ui& ui, const LocalPlaces& places);

// "Show {n} hidden location{s}" in `language`.
std::string hidden_text_in(i18n::Locale language, std::uint64_t n);

}  // namespace zorva::ui::panels::left
