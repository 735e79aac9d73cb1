// The Local section's places: the standard folders that exist (from the XDG user-dirs file,
// else home/Pictures and so on), the added roots, hidden places, the browsed folder with the
// remembered extra root, and the place whose tree reveals the browsed folder.

#include "zorva/ui/panels/left/local.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "zorva/catalog/query/paths.h"
#include "zorva/engine/session.h"
#include "zorva/ui/app/app.h"
#include "zorva/ui/panels/left/folders.h"
#include "zorva/ui/panels/left/fs_cached.h"
#include "zorva/ui/panels/left/left.h"
#include "zorva/ui/state/state.h"
#include "zorva/ui/panels/left/sidebar_scope.h"

namespace zorva::ui::panels::left {

namespace {

using catalog::query::folder_key;
using catalog::query::folder_within;

// Sets how old a cached answer may be, both for the directory checks and for the parsed user-dirs
// file.
constexpr double IS_DIR_MAX_AGE = 5;

// The standard places' labels, shown translated.
// translated
constexpr std::array<std::string_view, 4> STANDARD = {"Pictures", "Desktop", "Downloads", "Home"};

// In the order of i18n::Locale.
constexpr std::array<std::string_view, i18n::Locale::COUNT> HIDDEN = {
    "Show {n} hidden location{s}",            // en
    "显示 {n} 个隐藏位置",                     // zh-Hans
    "顯示 {n} 個隱藏的位置",                   // zh-Hant
    "非表示の{n}か所を表示",                   // ja
    "Mostrar {n} local(is) oculto(s)",        // pt-BR
    "Mostrar ubicaciones ocultas: {n}",       // es
    "Ausgeblendete Orte anzeigen: {n}",       // de
    "Показать скрытые места: {n}",            // ru
    "Afficher {n} emplacement{s} masqué(s)",  // fr
    "Показати приховані розташування: {n}",   // uk
    "Pokaż ukryte lokalizacje: {n}",          // pl
    "Zobrazit skrytá umístění: {n}",          // cs
    "Mostra le posizioni nascoste: {n}",      // it
    "დამალული მდებარეობების ჩვენება: {n}",    // ka
};

// Adds a slash only where the trimmed folder lacks one: "/home/u" and "Desktop" give
// "/home/u/Desktop". An empty name leaves a slash at the end, so results are compared by
// folder_key and not as text.
std::string joined(std::string_view folder, std::string_view name) {
    std::string out = catalog::query::trim_folder(folder);
    if (out.empty() || out.back() != '/') out.push_back('/');
    out += name;
    return out;
}

// The quoted value of one `XDG_{NAME}_DIR=` line, backslash escapes undone.
std::optional<std::string> quoted_value(std::string_view rest) {
    // The quote must follow the equals sign directly. Text after the closing quote is ignored, and
    // a value that is never closed counts as no value.
    if (rest.empty() || rest.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '"') return out;
        // The character after a backslash is taken as it stands, so an escaped quote does not end
        // the value.
        if (c == '\\' && i + 1 < rest.size()) {
            out.push_back(rest[++i]);
            continue;
        }
        out.push_back(c);
    }
    return std::nullopt;
}

// Accepts an absolute path or one that starts at $HOME: with home "/home/u", "$HOME/Pics" becomes
// "/home/u/Pics". Relative paths give nothing.
std::optional<std::string> expanded(std::string_view value, std::string_view home) {
    std::string path;
    if (value.starts_with("$HOME")) {
        const std::string_view rest = value.substr(5);
        // Keeps a longer variable name such as "$HOMEDIR/x" from being read as $HOME followed by
        // text.
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
        path = joined(home, rest.empty() ? "" : rest.substr(1));
    } else if (value.starts_with("/")) {
        path = std::string(value);
    } else {
        return std::nullopt;
    }
    // A folder set to home itself counts as unset. local_places then falls back to home/Pictures
    // and the like, and does not list home a second time under another label.
    if (folder_key(path) == folder_key(home)) return std::nullopt;
    return path;
}

// stat follows links, so a link to a folder counts as a folder. Any failure, a missing path or a
// refused one, gives false.
bool is_dir_now(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A variable set to the empty string is treated as unset.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

bool same_as_any(std::span<const std::string> list, std::string_view path) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return same_folder(e, path); });
}

}  // namespace

// False also while the answer is not known yet, so a place joins the list only once a check has
// found its folder.
bool fs_is_dir(const SidebarScope& scope, kit::Context& ctx, const std::string& path) {
    const auto known = fs_cached<bool>(scope.tasks.tasks, ctx, "is-dir", path, is_dir_now, IS_DIR_MAX_AGE, scope.now);
    return known && *known;
}

UserDirs parse_user_dirs(std::string_view text, std::string_view home) {
    UserDirs out;
    std::size_t start = 0;
    // The last line needs no newline: end falls back to the text's size, and start then passes it
    // and ends the loop. Empty text makes one pass over an empty line.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq);
        std::optional<std::string>* slot = key == "XDG_PICTURES_DIR"    ? &out.pictures
                                           : key == "XDG_DESKTOP_DIR"   ? &out.desktop
                                           : key == "XDG_DOWNLOAD_DIR"  ? &out.downloads
                                                                        : nullptr;
        if (!slot) continue;
        // A later line for the same key wins. If its quoted value cannot be expanded it clears
        // what an earlier line set, while a value without proper quotes leaves the slot alone.
        if (const auto value = quoted_value(line.substr(eq + 1))) *slot = expanded(*value, home);
    }
    return out;
}

std::string user_dirs_file(std::string_view home, std::optional<std::string_view> config_home) {
    // A relative or missing config home is ignored in favour of .config under home.
    if (config_home && config_home->starts_with("/")) return joined(*config_home, "user-dirs.dirs");
    return joined(joined(home, ".config"), "user-dirs.dirs");
}

UserDirs read_user_dirs(const std::string& file, std::string_view home) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened gives an empty result, not an unknown one, so local_places goes
    // on with the folders under home.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_user_dirs(text.str(), home);
}

// The language's number is the index into HIDDEN, so a new locale needs its text at the same
// position. Texts without {s} ignore that argument; in English 1 gives "Show 1 hidden location"
// and 3 gives "Show 3 hidden locations".
std::string hidden_text_in(i18n::Locale language, std::uint64_t n) {
    return fmt::format(fmt::runtime(HIDDEN[static_cast<std::size_t>(language)]), fmt::arg("n", n),
                       fmt::arg("s", n == 1 ? "" : "s"));
}

// Works on its arguments alone, without the disk. The extra root is both read and rewritten, which
// is how it carries over from one call to the next; owner and temporary are indices into the
// finished list.
LocalPlaces arrange_places(std::vector<LocalPlace> present, std::span<const std::string> roots,
                           std::span<const std::string> hidden, const std::optional<LocalNow>& now,
                           std::optional<std::string>& extra) {
    LocalPlaces out;
    out.places = std::move(present);
    out.now = now;
    for (const std::string& root : roots) {
        const std::string key = folder_key(root);
        // The check runs against the growing list, so a root repeated among the roots is dropped
        // just like one that equals a standard place.
        const bool listed = std::any_of(out.places.begin(), out.places.end(), [&](const LocalPlace& p) {
            return p.path == root || folder_key(p.path) == key;
        });
        if (!listed) out.places.push_back({folder_label(root), root});
    }
    // Runs after the roots are merged, so hiding works on standard and added places alike, and
    // before any index into the list is taken, since erasing would shift it.
    std::erase_if(out.places, [&](const LocalPlace& p) { return same_as_any(hidden, p.path); });
    if (!now) return out;
    const std::string& current = now->path;
    const auto contains = [&](const LocalPlace& p) { return folder_within(current, p.path); };
    if (std::any_of(out.places.begin(), out.places.end(), contains)) {
        extra.reset();
    } else {
        // The remembered root stays while browsing goes on below it: with "/mnt/a" remembered,
        // "/mnt/a/b" still shows "/mnt/a". Moving to "/mnt/c" makes that the new root.
        const std::string root = extra && folder_within(current, *extra) ? *extra : current;
        // A hidden root is not brought back by browsing it. No listed place then contains the
        // browsed folder, and owner stays empty.
        if (same_as_any(hidden, root)) {
            extra.reset();
        } else {
            out.places.push_back({folder_label(root), root});
            out.temporary = out.places.size() - 1;
            extra = root;
        }
    }
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < out.places.size(); ++i) {
        const LocalPlace& p = out.places[i];
        if (!contains(p)) continue;
        // With "/home/u/Pics" hidden, browsing "/home/u/Pics/2024" must not unfold home's tree
        // down to the very folder that was hidden, so home is passed over as owner.
        const bool hidden_inside = std::any_of(hidden.begin(), hidden.end(), [&](const std::string& h) {
            return folder_within(h, p.path) && folder_within(current, h);
        });
        if (hidden_inside) continue;
        const std::size_t depth = folder_key(p.path).size();
        // All candidates contain the same folder and so lie on one path, where the longer key is
        // the deeper folder: "/home/u/Pictures" beats "/home/u". On equal length the later place
        // wins.
        if (!out.owner || depth >= deepest) {
            out.owner = i;
            deepest = depth;
        }
    }
    return out;
}

LocalPlaces local_places(const SidebarScope& scope, kit::Context& ctx) {
    std::vector<LocalPlace> present;
    // With neither variable set there are no standard places, and the list is made of the added
    // roots and the browsed folder only.
    if (const auto home = env("HOME") ? env("HOME") : env("USERPROFILE")) {
        const std::string file = user_dirs_file(*home, env("XDG_CONFIG_HOME"));
        const auto dirs = fs_cached<UserDirs>(
            scope.tasks.tasks, ctx, "user-dirs", file, [home = *home](const std::string& f) { return read_user_dirs(f, home); },
            IS_DIR_MAX_AGE, scope.now);
        // Until the file is read the standard folders are not known: none is shown rather than
        // a guess that might change a frame later.
        if (dirs) {
            const std::array<std::string, 4> paths = {dirs->pictures.value_or(joined(*home, "Pictures")),
                                                      dirs->desktop.value_or(joined(*home, "Desktop")),
                                                      dirs->downloads.value_or(joined(*home, "Downloads")), *home};
            // Each folder has its own cached check, so the places may turn up in different frames,
            // but their order stays that of STANDARD.
            for (std::size_t i = 0; i < paths.size(); ++i)
                if (fs_is_dir(scope, ctx, paths[i])) present.push_back({std::string(i18n::tr(STANDARD[i])), paths[i]});
        }
    }
    const auto& view = scope.session.library.view;
    std::optional<LocalNow> now;
    if (view.source.kind == engine::view::LibrarySource::Kind::Folder && view.browse)
        now = LocalNow{view.browse->path, view.browse->subfolders};
    // The extra root is handed over by reference from the runtime state, and arrange_places
    // updates it there for the next frame.
    return arrange_places(std::move(present), scope.state.local_roots, scope.state.hidden_locations, now,
                          scope.state.runtime.local_extra_root);
}

}  // namespace zorva::ui::panels::left
