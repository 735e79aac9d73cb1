// Splitting a path text into its root and components, Windows and Unix forms alike.
#include <algorithm>

#include "quarn/docpath/docpath.h"
#include "text.h"

namespace quarn::docpath {
namespace {

using text::equal_nocase;
using text::is_ascii_letter;

// True for an empty piece as well; the component loops below pass on only pieces with something in
// them.
bool only_dots_and_spaces(std::string_view piece) noexcept {
    return std::all_of(piece.begin(), piece.end(), [](char c) { return c == '.' || c == ' '; });
}

// "." and ".." pass and stay in the list as ordinary components, while "..." or ". ." is Invalid.
// The verbatim reader refuses "." and ".." before it gets here.
std::expected<void, Refused> check_component(std::string_view piece) noexcept {
    if (is_dos_device(piece)) return std::unexpected(Refused::Device);
    if (piece != "." && piece != ".." && only_dots_and_spaces(piece)) return std::unexpected(Refused::Invalid);
    return {};
}

// Where the next separator is (for verbatim forms only "\"), or the end.
std::size_t next_sep(std::string_view text, bool verbatim, std::size_t from = 0) noexcept {
    for (std::size_t i = from; i < text.size(); ++i)
        if (verbatim ? text[i] == '\\' : is_sep(text[i])) return i;
    // The size rather than npos, so callers can cut with substr and step past the end without a
    // special case.
    return text.size();
}

// The first piece of the text and what follows its separator.
std::pair<std::string_view, std::string_view> split_first(std::string_view text, bool verbatim) noexcept {
    const std::size_t at = next_sep(text, verbatim);
    // The rest is empty both when there is no separator and when it is the last character; a
    // caller that must tell "C:" from "C:\" has to compare sizes.
    return {text.substr(0, at), at < text.size() ? text.substr(at + 1) : std::string_view{}};
}

std::expected<Parsed, Refused> with_comps(Root root, std::string_view rest, bool device_check) {
    auto pieces = comps(rest, device_check);
    if (!pieces) return std::unexpected(pieces.error());
    return Parsed{std::move(root), std::move(*pieces)};
}

// After two leading separators whose first component is "?" or ".".
std::expected<Parsed, Refused> parse_device_namespace(std::string_view text, bool device_check) {
    // Only the form spelled with backslashes throughout is verbatim; "//?/C:/a" goes on to the
    // looser branch below.
    if (text.starts_with("\\\\?\\")) {
        const std::string_view after = text.substr(4);
        const auto [first, rest] = split_first(after, true);
        // The first piece is shorter than the text only if a separator ended it. So "\\?\C:\" is a
        // drive with no components, and "\\?\C:" is refused as a device.
        const bool has_sep = first.size() < after.size();
        if (first.size() == 2 && is_ascii_letter(first[0]) && first[1] == ':' && has_sep) {
            auto pieces = verbatim_comps(rest, device_check);
            if (!pieces) return std::unexpected(pieces.error());
            return Parsed{VerbatimDrive{first[0]}, std::move(*pieces)};
        }
        // "\\?\UNC\srv\pub\a" leaves "srv\pub\a", which is read as a verbatim share.
        if (equal_nocase(first, "UNC") && !rest.empty()) return parse_share(rest, true, device_check);
        return std::unexpected(Refused::Device);
    }
    // Skips the four characters of a prefix such as "\\.\". A text of just "\\." has three, and
    // substr(4) on it would throw, so the cut stops at its end.
    const auto [first, rest] = split_first(text.substr(text.size() > 3 ? 4 : text.size()), false);
    if (equal_nocase(first, "UNC")) return parse_share(rest, false, device_check);
    return std::unexpected(Refused::Device);
}

}  // namespace

bool is_sep(char c) noexcept { return c == '/' || c == '\\'; }

bool is_dos_device(std::string_view component) noexcept {
    // npos is the largest value, so the smaller of the two is the first ":" or ".", or the whole
    // component if it has neither. "nul .tar.gz" is cut to "nul ", then to "nul", and matches.
    std::string_view stem = component.substr(0, std::min(component.find(':'), component.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (const std::string_view name : {"AUX", "CON", "NUL", "PRN", "CONIN$", "CONOUT$"})
        if (equal_nocase(stem, name)) return true;
    if (stem.size() < 4 || !(equal_nocase(stem.substr(0, 3), "COM") || equal_nocase(stem.substr(0, 3), "LPT")))
        return false;
    const std::string_view number = stem.substr(3);
    // One digit only, 0 included: "COM0" is a device, "COM10" an ordinary name.
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    // The superscript digits one, two and three, U+00B9, U+00B2 and U+00B3.
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::expected<std::vector<std::string>, Refused> comps(std::string_view text, bool device_check) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound is inclusive, and the loop ends once start is one past the size. "a//b/" gives a,
    // b and two empty pieces that are dropped.
    while (start <= text.size()) {
        const std::size_t end = next_sep(text, false, start);
        const std::string_view piece = text.substr(start, end - start);
        if (!piece.empty()) {
            if (device_check)
                if (auto ok = check_component(piece); !ok) return std::unexpected(ok.error());
            out.emplace_back(piece);
        }
        start = end + 1;
    }
    return out;
}

std::expected<std::vector<std::string>, Refused> verbatim_comps(std::string_view text, bool device_check) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = next_sep(text, true, start);
        const std::string_view piece = text.substr(start, end - start);
        const bool last = end == text.size();
        if (piece.empty()) {
            // Only the piece after a closing separator may be empty: "a\" gives a, but "a\\b" is
            // Invalid.
            if (!last) return std::unexpected(Refused::Invalid);
        } else {
            // Refused whatever device_check says. "/" doesn't separate here, so it would otherwise
            // end up inside a component.
            if (piece == "." || piece == ".." || piece.find('/') != std::string_view::npos)
                return std::unexpected(Refused::Invalid);
            if (device_check)
                if (auto ok = check_component(piece); !ok) return std::unexpected(ok.error());
            out.emplace_back(piece);
        }
        start = end + 1;
    }
    return out;
}

std::expected<Parsed, Refused> parse_share(std::string_view text, bool verbatim, bool device_check) {
    const auto [server, after_server] = split_first(text, verbatim);
    const auto [share, path] = split_first(after_server, verbatim);
    // Both names are needed: "\\srv" alone is refused, and so is "///a", whose server is empty.
    // The names themselves don't go through the component check.
    if (server.empty() || share.empty()) return std::unexpected(Refused::Remote);
    auto pieces = verbatim ? verbatim_comps(path, device_check) : comps(path, device_check);
    if (!pieces) return std::unexpected(pieces.error());
    return Parsed{Share{std::string(server), std::string(share), verbatim}, std::move(*pieces)};
}

// The order of the tests matters: two leading separators must be looked for before one, or a share
// would be taken for a rooted path. Past the first test the text has at least one character, so
// text[0] can be read.
std::expected<Parsed, Refused> parse(std::string_view text, bool device_check) {
    if (text.empty()) return Parsed{Relative{}, {}};
    if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) {
        const std::string_view after = text.substr(2);
        const std::string_view first = after.substr(0, next_sep(after, false));
        // The whole first piece must match, so "\\.srv\pub" is still a share.
        if (first == "?" || first == ".") return parse_device_namespace(text, device_check);
        return parse_share(after, false, device_check);
    }
    if (is_sep(text[0])) {
        const std::string_view after = text.substr(1);
        if (after.starts_with("??") && (after.size() == 2 || is_sep(after[2]))) return std::unexpected(Refused::Device);
        return with_comps(Rooted{}, after, device_check);
    }
    if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
        // The separator after the colon decides: "C:\a" is on the drive's root, while "C:a" and a
        // bare "C:" are relative to the drive.
        if (text.size() >= 3 && is_sep(text[2])) return with_comps(Drive{text[0]}, text.substr(3), device_check);
        return with_comps(DriveRelative{text[0]}, text.substr(2), device_check);
    }
    return with_comps(Relative{}, text, device_check);
}

// Drops the last component whatever it is, ".." included, and leaves an empty list empty. The root
// isn't part of the result, so a caller has to take it from the parsed path.
std::vector<std::string> folder(const Parsed& parsed) {
    std::vector<std::string> out = parsed.components;
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace quarn::docpath
