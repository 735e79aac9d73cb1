// Recognising a Lightroom Classic catalog by the names Lightroom keeps around it.
#include "zorva/engine/migrate/lightroom_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>

#include "zorva/base/unicode.h"
#include "zorva/engine/library/folder.h"

namespace zorva::engine::lightroom_folder {
namespace fs = std::filesystem;

namespace {

// Passed by find_lrcat as the listing limit. In a folder with more entries, a catalog that the
// directory yields after the limit is not seen.
constexpr std::size_t MAX_ENTRIES = 10'000;
constexpr std::string_view CATALOG = ".lrcat";

enum class Kind { Missing, Folder, RegularFile, Other };

// What the path is, links followed.
Kind kind_of(const fs::path& path) {
    struct stat st {};
    // Any failure of stat ends here, so a path that may not be read and a link whose target is
    // gone count as Missing too.
    if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISREG(st.st_mode)) return Kind::RegularFile;
    return Kind::Other;
}

// Only the 26 ASCII letters change. Bytes of multi-byte characters pass through, so the text keeps
// its length and positions in it stay valid.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string text) {
    for (char& c : text) c = ascii_lower(c);
    return text;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) { return strip_suffix_nocase(text, suffix).has_value(); }

// A trailing separator names the folder itself.
fs::path without_trailing_separators(const fs::path& path) {
    // filename() of "/a/Trip.lrcat/" would be empty. "/a/b//" becomes "/a/b", while "/" keeps its
    // one character.
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::optional<fs::path> parent_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    // A bare name such as "Trip.lrcat" has an empty parent and "/" is its own parent. Neither
    // gives a folder to scan.
    if (parent.empty() || parent == path) return std::nullopt;
    return parent;
}

// The flag is set whether or not a file was found, so a companion name whose catalog is gone still
// gives {true, nullopt}.
CatalogAt location(std::optional<fs::path> file) { return CatalogAt{true, std::move(file)}; }

}  // namespace

// The result is a view into text, which must outlive it. "Trip.LRCAT-WAL" without "-wal" gives
// "Trip.LRCAT", with the case of the rest kept.
std::optional<std::string_view> strip_suffix_nocase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return std::nullopt;
    const std::size_t cut = text.size() - suffix.size();
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (ascii_lower(text[cut + i]) != ascii_lower(suffix[i])) return std::nullopt;
    // A cut inside a multi-byte character is no cut.
    if (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) return std::nullopt;
    return text.substr(0, cut);
}

// False means only that the folder could not be opened. Reaching the limit, the end of the listing
// or a failed read all give true. "." and ".." count towards the limit although entry is not
// called for them.
bool list_folder(const fs::path& folder, std::size_t limit, const std::function<void(std::string_view name)>& entry) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return false;
    for (std::size_t seen = 0; seen < limit; ++seen) {
        const dirent* e = ::readdir(dir.get());
        if (!e) break;
        // The view points into the buffer of readdir, which the next call may overwrite, so entry
        // has to copy a name it wants to keep.
        const std::string_view name(e->d_name);
        if (name != "." && name != "..") entry(name);
    }
    return true;
}

// Picks the smallest name in byte order, so the answer does not depend on the order of the
// listing: of "b.lrcat" and "A.lrcat" it is "A.lrcat".
std::optional<fs::path> find_lrcat(const fs::path& folder, const ListFolder& list) {
    std::optional<std::string> best;
    const bool listed = list(folder, MAX_ENTRIES, [&](std::string_view name) {
        if (name.size() < CATALOG.size() || !ends_with_nocase(name, CATALOG) || !base::is_valid_utf8(name)) return;
        // One folder: comparing the paths component by component is comparing the names.
        if (best && name >= *best) return;
        // Asked last because it costs a stat call. A folder named like a catalog is passed over
        // and leaves best as it was.
        if (kind_of(folder / name) != Kind::RegularFile) return;
        best = std::string(name);
    });
    if (!listed || !best) return std::nullopt;
    return folder / *best;
}

// The catalog with the expected name wins. If it is not a regular file, any catalog that
// find_lrcat picks in the folder is taken, even under another name.
std::optional<fs::path> catalog_or_scan(const std::optional<fs::path>& candidate, const std::optional<fs::path>& folder,
                                        const ListFolder& list) {
    if (candidate && kind_of(*candidate) == Kind::RegularFile) return candidate;
    if (folder) return find_lrcat(*folder, list);
    return std::nullopt;
}

CatalogAt lightroom_catalog_at(const fs::path& path) { return lightroom_catalog_at(path, list_folder); }

// The cases run from the most exact name to the least, and the first that fits returns. The path
// need not exist: a name alone is enough for the file and companion cases.
CatalogAt lightroom_catalog_at(const fs::path& given, const ListFolder& list) {
    const fs::path path = without_trailing_separators(given);
    const std::string raw_name = path.filename().string();
    const bool name_is_text = base::is_valid_utf8(raw_name);
    // Used only to recognise endings. Paths are built from raw_name, since repairing or lowering a
    // name could make it point to another file.
    const std::string lower = ascii_lowered(base::to_valid_utf8(raw_name));
    const Kind kind = kind_of(path);
    const std::optional<fs::path> parent = parent_of(path);
    const auto scan_parent = [&] { return location(parent ? find_lrcat(*parent, list) : std::nullopt); };

    // Comes before the tests on names, so that a library folder is never taken for Lightroom data,
    // whatever it is called.
    if (kind == Kind::Folder && library::is_library(path)) return {};
    if (kind != Kind::Folder && lower.size() >= CATALOG.size() && lower.ends_with(CATALOG))
        return location(kind == Kind::RegularFile ? std::optional(path) : std::nullopt);
    if (kind != Kind::Folder) {
        // The first text recognises the companion, the second is what is cut off: "Trip.lrcat-wal"
        // minus "-wal" leaves "Trip.lrcat".
        constexpr std::array<std::pair<std::string_view, std::string_view>, 4> COMPANIONS = {
            {{".lrcat-wal", "-wal"}, {".lrcat-shm", "-shm"}, {".lrcat-journal", "-journal"}, {".lrcat.lock", ".lock"}}};
        for (const auto& [ending, part] : COMPANIONS) {
            if (!lower.ends_with(ending)) continue;
            if (name_is_text && parent) {
                const auto catalog_name = strip_suffix_nocase(raw_name, part);
                if (catalog_name && kind_of(*parent / *catalog_name) == Kind::RegularFile)
                    return location(*parent / *catalog_name);
            }
            return scan_parent();
        }
    }
    if (name_is_text) {
        if (const auto rest = strip_suffix_nocase(raw_name, "-data"); rest && ends_with_nocase(*rest, CATALOG))
            return location(catalog_or_scan(parent ? *parent / *rest : fs::path(*rest), parent, list));
        if (auto stem = strip_suffix_nocase(raw_name, ".lrdata")) {
            // " Smart Previews" has to stand before " Previews": the loop stops at the first fit,
            // and "Trip Smart Previews" would otherwise become "Trip Smart" instead of "Trip".
            for (const std::string_view bundle : {" Smart Previews", " Previews", " Helper", " Sync"}) {
                if (const auto shorter = strip_suffix_nocase(*stem, bundle)) {
                    stem = shorter;
                    break;
                }
            }
            // The ending is added in lower case. Where the file system tells case apart,
            // "Trip.LRCAT" is found only by the scan that follows.
            const std::string catalog_name = std::string(*stem) + std::string(CATALOG);
            return location(catalog_or_scan(parent ? *parent / catalog_name : fs::path(catalog_name), parent, list));
        }
    }
    // Names that are valid text have returned above for both endings. What gets here cannot be
    // turned into a catalog name, so only the scan is left.
    if (lower.ends_with(".lrdata") || lower.ends_with(".lrcat-data")) return scan_parent();
    if (kind == Kind::Folder) {
        if (auto file = find_lrcat(path, list)) return location(std::move(file));
        // A catalog lying in the folder itself goes first; for a folder called "Backups", in any
        // case, the one beside it is the second choice.
        if (lower == "backups" && parent)
            if (auto file = find_lrcat(*parent, list)) return location(std::move(file));
    }
    return {};
}

}  // namespace zorva::engine::lightroom_folder
