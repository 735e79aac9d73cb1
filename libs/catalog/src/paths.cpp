/*
 * Reduces paths to comparable keys and answers whether one lies inside another. split_path does
 * the parsing: it unifies separators, takes off a server or drive root and resolves dots.
 * folder_key joins the result back into one text, and the containment tests compare such keys.
 * in_folder stands apart, comparing the given bytes with no normalizing, and photo_in_root skips
 * the parsing when the source is already in key form.
 */
#include "zorva/catalog/query/paths.h"

#include <algorithm>

#include "utf8_scan.h"

namespace zorva::catalog::query {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view without_trailing_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

// Calls `piece` for each non-empty piece of `s` between "/".
template <class F>
void for_each_piece(std::string_view s, F&& piece) {
    std::size_t start = 0;
    // When the text ends in "/", start equals the size for one last turn that yields nothing;
    // after that turn start is past the end and the loop stops.
    while (start <= s.size()) {
        std::size_t end = s.find('/', start);
        if (end == std::string_view::npos) end = s.size();
        if (end > start) piece(s.substr(start, end - start));
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += '/';
        out += parts[i];
    }
    return out;
}

// The key's folder: the key cut before its last "/" ("/" when that is the first byte).
std::optional<std::string> folder_of(std::string_view path) {
    std::string key = folder_key(path);
    const auto slash = key.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // "/a.jpg" has its last slash at 0 and keeps one byte, "/"; "c:/a.jpg" becomes "c:", which
    // key_within still matches with the root key "c:/".
    key.resize(slash == 0 ? 1 : slash);
    return key;
}

// A source path and root key that folder_key would leave unchanged.
bool quick_path_applies(std::string_view source, std::string_view root_key) {
    // A leading "/" excludes relative and drive paths, and the other tests exclude whatever
    // split_path would rewrite. "/." also turns away plain hidden names such as "/.x/a.jpg", which
    // then take the slower route to the same answer.
    const bool clean_source = !source.empty() && source.front() == '/' && !source.starts_with("//") &&
                              source.back() != '/' && source.find('\\') == std::string_view::npos &&
                              source.find("//") == std::string_view::npos &&
                              source.find("/.") == std::string_view::npos;
    return clean_source && !root_key.empty() && root_key.front() == '/' && !root_key.starts_with("//");
}

}  // namespace

SplitPath split_path(std::string_view path, bool fold_drive) {
    std::string text(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    // The Windows prefixes for literal and device paths are dropped, so both spellings of a path
    // get one key: "\\?\C:\a" becomes "C:/a", and "\\?\UNC\srv\pics" becomes "//srv/pics".
    if (text.size() >= 4 && (text.starts_with("//?/") || text.starts_with("//./"))) {
        if (text.size() >= 8 && text.compare(4, 4, "UNC/") == 0) {
            text = "//" + text.substr(8);
        } else {
            text.erase(0, 4);
        }
    }

    SplitPath out;
    std::string_view rest = text;
    if (text.size() >= 3 && text.starts_with("//") && text[2] != '/') {
        std::vector<std::string_view> pieces;
        for_each_piece(std::string_view(text).substr(2), [&](std::string_view p) { pieces.push_back(p); });
        const std::string_view server = pieces.size() > 0 ? pieces[0] : std::string_view();
        const std::string_view share = pieces.size() > 1 ? pieces[1] : std::string_view();
        // The root is copied out while the pieces still point into text. Server and share belong
        // to the root, so ".." cannot climb above the share.
        out.root = "//" + std::string(server) + "/" + std::string(share);
        out.absolute = true;
        // The pieces after server and share are walked below like any rest.
        std::string tail;
        for (std::size_t i = 2; i < pieces.size(); ++i) {
            if (i > 2) tail += '/';
            tail += pieces[i];
        }
        // This ends the life of the views in pieces, so the tail has to be complete by now, and
        // rest must be pointed at the new text.
        text = std::move(tail);
        rest = text;
    } else if (text.size() >= 2 && text[1] == ':' && is_ascii_letter(text[0]) &&
               catalog::detail::on_boundary(text, 2)) {
        out.root = text.substr(0, 2);
        // Only the drive letter is folded, so "C:/A" and "c:/A" get the same key while "c:/a"
        // stays different.
        if (fold_drive && out.root[0] >= 'A' && out.root[0] <= 'Z') out.root[0] = static_cast<char>(out.root[0] + 32);
        out.absolute = true;
        rest = std::string_view(text).substr(2);
    } else {
        out.absolute = text.starts_with('/');
    }

    for_each_piece(rest, [&](std::string_view piece) {
        if (piece == ".") return;
        if (piece == "..") {
            // A ".." removes the part before it. With none left, an absolute path drops it and a
            // relative one keeps it: "/a/../../b" gives b, while "a/../../b" gives ../b. A kept
            // ".." is never removed by a later one.
            if (!out.parts.empty() && out.parts.back() != "..") {
                out.parts.pop_back();
            } else if (!out.absolute) {
                out.parts.emplace_back(piece);
            }
            return;
        }
        out.parts.emplace_back(piece);
    });
    return out;
}

std::string folder_key(std::string_view path) {
    SplitPath split = split_path(path, true);
    if (!split.absolute) return join(split.parts);
    // With no parts the key ends in a slash, as in "/", "c:/" or "//srv/pics/"; key_within trims
    // it before comparing.
    return split.root + "/" + join(split.parts);
}

bool key_within(std::string_view key, std::string_view container) {
    // Tested before trimming: the root "/" also trims to nothing, yet it must contain every key
    // that starts with "/".
    if (container.empty()) return false;
    key = without_trailing_slashes(key);
    container = without_trailing_slashes(container);
    if (key == container) return true;
    // The byte after the container must be a slash, so "/a/bc" is not within "/a/b".
    return key.size() > container.size() && key.starts_with(container) && key[container.size()] == '/';
}

bool folder_within(std::string_view path, std::string_view folder) {
    return key_within(folder_key(path), folder_key(folder));
}

std::optional<std::vector<std::string>> folder_rest(std::string_view path, std::string_view root) {
    if (!key_within(folder_key(path), folder_key(root))) return std::nullopt;
    // The keys decided containment; the parts are split afresh because the caller wants a list
    // without the root. For "/a/b/c.jpg" under "/a", one part is skipped and b, c.jpg remain.
    std::vector<std::string> parts = split_path(path, false).parts;
    const std::size_t skip = std::min(parts.size(), split_path(root, false).parts.size());
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(skip));
    return parts;
}

std::optional<std::string> relative_within(std::string_view path, std::string_view root) {
    auto rest = folder_rest(path, root);
    if (!rest) return std::nullopt;
    // A path equal to the root gives an empty text, which differs from the nullopt given for a
    // path outside it.
    return join(*rest);
}

std::string trim_folder(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && is_separator(text[end - 1])) --end;
    // Empty text leaves here too, so past this line text[end] is a separator that the root case
    // may take back.
    if (end == text.size()) return std::string(text);
    // Keep the separator that makes a root: "/" alone, or the one after "C:".
    if (end == 0 || text[end - 1] == ':') ++end;
    return std::string(text.substr(0, end));
}

bool in_folder(std::string_view file_path, std::string_view folder, bool subfolders) {
    while (!folder.empty() && is_separator(folder.back())) folder.remove_suffix(1);
    // At least one byte has to follow the separator, so the folder itself is not a file in it. A
    // folder of "/" has been trimmed to nothing and matches paths that begin with a separator.
    if (!file_path.starts_with(folder) || file_path.size() <= folder.size() + 1) return false;
    if (!is_separator(file_path[folder.size()])) return false;
    if (subfolders) return true;
    const std::string_view name = file_path.substr(folder.size() + 1);
    return std::none_of(name.begin(), name.end(), is_separator);
}

bool photo_in_root(std::optional<std::string_view> source_path, bool local, std::string_view root_key) {
    if (local || !source_path) return false;
    const std::string_view source = *source_path;
    if (quick_path_applies(source, root_key)) {
        const std::string_view root = without_trailing_slashes(root_key);
        // The same answer as the slow route, without building strings: a file inside the root has
        // a slash right after the root's bytes.
        return source.size() > root.size() && source.starts_with(root) && source[root.size()] == '/';
    }
    const auto folder = folder_of(source);
    if (!folder || root_key.empty()) return false;
    return key_within(*folder, root_key);
}

}  // namespace zorva::catalog::query
