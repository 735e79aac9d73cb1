#include "zorva/engine/files/sidecar_naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "zorva/base/ascii.h"
#include "zorva/base/unicode.h"
#include "zorva/catalog/query/paths.h"
#include "zorva/engine/import/import.h"

namespace zorva::engine::sidecar {
namespace fs = std::filesystem;

namespace {

// The raw extensions that win a shared stem on disk; other raw kinds rank with the rest.
constexpr std::array<std::string_view, 10> RANKING_RAW = {"dng", "cr2", "cr3", "nef", "nrw",
                                                           "arw", "raf", "orf", "rw2", "pef"};

bool ranks_first(std::string_view lower_extension) {
    return std::find(RANKING_RAW.begin(), RANKING_RAW.end(), lower_extension) != RANKING_RAW.end();
}

// The photo path split as the file system splits it: everything before the extension's dot,
// and the extension without it (empty when there is none).
struct Split {
    std::string base;
    std::string extension;
};

Split split(const fs::path& photo) {
    const std::string& text = photo.native();
    const std::string dotted = photo.extension().native();
    Split out;
    out.base = text.substr(0, text.size() - dotted.size());
    if (!dotted.empty()) out.extension = dotted.substr(1);
    return out;
}

std::string lossy(std::string_view bytes) { return base::to_valid_utf8(bytes); }

// Lower-cased as text; ASCII the short way, as nearly every photo path is.
std::string lower_text(std::string_view bytes) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? base::ascii_lower(bytes) : base::to_lower(lossy(bytes));
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "…xmp" with its last three letters spelled another way.
fs::path respelled(const fs::path& name, std::string_view spelling) {
    std::string text = name.native();
    text.replace(text.size() - 3, 3, spelling);
    return fs::path(std::move(text));
}

fs::path with_xmp(std::string text) {
    text += ".xmp";
    return fs::path(std::move(text));
}

}  // namespace

std::array<fs::path, 4> sidecar_names(const fs::path& photo) {
    const fs::path stem = with_xmp(split(photo).base);
    const fs::path full = with_xmp(photo.native());
    return {stem, respelled(stem, "XMP"), full, respelled(full, "XMP")};
}

Candidates::Candidates(fs::path photo, SidecarNaming preferred, FileTest is_file)
    : photo_(std::move(photo)),
      is_file_(std::move(is_file)),
      forms_{preferred, preferred == SidecarNaming::Stem ? SidecarNaming::Full : SidecarNaming::Stem} {}

std::vector<fs::path> Candidates::bases(SidecarNaming form) {
    const Split parts = split(photo_);
    if (form == SidecarNaming::Stem) {
        if (stem_claimed_by_sibling(photo_.native(), is_file_)) return {};
        return {with_xmp(parts.base)};
    }
    std::vector<fs::path> out{with_xmp(photo_.native())};
    const std::string extension = lossy(parts.extension);
    for (const std::string& variant : {base::to_lower(extension), base::to_upper(extension)})
        if (variant != parts.extension) out.push_back(with_xmp(parts.base + "." + variant));
    return out;
}

std::optional<fs::path> Candidates::next() {
    static constexpr std::array<std::string_view, 3> SPELLINGS = {"xmp", "XMP", "Xmp"};
    while (true) {
        if (spelling_ < SPELLINGS.size()) {
            const fs::path& at = bases_[base_];
            return spelling_++ == 0 ? at : respelled(at, SPELLINGS[spelling_ - 1]);
        }
        if (base_ + 1 < bases_.size()) {
            ++base_;
            spelling_ = 0;
            continue;
        }
        if (form_ == forms_.size()) return std::nullopt;
        bases_ = bases(forms_[form_++]);
        base_ = 0;
        spelling_ = bases_.empty() ? SPELLINGS.size() : 0;
    }
}

Candidates sidecar_candidates(const fs::path& photo, SidecarNaming preferred, FileTest is_file) {
    return {photo, preferred, std::move(is_file)};
}

std::optional<fs::path> find_sidecar(const fs::path& photo, SidecarNaming preferred) {
    Candidates candidates(photo, preferred);
    while (auto at = candidates.next())
        if (is_regular_file(at->native())) return at;
    return std::nullopt;
}

std::string stem_key(std::string_view photo_path) {
    const std::string stem = with_xmp(split(fs::path(std::string(photo_path))).base).native();
    return base::to_lower(catalog::query::folder_key(lossy(stem)));
}

void stem_key_into(std::string_view path, std::string& out) {
    // Plain: ASCII, no drive letter, no empty, "." or ".." component (so no doubled separator
    // and no trailing one), and a file name with a stem before its extension. Such a path is
    // its own key once lower-cased: one pass, as every photo of a catalog goes through here.
    auto odd_component = [&](std::size_t start, std::size_t end) {
        const std::size_t n = end - start;
        return (n == 0 && end != 0) || (n == 1 && path[start] == '.') ||
               (n == 2 && path[start] == '.' && path[start + 1] == '.');
    };
    bool plain = !path.empty() && !(path.size() >= 2 && path[1] == ':');
    std::size_t piece = 0;
    std::size_t dot = std::string_view::npos;  // of the file name
    out.resize(path.size());
    char* to = out.data();
    for (std::size_t i = 0; plain && i < path.size(); ++i) {
        const char c = path[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            plain = false;
        } else if (c == '/' || c == '\\') {
            plain = !odd_component(piece, i);
            piece = i + 1;
            dot = std::string_view::npos;
            to[i] = '/';
        } else {
            if (c == '.') dot = i;
            to[i] = base::ascii_lower(c);
        }
    }
    if (!plain || odd_component(piece, path.size()) || path.size() == piece || dot == std::string_view::npos ||
        dot == piece) {
        out = stem_key(path);
        return;
    }
    out.resize(dot);
    out += ".xmp";
}

bool stem_claimed_by_sibling(std::string_view photo_path, const FileTest& is_file) {
    const auto present = [&](const std::string& path) { return is_file ? is_file(path) : is_regular_file(path); };
    const std::string text(photo_path);
    const Split parts = split(fs::path(text));
    const bool own_later = !ranks_first(lower_text(parts.extension));
    const std::string own_key = lower_text(text);
    // An ASCII base lower-cases letter by letter, so each sibling's key is the base's and its
    // extension's; any other text is lower-cased whole, as letter case may hang on context.
    const bool ascii = std::all_of(parts.base.begin(), parts.base.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const std::string lower_base = ascii ? base::ascii_lower(parts.base) : std::string();
    std::string key, sibling;
    for (const std::string_view extension : import::PHOTO_EXTENSIONS) {
        const bool later = !ranks_first(extension);
        // Both letter cases of an extension lower-case alike: one rank for the pair.
        if (later && !own_later) continue;
        sibling.assign(parts.base).append(".").append(extension);
        if (later == own_later) {
            if (ascii)
                key.assign(lower_base).append(".").append(extension);
            else
                key = lower_text(sibling);
            if (key >= own_key) continue;
        }
        if (present(sibling)) return true;
        for (std::size_t i = parts.base.size() + 1; i < sibling.size(); ++i)
            if (sibling[i] >= 'a' && sibling[i] <= 'z') sibling[i] = static_cast<char>(sibling[i] - 'a' + 'A');
        if (present(sibling)) return true;
    }
    return false;
}

}  // namespace zorva::engine::sidecar
