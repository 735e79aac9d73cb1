// A stored path text to a path: screening, "file:" URLs, schemes, anchoring on the base and
// removing "." and "..".
#include <array>

#include "quarn/docpath/docpath.h"
#include "text.h"

namespace quarn::docpath {
namespace {

using text::equal_nocase;
using text::is_ascii_letter;
using text::starts_with_nocase;

// Control characters and the look-alikes of "/" and "\" a path must not hide.
std::expected<void, Refused> screen(std::string_view stored) {
    // The UTF-8 check has to come first, since next_code_point reads lead bytes without checking
    // them. Empty text is refused here, which also covers a URL that decodes to nothing.
    if (stored.empty() || !text::is_valid_utf8(stored)) return std::unexpected(Refused::Invalid);
    for (std::size_t at = 0; at < stored.size();) {
        const char32_t c = text::next_code_point(stored, at);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2215 || c == 0x29F5 || c == 0xFF0F || c == 0xFF3C)
            return std::unexpected(Refused::Invalid);
    }
    return {};
}

bool is_drive_mark(char c) noexcept { return c == ':' || c == '|'; }

// The path a "file:" URL names on this machine.
std::expected<std::string, Refused> from_file_url(std::string_view url) {
    std::string_view rest = url.substr(5);
    // Query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of the
    // file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string decoded = percent_decode(rest);
    // Screened a second time because escapes can bring in what the raw text did not show: "%09" is
    // a tab only once decoded.
    if (auto ok = screen(decoded); !ok) return std::unexpected(ok.error());
    // Two leading separators introduce an authority. In "///Users/x.jpg" it is empty, `end` stays
    // 2 and `after` is "/Users/x.jpg"; in "//C|/x.jpg" it is "C|" and the result is "C:/x.jpg".
    if (decoded.size() >= 2 && is_sep(decoded[0]) && is_sep(decoded[1])) {
        std::size_t end = 2;
        while (end < decoded.size() && !is_sep(decoded[end])) ++end;
        const std::string_view authority = std::string_view(decoded).substr(2, end - 2);
        const std::string after = decoded.substr(end);
        if (authority.size() == 2 && is_ascii_letter(authority[0]) && is_drive_mark(authority[1])) {
            decoded = std::string{authority[0], ':'} + after;
        } else if (authority.empty() || equal_nocase(authority, "localhost")) {
            if (after.empty()) return std::unexpected(Refused::Invalid);
            decoded = after;
        } else {
            return std::unexpected(Refused::Remote);
        }
    }
    // /C:/Photos and /C|/Photos name the drive.
    if (decoded.size() >= 3 && is_sep(decoded[0]) && is_ascii_letter(decoded[1]) && is_drive_mark(decoded[2]) &&
        (decoded.size() == 3 || is_sep(decoded[3])))
        decoded = std::string{decoded[1], ':'} + decoded.substr(3);
    return decoded;
}

bool is_scheme_char(char c) noexcept {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

constexpr std::array<std::string_view, 25> NOT_FILE_SCHEMES = {
    "about", "blob",  "data",  "file",  "ftp",  "ftps",  "http",  "https",       "jar",    "javascript", "mailto", "news", "nntp",
    "search-ms", "sftp", "shell", "smb", "sms", "ssh", "tel", "vbscript", "view-source", "webdav", "ws",         "wss",
};

// Tests the parts between "+" signs in lower case, so "svn+ssh" counts as a link through its "ssh"
// part.
bool is_link_scheme(std::string_view scheme) {
    std::size_t start = 0;
    while (start <= scheme.size()) {
        const std::size_t end = std::min(scheme.find('+', start), scheme.size());
        std::string part(scheme.substr(start, end - start));
        for (char& c : part) c = text::ascii_lower(c);
        if (part.starts_with("ms-")) return true;
        for (const std::string_view name : NOT_FILE_SCHEMES)
            if (part == name) return true;
        start = end + 1;
    }
    return false;
}

// A device written as a scheme (COM1:) or a link that is no file path (smb:/x, mailto:me).
std::expected<void, Refused> check_scheme(std::string_view text) {
    const std::size_t colon = text.find(':');
    // One letter before the colon is a drive such as "C:", so a scheme needs at least two
    // characters.
    if (colon == std::string_view::npos || colon < 2) return {};
    const std::string_view scheme = text.substr(0, colon);
    if (!is_ascii_letter(scheme[0])) return {};
    for (const char c : scheme)
        if (!is_scheme_char(c)) return {};
    // Asked before the link tests, or "COM1:" would be reported as NotFile through its closing
    // colon.
    if (is_dos_device(scheme)) return std::unexpected(Refused::Device);
    // With no separator first_sep is the text's length, so the test below catches both "x-foo:/x"
    // and a bare "mailto:". "Photo:1.jpg" passes it and counts as a file name.
    const std::size_t first_sep = std::min(text.find_first_of("/\\"), text.size());
    if (first_sep > 0 && text[first_sep - 1] == ':') return std::unexpected(Refused::NotFile);
    if (is_link_scheme(scheme)) return std::unexpected(Refused::NotFile);
    return {};
}

// "." dropped, ".." taking the component before it; a ".." above the root is kept only where
// the root leaves the start open.
std::expected<void, Refused> normalise(Parsed& p) {
    const bool open_start = std::holds_alternative<Relative>(p.root) || std::holds_alternative<DriveRelative>(p.root);
    std::vector<std::string> out;
    for (std::string& c : p.components) {
        if (c == ".") continue;
        if (c == "..") {
            // A kept ".." is not cancelled by the next one: "a/../../x" removes "a", keeps the
            // second ".." and ends as "../x".
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
                continue;
            }
            // With a fixed root there is nothing above to climb to, so "/Users/../../x" is refused
            // at its second "..".
            if (!open_start) return std::unexpected(Refused::Invalid);
        }
        out.push_back(std::move(c));
    }
    p.components = std::move(out);
    return {};
}

char drive_letter(const Root& root) noexcept {
    if (const auto* d = std::get_if<Drive>(&root)) return d->letter;
    if (const auto* v = std::get_if<VerbatimDrive>(&root)) return v->letter;
    return 0;
}

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The stored path anchored on the base where its form is relative to it.
Parsed anchored(Parsed stored, const Parsed& base) {
    // The joined components may still hold "..": "../Photos/x.jpg" on "/Users/me/Cat/cat.lrcat"
    // becomes Users, me, Cat, "..", Photos, x.jpg, so normalise must run on the result.
    if (std::holds_alternative<Relative>(stored.root)) return {base.root, joined(folder(base), stored.components)};
    if (const auto* d = std::get_if<DriveRelative>(&stored.root)) {
        // On the base's own drive "c:x.jpg" starts from the base's folder and takes the base's
        // spelling of the letter. The base tells nothing about the current folder of another
        // drive, so such a path stays as stored.
        const char letter = drive_letter(base.root);
        if (letter != 0 && text::ascii_lower(letter) == text::ascii_lower(d->letter))
            return {base.root, joined(folder(base), stored.components)};
        return stored;
    }
    // Keeps the base's root and drops its folders: "\x.jpg" on a base in "\\srv\sh\cat" becomes
    // "\\srv\sh\x.jpg".
    if (std::holds_alternative<Rooted>(stored.root) &&
        (std::holds_alternative<Rooted>(base.root) || drive_letter(base.root) != 0 || std::holds_alternative<Share>(base.root)))
        return {base.root, std::move(stored.components)};
    return stored;
}

// A stored relative path on a base that is not UTF-8, byte for byte from the base's folder.
std::expected<std::string, Refused> on_byte_base(std::string_view base, const std::vector<std::string>& stored) {
    const bool absolute = !base.empty() && base[0] == '/';
    std::vector<std::string> out;
    for (std::size_t start = 0; start <= base.size();) {
        const std::size_t end = std::min(base.find('/', start), base.size());
        if (end > start) out.emplace_back(base.substr(start, end - start));
        start = end + 1;
    }
    if (!out.empty()) out.pop_back();  // the base's own name
    for (const std::string& c : stored) {
        if (c == ".") continue;
        if (c == "..") {
            // Unlike in normalise, a ".." with nothing left to remove is refused for a relative
            // base too.
            if (out.empty()) return std::unexpected(Refused::Invalid);
            out.pop_back();
            continue;
        }
        out.push_back(c);
    }
    std::string path = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) path += (i > 0 ? "/" : "") + out[i];
    return path.empty() ? std::string(".") : path;
}

// The verbatim flag takes no part, so "\\?\UNC\srv\sh" and "\\srv\sh" are the same share.
bool same_share(const Share& a, const Share& b) noexcept {
    return equal_nocase(a.server, b.server) && equal_nocase(a.share, b.share);
}

}  // namespace

std::string_view display(Refused why) noexcept {
    switch (why) {
    case Refused::Remote: return "the path is on another computer";
    case Refused::Device: return "the path names a device, not a file";
    case Refused::NotFile: return "the link is not a file path";
    case Refused::Invalid: break;
    }
    return "the path is not valid";
}

std::expected<std::string, Refused> resolve(std::string_view stored, std::optional<std::string_view> base) {
    if (auto ok = screen(stored); !ok) return std::unexpected(ok.error());
    std::string text(stored);
    if (starts_with_nocase(text, "file:")) {
        auto path = from_file_url(text);
        if (!path) return std::unexpected(path.error());
        text = std::move(*path);
    }
    if (auto ok = check_scheme(text); !ok) return std::unexpected(ok.error());
    auto parsed = parse(text, true);
    if (!parsed) return std::unexpected(parsed.error());
    const bool relative = std::holds_alternative<Relative>(parsed->root);

    std::optional<Parsed> anchor;
    if (base && text::is_valid_utf8(*base)) {
        // The base is parsed without the device check, so a folder with a name like CON in it can
        // still anchor a path. A base that does not parse matters only to a relative path; others
        // go on without an anchor.
        auto parsed_base = parse(*base, false);
        if (parsed_base) anchor = std::move(*parsed_base);
        else if (relative) return std::unexpected(parsed_base.error());
    } else if (base && relative) {
        // on_byte_base removes the dots and writes the text itself, so its result skips the steps
        // below.
        return on_byte_base(*base, parsed->components);
    }

    Parsed result = anchor ? anchored(std::move(*parsed), *anchor) : std::move(*parsed);
    if (auto ok = normalise(result); !ok) return std::unexpected(ok.error());
    // Checked after anchoring, so a relative path that took the base's share passes, while a share
    // with no base, or with a base elsewhere, is Remote.
    if (const auto* share = std::get_if<Share>(&result.root)) {
        const auto* base_share = anchor ? std::get_if<Share>(&anchor->root) : nullptr;
        if (!base_share || !same_share(*share, *base_share)) return std::unexpected(Refused::Remote);
    }
    return text::write(result);
}

}  // namespace quarn::docpath
